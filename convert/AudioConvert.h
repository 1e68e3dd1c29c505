// The two steps that bring a block of PCM audio to the encoder's layout:
// resampling to 44100 Hz by repeating or skipping whole samples, and
// conversion to 16-bit signed stereo. Both work on fixed process-wide buffers
// and never write past them.
#pragma once

#include "platform/MediaStream.h"

#include <cstdint>

/// Bytes of resampleBuffer: one block after resampling, still in the input's layout.
inline constexpr int kResampleBufferSize = 100000;
/// Bytes of stereoBuffer: one block as 16-bit signed stereo pairs.
inline constexpr int kStereoBufferSize = 200000;
/// Sample pairs stereoBuffer holds.
inline constexpr int kStereoBufferPairs = kStereoBufferSize / 4;

extern uint8_t resampleBuffer[kResampleBufferSize];
extern int16_t stereoBuffer[kStereoBufferSize / 2];

/// Bytes of one sample frame for the four handled layouts (mono or stereo, 8 or 16
/// bits); 0 for any other layout.
int SampleFrameBytes(const WaveFormat& format);

/// What one resampling pass did.
struct ResampleResult {
    /// Source bytes used up. May exceed the block when the last step skips samples
    /// that belong to the next block; the caller skips those there.
    int consumedBytes = 0;
    /// Bytes written to the target.
    int writtenBytes = 0;
};

/// Resamples up to sourceBytes of source (whole sample frames of frameBytes bytes, at
/// rate) to 44100 Hz into target, writing at most targetCapacity bytes; a sample whose
/// copies do not all fit is left for the next pass. accumulator carries the fraction
/// from one pass to the next (0.0 at the start of a stream). At 44100 Hz the samples
/// are copied as they are.
ResampleResult ResampleTo44100(const uint8_t* source, int sourceBytes, int frameBytes, uint32_t rate,
                               double& accumulator, uint8_t* target, int targetCapacity);

/// Converts byteCount bytes of source, laid out as format describes, to 16-bit stereo
/// pairs in stereoBuffer starting at pair firstPair; byteCount becomes the bytes written
/// (pairs * 4). Pairs that would not fit in stereoBuffer are dropped. False for a layout
/// other than mono or stereo with 8 or 16 bits (byteCount is then 0).
bool ConvertToStereo16(const uint8_t* source, int& byteCount, const WaveFormat& format, int firstPair = 0);
