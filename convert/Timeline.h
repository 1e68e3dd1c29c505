// The output timeline: every input in table order (joined mode) or the current
// input alone (batch mode), and the mapping of a timeline frame to an input and
// one of its source frames.
#pragma once

#include "media/MediaFileTable.h"

#include <cstdint>

// currentFrame, currentInput, selectedInput, inputCount and the output size are
// declared with the table (media/MediaFileTable.h), as are OpenInput and CloseInput.

/// Result of addressing: source frame index inside currentInput.
extern int32_t sourceFrame;
/// Frames on the timeline: a sum over up to 256 inputs, so 64-bit.
extern int64_t totalFrames;
/// Audio samples that go with totalFrames, at the inputs' own rate.
extern int64_t totalAudioSamples;

/// Offset among an input's output frames to its source frame: each selected frame repeats
/// frameRepeat times. Unsigned, as the repeat and offset are never negative here.
int32_t ToSourceFrame(uint32_t offset, const MediaFileRecord& record);

/// Clamps currentFrame to the timeline, makes the input that holds it current (closing and
/// opening inputs as needed) and sets sourceFrame. False only when that input could not be
/// opened; it has then been removed from the table.
bool AddressFrame();
/// True when AddressFrame would find currentFrame in the current input, and so open and
/// close nothing.
bool FrameInCurrentInput();
