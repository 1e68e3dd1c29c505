// What the per-input setting handlers share: reading a number from an edit and
// the audio selection that goes with a frame range.
#pragma once

#include "media/MediaFileTable.h"

#include <cstdint>
#include <string>

/// One decimal integer, optionally signed, with nothing but blanks after it. False for
/// text that is no such number; a number too long to hold comes back far out of range.
bool ParseEntry(const std::string& text, long long& value);

/// Timeline frames of a selection: (end - start + 1) * repeat, held at the largest count an
/// int32 field takes (a long clip with a large repeat would overflow it).
int32_t OutputFrameCountOf(int32_t start, int32_t end, int32_t repeat);

/// Sets selStartSample and selSampleCount of record from its selected frames: a video
/// file with audio gets the sound under those frames at its own rate, whatever its
/// repeat; any other input gets a silent track as long as its timeline frames.
/// Both are kept inside the input's sampleCount.
void SelectAudioRange(MediaFileRecord& record);
