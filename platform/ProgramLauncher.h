// Starting other programs (the help viewer, the media player) without waiting
// for them. Always an argument vector: no shell ever sees a file name.
#pragma once

#include <string>
#include <vector>

/// Starts arguments[0], looked up on PATH, with the given arguments. False when
/// it could not be started; the program is reaped in the background when it ends.
bool StartProgram(const std::vector<std::string>& arguments);
