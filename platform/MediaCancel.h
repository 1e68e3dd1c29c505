// The one question every media read asks between its blocking steps: whether the
// conversion's cancel token is set. It knows no library type, so a front end can
// install it without seeing how the files are read.
#pragma once

#include "platform/CancelToken.h"

/// Installs the token every media read asks between its blocking steps: once it is set the
/// opening, the length scan and the decoding of every file stop at once. The front end sets
/// it; null removes it. The reading threads ask it too, which only reads a flag.
void SetMediaCancelToken(const CancelToken* token);
/// True when the installed token is set; false without one.
bool MediaCancelRequested();
