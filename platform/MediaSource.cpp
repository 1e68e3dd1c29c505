#include "platform/MediaSource.h"

#include "platform/MediaFailure.h"
#include "platform/SavedComponentOptions.h"
#include "platform/StreamDecoder.h"
#include "platform/TimestampFollower.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

constexpr AVRational kUnits{1, 10'000'000};
/// Larger pictures are refused rather than risking an overflowing allocation.
constexpr int kMaxPictureSide = 16384;

int64_t TimePerFrameOf(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    return 10'000'000LL * rate.den / rate.num;
}

/// The best stream of type that a decoder exists for; never a cover picture as video.
int ChooseStream(AVFormatContext* format, AVMediaType type)
{
    const int best = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (best >= 0 && !(format->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return best;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && avcodec_find_decoder(stream->codecpar->codec_id))
            return static_cast<int>(i);
    }
    return -1;
}

/// Clockwise degrees that make the picture upright, from the stream's display matrix.
int RotationOf(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    int degrees = static_cast<int>(std::lround(-counterClockwise / 90.0)) * 90 % 360;
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

bool IsEightBit(int sampleFormat)
{
    return sampleFormat == AV_SAMPLE_FMT_U8 || sampleFormat == AV_SAMPLE_FMT_U8P;
}

/// True when the container's length is not to be trusted: none stated, one estimated from the
/// bit rate, a format whose clock may jump, or an index that stops more than a second before the
/// stated end. Files with a full index (MP4, AVI with its index, Matroska with cues) index their
/// pictures to the end; a WebM written to a pipe has no cues, and may state the length of its
/// first piece or none, so its index holds only what was read to find the streams.
bool NeedsScan(const AVFormatContext* format, const MediaLayout& layout)
{
    if (format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        return true;
    if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return true;
    if (format->iformat && (format->iformat->flags & AVFMT_TS_DISCONT))
        return true;
    const AVStream* indexed = format->streams[layout.videoIndex >= 0 ? layout.videoIndex : layout.audioIndex];
    const int entries = avformat_index_get_entries_count(indexed);
    if (entries == 0)
        return true;
    const AVIndexEntry* last = avformat_index_get_entry(const_cast<AVStream*>(indexed), entries - 1);
    if (!last || last->timestamp == AV_NOPTS_VALUE)
        return true;
    const int64_t start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    const int64_t statedEnd = start + format->duration;
    const int64_t indexEnd = av_rescale_q(last->timestamp, indexed->time_base, AVRational{1, AV_TIME_BASE});
    return indexEnd + AV_TIME_BASE < statedEnd;
}

struct StreamSpan {
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
};

/// Reads every packet of the primary streams once, following jumps, and notes where each starts and ends.
bool ScanSpans(AVFormatContext* format, const MediaLayout& layout, StreamSpan& video, StreamSpan& audio)
{
    TimestampFollower follower;
    follower.Reset(format);
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    int read;
    while ((read = av_read_frame(format, packet.get())) >= 0) {
        const int index = packet->stream_index;
        const bool isVideo = index == layout.videoIndex;
        if (isVideo || index == layout.audioIndex) {
            const AVStream* stream = format->streams[index];
            follower.Follow(packet.get(), stream);
            const int64_t raw = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (raw != AV_NOPTS_VALUE) {
                const int64_t start = av_rescale_q(raw, stream->time_base, kUnits);
                int64_t length = packet->duration > 0 ? av_rescale_q(packet->duration, stream->time_base, kUnits) : 0;
                if (isVideo && length <= 0)
                    length = layout.timePerFrame;
                StreamSpan& span = isVideo ? video : audio;
                if (span.first == AV_NOPTS_VALUE || start < span.first)
                    span.first = start;
                if (span.end == AV_NOPTS_VALUE || start + length > span.end)
                    span.end = start + length;
            }
        }
        av_packet_unref(packet.get());
    }
    if (read == AVERROR_EXIT || MediaCancelRequested()) {
        // Spans of part of the file are no length: nothing of a cancelled scan is kept.
        RecordMediaFailure("reading packets to find the length", AVERROR_EXIT);
        return false;
    }
    if (read != AVERROR_EOF)
        RecordMediaFailure("reading packets to find the length", read);
    return true;
}

/// The time of the last entry of the stream's index, from the origin; -1 when it has none.
int64_t LastIndexedTime(const AVFormatContext* format, int index, int64_t origin)
{
    if (index < 0)
        return -1;
    AVStream* stream = format->streams[index];
    const int entries = avformat_index_get_entries_count(stream);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(stream, entries - 1) : nullptr;
    if (!last || last->timestamp == AV_NOPTS_VALUE)
        return -1;
    return std::max<int64_t>(av_rescale_q(last->timestamp, stream->time_base, kUnits) - origin, 0);
}

int64_t StreamStart(const AVFormatContext* format, int index)
{
    if (index < 0)
        return AV_NOPTS_VALUE;
    const AVStream* stream = format->streams[index];
    if (stream->start_time != AV_NOPTS_VALUE)
        return av_rescale_q(stream->start_time, stream->time_base, kUnits);
    if (format->start_time != AV_NOPTS_VALUE)
        return av_rescale_q(format->start_time, AVRational{1, AV_TIME_BASE}, kUnits);
    return AV_NOPTS_VALUE;
}

int64_t Earlier(int64_t a, int64_t b)
{
    if (a == AV_NOPTS_VALUE)
        return b;
    if (b == AV_NOPTS_VALUE)
        return a;
    return a < b ? a : b;
}

int64_t Later(int64_t a, int64_t b)
{
    if (a == AV_NOPTS_VALUE)
        return b;
    if (b == AV_NOPTS_VALUE)
        return a;
    return a > b ? a : b;
}

/// True when a decoder opens for stream and makes at least one frame of its first packets.
bool Decodes(AVFormatContext* format, int index)
{
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        RecordMissingDecoder(avcodec_get_name(stream->codecpar->codec_id));
        return false;
    }
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return false;
    int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result >= 0)
        result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0) {
        RecordMediaFailure("opening the decoder", result);
        return false;
    }
    return true;
}

bool ComputeLayout(const char* path, MediaLayout& layout)
{
    FormatContextPtr format = OpenMediaSource(path);
    if (!format)
        return false;
    layout = MediaLayout{};
    layout.demuxer = format->iformat ? format->iformat->name : "";
    layout.videoIndex = ChooseStream(format.get(), AVMEDIA_TYPE_VIDEO);
    layout.audioIndex = ChooseStream(format.get(), AVMEDIA_TYPE_AUDIO);
    const bool hadVideo = layout.videoIndex >= 0;
    if (layout.videoIndex >= 0 && !Decodes(format.get(), layout.videoIndex)) {
        const AVCodecID codec = format->streams[layout.videoIndex]->codecpar->codec_id;
        if (!avcodec_find_decoder(codec))
            layout.noVideoDecoder = avcodec_get_name(codec);
        layout.videoIndex = -1;
    }
    if (layout.audioIndex >= 0 && !Decodes(format.get(), layout.audioIndex))
        layout.audioIndex = -1;
    if (layout.videoIndex >= 0) {
        AVStream* stream = format->streams[layout.videoIndex];
        layout.frameRate = stream->avg_frame_rate;
        if (TimePerFrameOf(layout.frameRate) == 0)
            layout.frameRate = stream->r_frame_rate;
        layout.timePerFrame = TimePerFrameOf(layout.frameRate);
        layout.codedWidth = stream->codecpar->width;
        layout.codedHeight = stream->codecpar->height;
        if (layout.codedWidth <= 0 || layout.codedHeight <= 0 || layout.codedWidth > kMaxPictureSide
            || layout.codedHeight > kMaxPictureSide) {
            RecordMediaFailure("reading the picture size", AVERROR_INVALIDDATA);
            layout.videoIndex = -1;
        }
        layout.rotation = RotationOf(stream);
        const bool turned = layout.rotation == 90 || layout.rotation == 270;
        layout.displayWidth = turned ? layout.codedHeight : layout.codedWidth;
        layout.displayHeight = turned ? layout.codedWidth : layout.codedHeight;
        AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, nullptr);
        if (aspect.num <= 0 || aspect.den <= 0)
            aspect = AVRational{1, 1};
        layout.pixelAspect = turned ? AVRational{aspect.den, aspect.num} : aspect;
    }
    if (layout.audioIndex >= 0) {
        const AVCodecParameters* audio = format->streams[layout.audioIndex]->codecpar;
        layout.sampleRate = audio->sample_rate;
        layout.channels = audio->ch_layout.nb_channels == 1 ? 1 : 2;
        layout.eightBitAudio = IsEightBit(audio->format);
        if (layout.sampleRate <= 0 || audio->ch_layout.nb_channels <= 0)
            layout.audioIndex = -1;
    }
    if (layout.videoIndex < 0 && layout.audioIndex < 0) {
        RecordMediaFailure("finding a stream with decodable frames", AVERROR_STREAM_NOT_FOUND);
        return false;
    }

    StreamSpan video;
    StreamSpan audio;
    const bool scanned = NeedsScan(format.get(), layout);
    if (scanned) {
        DiscardAllBut(format.get(), layout.videoIndex, layout.audioIndex);
        if (!ScanSpans(format.get(), layout, video, audio))
            return false;
        if (video.first == AV_NOPTS_VALUE && audio.first == AV_NOPTS_VALUE) {
            RecordMediaFailure("finding a packet with a time", AVERROR_INVALIDDATA);
            return false;
        }
        layout.origin = Earlier(video.first, audio.first);
        layout.duration = Later(video.end, audio.end) - layout.origin;
        if (video.end != AV_NOPTS_VALUE)
            layout.videoEnd = video.end - layout.origin;
    } else {
        const int64_t start = Earlier(StreamStart(format.get(), layout.videoIndex),
                                      StreamStart(format.get(), layout.audioIndex));
        layout.origin = start == AV_NOPTS_VALUE ? 0 : start;
        layout.duration = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, kUnits);
        const int64_t formatStart = format->start_time == AV_NOPTS_VALUE
                                        ? 0
                                        : av_rescale_q(format->start_time, AVRational{1, AV_TIME_BASE}, kUnits);
        // The container's length runs from its own start, which may precede the origin.
        layout.duration -= layout.origin - formatStart;
        // Not read, the file is trusted as far as its index goes.
        layout.videoEnd = LastIndexedTime(format.get(), layout.videoIndex, layout.origin);
    }
    if (layout.duration <= 0) {
        RecordMediaFailure("finding the length", AVERROR_INVALIDDATA);
        return false;
    }
    // A video stream none of whose pictures decodes is no video: the file is refused for it.
    if (layout.videoIndex >= 0) {
        StreamDecoder decoder;
        decoder.UseOneThread();
        FramePtr frame(av_frame_alloc());
        decoder.Open(path, layout, AVMEDIA_TYPE_VIDEO);
        // The file as opened here is as the reader would open it, unless a scan has read it or
        // the reader would pass the demuxer options of its own: it is read on, not opened again
        // (for HD, finding the stream information decodes pictures for tens of milliseconds).
        if (!scanned && SavedComponentOptions(kDemuxerKind, layout.demuxer).empty())
            decoder.Adopt(std::move(format));
        else
            format.reset(); // One reader of the file at a time: the decoder opens its own.
        const bool decoded = frame && decoder.Next(frame.get());
        if (MediaCancelRequested()) {
            RecordMediaFailure("decoding a picture", AVERROR_EXIT);
            return false;
        }
        if (!decoded) {
            RecordMediaFailure("decoding a picture: the video stream has no frame that can be decoded",
                               AVERROR_INVALIDDATA);
            layout.videoIndex = -1;
        }
    }
    if (layout.videoIndex < 0) {
        if (!hadVideo)
            RecordMediaFailure("finding a video stream (a cover picture is not one)", AVERROR_STREAM_NOT_FOUND);
        layout.noVideoReason = LastMediaFailure();
    }
    return true;
}

struct FileKey {
    std::string path;
    off_t size;
    int64_t modified;
    bool operator<(const FileKey& other) const
    {
        return std::tie(path, size, modified) < std::tie(other.path, other.size, other.modified);
    }
};

std::mutex layoutMutex;
std::map<FileKey, MediaLayout> knownLayouts;

} // namespace

bool FindMediaLayout(const char* path, MediaLayout& layout)
{
    struct stat facts = {};
    const bool known = stat(path, &facts) == 0 && S_ISREG(facts.st_mode);
    const FileKey key{path, known ? facts.st_size : 0,
                      known ? static_cast<int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec : 0};
    if (known) {
        std::lock_guard lock(layoutMutex);
        auto found = knownLayouts.find(key);
        if (found != knownLayouts.end()) {
            layout = found->second;
            return true;
        }
    }
    if (!ComputeLayout(path, layout))
        return false;
    if (known) {
        std::lock_guard lock(layoutMutex);
        knownLayouts[key] = layout;
    }
    return true;
}
