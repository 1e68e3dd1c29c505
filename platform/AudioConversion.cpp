/*
 * Turns decoded frames of varying format into one fixed interleaved PCM layout through a resampler
 * built on demand. The output must be set before the first frame; each frame is then compared with
 * the input layout the resampler was made for, and a difference drains the old resampler and
 * builds a new one. Converted bytes are appended to the caller's vector.
 */
#include "platform/AudioConversion.h"

#include "platform/MediaFailure.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

void AudioConverter::SetOutput(int rate, int channels, bool eightBit)
{
    outRate = rate;
    outChannels = channels == 1 ? 1 : 2;
    outEightBit = eightBit;
    Reset();
}

void AudioConverter::Reset()
{
    resampler.reset();
    inRate = 0;
    inFormat = -1;
    av_channel_layout_uninit(&inLayout);
}

void AudioConverter::Drain(const uint8_t** input, int inputCount, std::vector<uint8_t>& output)
{
    // This is an upper bound, so output grows to it and is then cut to what was produced. With
    // 16-bit stereo, room for 1100 sample frames adds 4400 bytes, and 1024 produced leave 4096. A
    // failed conversion adds nothing.
    const int room = swr_get_out_samples(resampler.get(), inputCount);
    if (room <= 0)
        return;
    const size_t before = output.size();
    output.resize(before + static_cast<size_t>(room) * BlockAlign());
    uint8_t* planes[1] = {output.data() + before};
    const int produced = swr_convert(resampler.get(), planes, room, input, inputCount);
    output.resize(before + static_cast<size_t>(produced > 0 ? produced : 0) * BlockAlign());
}

void AudioConverter::Flush(std::vector<uint8_t>& output)
{
    if (resampler)
        Drain(nullptr, 0, output);
}

bool AudioConverter::Rebuild(const AVFrame* frame, const AVChannelLayout& layout, std::vector<uint8_t>& output)
{
    // What the old resampler holds belongs before this frame.
    Flush(output);
    resampler.reset();
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, outChannels);
    AVChannelLayout sourceLayout{};
    av_channel_layout_copy(&sourceLayout, &layout);
    SwrContext* made = nullptr;
    int result = swr_alloc_set_opts2(&made, &outLayout, outEightBit ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, outRate,
                                     &sourceLayout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                     nullptr);
    av_channel_layout_uninit(&sourceLayout);
    // Ownership passes on before either result is tested, so the failure path below frees the
    // context too. With the resampler empty, the next frame tries the setup again.
    resampler.reset(made);
    if (result >= 0)
        result = swr_init(resampler.get());
    if (result < 0) {
        RecordMediaFailure("setting up the audio conversion", result);
        resampler.reset();
        return false;
    }
    inRate = frame->sample_rate;
    inFormat = frame->format;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_copy(&inLayout, &layout);
    return true;
}

bool AudioConverter::Convert(const AVFrame* frame, std::vector<uint8_t>& output)
{
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || outRate <= 0)
        return false;
    AVChannelLayout layout{};
    // A frame may state only its channel count; the default layout for that count gives the
    // comparison and the resampler a definite channel order.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &frame->ch_layout);
    bool ready = resampler && frame->sample_rate == inRate && frame->format == inFormat
              && av_channel_layout_compare(&layout, &inLayout) == 0;
    if (!ready)
        ready = Rebuild(frame, layout, output);
    av_channel_layout_uninit(&layout);
    if (!ready)
        return false;
    Drain(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, output);
    return true;
}
