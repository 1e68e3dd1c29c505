#include "platform/AudioTiming.h"

#include <algorithm>
#include <cstring>

namespace {

/// Deviation of a block from where the run stands that is taken as jitter, not as a gap or an overlap.
constexpr int64_t kToleranceUnits = 10'000'000LL / 200;

} // namespace

bool AudioTiming::Open(const char* path, const MediaLayout& fileLayout)
{
    layout = fileLayout;
    frame.reset(av_frame_alloc());
    if (!frame || layout.sampleRate <= 0)
        return false;
    converter.SetOutput(layout.sampleRate, layout.channels, layout.eightBitAudio);
    // The file is opened at the first block: a stream whose sound is never read costs nothing.
    // The probe has made sure the decoder opens.
    decoder.Open(path, layout, AVMEDIA_TYPE_AUDIO);
    return true;
}

bool AudioTiming::Rewind()
{
    pending.clear();
    pendingOffset = 0;
    placed = 0;
    ended = false;
    converter.Reset();
    return decoder.Rewind();
}

bool AudioTiming::DecodeBlock()
{
    pending.clear();
    pendingOffset = 0;
    const size_t align = static_cast<size_t>(BlockAlign());
    while (!ended) {
        if (!decoder.Next(frame.get())) {
            ended = true;
            converter.Flush(pending);
            break;
        }
        const int64_t time = decoder.TimeOf(frame.get());
        std::vector<uint8_t> block;
        const bool converted = converter.Convert(frame.get(), block);
        av_frame_unref(frame.get());
        if (!converted)
            continue;
        size_t skip = 0;
        if (time != AV_NOPTS_VALUE) {
            // A timestamp beyond the file's length would only ask for endless silence.
            const int64_t wanted = std::min(av_rescale(time, layout.sampleRate, 10'000'000),
                                            av_rescale(layout.duration, layout.sampleRate, 10'000'000));
            const int64_t tolerance = av_rescale(kToleranceUnits, layout.sampleRate, 10'000'000);
            if (wanted > placed + tolerance) {
                // Silence up to the block: 128 is silence for unsigned 8-bit samples.
                const size_t gap = static_cast<size_t>(wanted - placed) * align;
                pending.insert(pending.end(), gap, layout.eightBitAudio ? 128 : 0);
                placed = wanted;
            } else if (wanted < placed - tolerance) {
                skip = std::min(block.size(), static_cast<size_t>(placed - wanted) * align);
            }
        }
        pending.insert(pending.end(), block.begin() + static_cast<std::ptrdiff_t>(skip), block.end());
        placed += static_cast<int64_t>((block.size() - skip) / align);
        if (!pending.empty())
            return true;
    }
    return !pending.empty();
}

uint32_t AudioTiming::Fill(uint8_t* buffer, uint32_t bytes)
{
    uint32_t written = 0;
    while (written < bytes) {
        if (pendingOffset >= pending.size() && !DecodeBlock())
            break;
        const size_t take = std::min<size_t>(bytes - written, pending.size() - pendingOffset);
        std::memcpy(buffer + written, pending.data() + pendingOffset, take);
        pendingOffset += take;
        written += static_cast<uint32_t>(take);
    }
    return written;
}
