// Starting other programs (the help viewer, the media player) without waiting
// for them. Always an argument vector: no shell ever sees a file name.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// Starts arguments[0], looked up on PATH, with the given arguments. False when
/// it could not be started; the program is reaped in the background when it ends.
bool StartProgram(const std::vector<std::string>& arguments);

/// Starts arguments[0] as StartProgram does, then watches it for up to waitMs milliseconds,
/// calling whileWaiting (if given) between looks: false with the cause in failure when it could
/// not be started or ended with a failure meanwhile. A program still running then is taken to
/// have done its part (a viewer that stays open), and is reaped in the background.
bool StartProgramWatched(const std::vector<std::string>& arguments, int waitMs, std::string& failure,
                         const std::function<void()>& whileWaiting = {});
