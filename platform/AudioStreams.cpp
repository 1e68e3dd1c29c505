/*
 * Lists the audio streams of a file and reads a chosen one as 16-bit stereo. Listing opens the
 * file and keeps nothing; reading hands the work to a timing object, given the file's layout with
 * only the stream and output format replaced. A reader must be opened before it is filled, and
 * successive fills continue from where the last one ended.
 */
#include "platform/AudioStreams.h"

#include "platform/AudioTiming.h"
#include "platform/MediaSource.h"

extern "C" {
#include <libavutil/dict.h>
}

std::vector<AudioStreamInfo> ListAudioStreams(const char* path)
{
    std::vector<AudioStreamInfo> streams;
    MediaLayout layout;
    if (!FindMediaLayout(path, layout) || layout.audioIndex < 0)
        return streams;
    FormatContextPtr format = OpenMediaSource(path);
    if (!format)
        return streams;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_AUDIO || codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0
            || !avcodec_find_decoder(codec->codec_id))
            continue;
        AudioStreamInfo info;
        info.index = static_cast<int>(i);
        if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "language", nullptr, 0))
            info.language = tag->value;
        info.primary = info.index == layout.audioIndex;
        info.isDefault = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        info.sampleRate = codec->sample_rate;
        info.channels = codec->ch_layout.nb_channels;
        // An unknown duration is negative in FFmpeg, so the test for more than zero rejects it
        // too. A duration of 480000 in a time base of 1/48000 gives 10 seconds; the file's own
        // duration counts in units of AV_TIME_BASE.
        if (stream->duration > 0 && stream->time_base.num > 0)
            info.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (format->duration > 0)
            info.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
        // The primary stream leads: it is the input's sound wherever one stream is read.
        streams.insert(info.primary ? streams.begin() : streams.end(), info);
    }
    return streams;
}

AudioStreamReader::AudioStreamReader() : timing(std::make_unique<AudioTiming>()) {}

// Defined here because the header only declares AudioTiming, and unique_ptr needs the complete
// type to delete it.
AudioStreamReader::~AudioStreamReader() = default;

MediaFailure AudioStreamReader::LastFailure() const
{
    return timing->LastFailure();
}

bool AudioStreamReader::Open(const char* path, int streamIndex, int rate)
{
    MediaLayout layout;
    if (!FindMediaLayout(path, layout) || streamIndex < 0 || rate <= 0)
        return false;
    // The file's origin and length stay: the stream is placed on the file's one timeline.
    layout.audioIndex = streamIndex;
    layout.sampleRate = rate;
    layout.channels = 2;
    layout.eightBitAudio = false;
    return timing->Open(path, layout);
}

int AudioStreamReader::Fill(int16_t* buffer, int pairs)
{
    if (pairs <= 0)
        return 0;
    // A pair is two 16-bit samples, 4 bytes, as the layout set in Open makes it: 1024 pairs ask
    // for 4096 bytes. A change to that layout must change both factors here.
    const uint32_t bytes = timing->Fill(reinterpret_cast<uint8_t*>(buffer), static_cast<uint32_t>(pairs) * 4);
    return static_cast<int>(bytes / 4);
}
