// Opening and closing the inputs of the table for frame supply, and removing
// them: what moves records and their stream objects through their life.
#pragma once

#include "media/CurrentInputs.h"

/// Closes every input in use, last first, and counts inputCount down to 0.
void CloseAllInputs();

/// Opens input index for frame supply: probes a video file again, or opens an image list's
/// file (nothing to do when it is open). The result is that operation's result.
bool OpenInput(int index);
/// Deletes input index, keeps the selection valid and lets the dialog refresh.
void RemoveInput(int index);
