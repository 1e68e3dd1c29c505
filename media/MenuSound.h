// The sound a DVD's menu plays: a file's primary audio stream, decoded apart from
// any conversion as an input's sound is, up to the longest a menu plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// True when path holds a sound stream a decoder opens for; false, with why, otherwise. Reads
/// the file's headers only, so that a file that cannot serve is told before anything is coded.
bool MenuSoundReadable(const std::string& path, std::string& failure);

/// Decodes at most maxSeconds of path's primary audio stream into pairs, 16-bit stereo at rate.
/// False, with why (the step and FFmpeg's reason) in failure, when the file has no sound that
/// decodes.
bool ReadMenuSound(const std::string& path, int rate, double maxSeconds, std::vector<int16_t>& pairs,
                   std::string& failure);
