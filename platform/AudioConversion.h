// Decoded audio frames to the PCM layout announced when the stream was opened.
// A stream may change its rate, channel layout or sample format at any frame;
// the converter follows each change and keeps delivering the announced layout.
#pragma once

#include "platform/AvOwners.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <vector>

class AudioConverter {
public:
    AudioConverter() = default;
    ~AudioConverter() { av_channel_layout_uninit(&inLayout); }
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;
    /// The layout every frame is converted to: rate, 1 or 2 channels, 8 (unsigned) or 16 bits.
    void SetOutput(int rate, int channels, bool eightBit);
    /// Appends frame, converted, to output. False when the library cannot convert it.
    bool Convert(const AVFrame* frame, std::vector<uint8_t>& output);
    /// Appends what the resampler still holds.
    void Flush(std::vector<uint8_t>& output);
    /// Forgets the input layout, so that the next frame sets it up again.
    void Reset();
    /// Bytes of one output sample frame.
    int BlockAlign() const { return outChannels * (outEightBit ? 1 : 2); }

private:
    bool Rebuild(const AVFrame* frame, const AVChannelLayout& inLayout, std::vector<uint8_t>& output);
    void Drain(const uint8_t** input, int inputCount, std::vector<uint8_t>& output);

    SwrContextPtr resampler;
    int outRate = 0;
    int outChannels = 2;
    bool outEightBit = false;
    /// The input layout the resampler was made for.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};
};
