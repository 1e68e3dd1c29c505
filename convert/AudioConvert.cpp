/*
 * Turns mono or stereo PCM of 8 or 16 bits into 44100 Hz, 16-bit stereo in two passes. The
 * resampler copies whole frames, repeating or dropping some, so its output keeps the input's
 * layout and the second pass can read it with the same format. The fraction left over between
 * blocks lives in the caller's accumulator. The second pass writes to the shared stereoBuffer at a
 * pair offset, which lets a caller append behind pairs still waiting there.
 */
#include "convert/AudioConvert.h"

#include <algorithm>
#include <cstring>

uint8_t resampleBuffer[kResampleBufferSize];
int16_t stereoBuffer[kStereoBufferSize / 2];

namespace {

constexpr uint32_t kTargetRate = 44100;
/// The downsampling step uses 1/44100 in extended precision, as its rounding decides
/// which samples are dropped.
constexpr long double kInverseTargetRate = 1.0L / 44100.0L;

bool HandledLayout(const WaveFormat& format)
{
    return (format.nChannels == 1 || format.nChannels == 2)
        && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
}

} // namespace

int SampleFrameBytes(const WaveFormat& format)
{
    return HandledLayout(format) ? format.nChannels * format.wBitsPerSample / 8 : 0;
}

ResampleResult ResampleTo44100(const uint8_t* source, int sourceBytes, int frameBytes, uint32_t rate,
                               double& accumulator, uint8_t* target, int targetCapacity)
{
    ResampleResult result;
    if (frameBytes <= 0 || sourceBytes <= 0 || targetCapacity < frameBytes)
        return result;
    // A partial frame at the end is not consumed: 16383 bytes of 4-byte frames count as 16380.
    const int wholeBytes = sourceBytes - sourceBytes % frameBytes;
    int in = 0;
    int out = 0;
    // A rate of 0 is treated as already right, which also keeps it out of the division below.
    if (rate == kTargetRate || rate == 0) {
        int bytes = std::min(wholeBytes, targetCapacity - targetCapacity % frameBytes);
        std::memcpy(target, source, static_cast<std::size_t>(bytes));
        result.consumedBytes = bytes;
        result.writtenBytes = bytes;
        return result;
    }
    if (rate < kTargetRate) {
        // The step is the number of extra copies owed per frame. At 32000 Hz it is 0.378125, so
        // the sum first passes 1 on the third frame, which is written twice.
        const double step = static_cast<double>(kTargetRate) / rate - 1.0;
        while (in < wholeBytes) {
            // Count the copies first, so a sample is written whole or not at all.
            double next = accumulator + step;
            int copies = 1;
            while (next >= 1.0) {
                ++copies;
                next -= 1.0;
            }
            // Leaving before the accumulator is updated lets the next pass work out the same
            // copies for this frame again.
            if (out + copies * frameBytes > targetCapacity)
                break;
            for (int c = 0; c < copies; ++c, out += frameBytes)
                std::memcpy(target + out, source + in, static_cast<std::size_t>(frameBytes));
            accumulator = next;
            in += frameBytes;
        }
    } else {
        // Here the step is the number of frames to drop per frame kept. At 48000 Hz it is about
        // 0.088, so the first drop follows the twelfth frame.
        const double step = static_cast<double>(rate * kInverseTargetRate - 1.0L);
        while (in < wholeBytes && out + frameBytes <= targetCapacity) {
            std::memcpy(target + out, source + in, static_cast<std::size_t>(frameBytes));
            out += frameBytes;
            accumulator += step;
            while (accumulator >= 1.0) {
                in += frameBytes;
                accumulator -= 1.0;
            }
            in += frameBytes;
        }
    }
    result.consumedBytes = in;
    result.writtenBytes = out;
    return result;
}

bool ConvertToStereo16(const uint8_t* source, int& byteCount, const WaveFormat& format, int firstPair)
{
    // A firstPair equal to the buffer's size is accepted and converts zero frames.
    if (!HandledLayout(format) || firstPair < 0 || firstPair > kStereoBufferPairs) {
        byteCount = 0;
        return false;
    }
    const int channels = format.nChannels;
    const int frameBytes = SampleFrameBytes(format);
    int frames = byteCount / frameBytes;
    frames = std::min(frames, kStereoBufferPairs - firstPair);
    int16_t* pair = stereoBuffer + firstPair * 2;
    if (format.wBitsPerSample == 16) {
        for (int j = 0; j < frames; ++j, pair += 2) {
            int16_t left;
            int16_t right;
            // Copied bytewise because the source need not be aligned for 16-bit reads.
            std::memcpy(&left, source + j * frameBytes, 2);
            if (channels == 2)
                std::memcpy(&right, source + j * frameBytes + 2, 2);
            else
                right = left;
            pair[0] = left;
            pair[1] = right;
        }
    } else {
        // 8-bit samples are unsigned with 128 as silence.
        for (int j = 0; j < frames; ++j, pair += 2) {
            // Maps 0 to -32768, 128 to 0 and 255 to 32512.
            int16_t left = static_cast<int16_t>((source[j * channels] - 128) * 256);
            int16_t right = channels == 2 ? static_cast<int16_t>((source[j * channels + 1] - 128) * 256) : left;
            pair[0] = left;
            pair[1] = right;
        }
    }
    byteCount = frames * 4;
    return true;
}
