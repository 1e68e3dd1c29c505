#include "platform/StreamDecoder.h"

#include "platform/ComponentSetup.h"
#include "platform/SavedComponentOptions.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/cpu.h>
}

namespace {

constexpr AVRational kUnits{1, 10'000'000};
/// Refusals in a row after which the rest of the stream is taken as unreadable.
constexpr int kMaxRefusalsInARow = 1000;

constexpr int kMaxDecoderThreads = 16;

/// Times of pictures sent that are kept to find the picture after a disposable one: far more
/// than any decoder holds back for reordering.
constexpr size_t kSentTimesKept = 256;

/// Two pictures more in flight than there are cores (FFmpeg's own choice is one): the
/// conversion's other threads share the cores with the decoder, and the extra picture keeps
/// a core busy while a decoding thread waits for one of them. 3 to 4 % faster conversions
/// of HD sources on two cores.
int VideoDecoderThreads()
{
    return std::min(av_cpu_count() + 2, kMaxDecoderThreads);
}

} // namespace

void StreamDecoder::Fail(const char* step, int avError)
{
    MediaFailure failed = RecordMediaFailure(step, avError);
    failed.time = packetTime;
    failure.Set(std::move(failed));
}

void StreamDecoder::KeepFailure(MediaFailure failed)
{
    if (failed.time == kUnknownFailureTime)
        failed.time = packetTime;
    failure.Set(std::move(failed));
}

void StreamDecoder::KeepOpenFailure()
{
    failure.Set(LastMediaFailureValue());
}

bool StreamDecoder::OpenFormat()
{
    packetTime = kUnknownFailureTime;
    format = adopted ? std::move(adopted) : OpenSourceWithSavedOptions(path.c_str(), layout.demuxer);
    if (!format) {
        KeepOpenFailure();
        return false;
    }
    if (index < 0 || static_cast<unsigned>(index) >= format->nb_streams
        || format->streams[index]->codecpar->codec_type != type) {
        Fail("finding the stream again", AVERROR_STREAM_NOT_FOUND);
        return false;
    }
    timeBase = format->streams[index]->time_base;
    // Where the clock may jump, both primary streams are read, so that jumps are followed as every
    // reader of the file follows them; elsewhere the other stream's data need not be read at all.
    const bool clockMayJump = format->iformat && (format->iformat->flags & AVFMT_TS_DISCONT);
    if (clockMayJump)
        DiscardAllBut(format.get(), layout.videoIndex, layout.audioIndex);
    else
        DiscardAllBut(format.get(), index, index);
    follower.Reset(format.get());
    disposable.Reset(type == AVMEDIA_TYPE_VIDEO ? format->streams[index]->codecpar : nullptr);
    ForgetPictures();
    draining = false;
    ended = false;
    return true;
}

void StreamDecoder::ForgetPictures()
{
    sentTimes.clear();
    givenTime = AV_NOPTS_VALUE;
}

bool StreamDecoder::Unneeded() const
{
    if (!unneeded || packet->pts == AV_NOPTS_VALUE || packetTime == kUnknownFailureTime
        || !disposable.Disposable(packet.get()))
        return false;
    // The decoder has given a picture before this one, so this is not the first; and a picture
    // sent already comes after it, so this is not the last, and the next picture shown after
    // it comes no later than that one.
    if (givenTime == AV_NOPTS_VALUE || givenTime >= packetTime)
        return false;
    const auto after = sentTimes.upper_bound(packetTime);
    return after != sentTimes.end() && !unneeded(packetTime, *after);
}

void StreamDecoder::Open(const char* filePath, const MediaLayout& fileLayout, AVMediaType streamType)
{
    path = filePath;
    layout = fileLayout;
    type = streamType;
    index = type == AVMEDIA_TYPE_VIDEO ? layout.videoIndex : layout.audioIndex;
    adopted.reset();
    opened = false;
    openFailed = false;
}

bool StreamDecoder::EnsureOpen()
{
    if (!opened && !openFailed) {
        opened = OpenFormat() && OpenDecoder();
        openFailed = !opened;
    }
    return opened;
}

bool StreamDecoder::OpenDecoder()
{
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        Fail("finding a decoder", AVERROR_DECODER_NOT_FOUND);
        return false;
    }
    optionsGeneration = SavedComponentOptionsGeneration();
    decoder.reset(avcodec_alloc_context3(codec));
    packet.reset(av_packet_alloc());
    if (!decoder || !packet) {
        Fail("opening the decoder", AVERROR(ENOMEM));
        return false;
    }
    int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result >= 0) {
        decoder->pkt_timebase = stream->time_base;
        if (type == AVMEDIA_TYPE_VIDEO && !oneThread) {
            decoder->thread_count = VideoDecoderThreads();
            decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        if (type == AVMEDIA_TYPE_VIDEO)
            pictures.Serve(decoder.get());
        ApplySavedDecoderOptions(decoder.get(), codec);
        result = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (result < 0) {
        Fail("opening the decoder", result);
        return false;
    }
    return true;
}

void StreamDecoder::CloseAtEnd()
{
    ended = true;
    decoder.reset();
    format.reset();
    opened = false;
}

bool StreamDecoder::Rewind()
{
    // Not opened yet, or closed at the end: the next read starts at the beginning, with the
    // options saved then.
    if (!opened && !openFailed) {
        ended = false;
        return true;
    }
    // Opening again is the one way back that every format, jumps and all, supports.
    if (!OpenFormat())
        return false;
    // Options saved since the decoder was opened take effect from here.
    if (optionsGeneration != SavedComponentOptionsGeneration())
        return OpenDecoder();
    avcodec_flush_buffers(decoder.get());
    return true;
}

bool StreamDecoder::SeekBefore(int64_t time)
{
    if (!EnsureOpen() || !format || (format->iformat && (format->iformat->flags & AVFMT_TS_DISCONT)))
        return false;
    const AVStream* stream = format->streams[index];
    const int64_t target = av_rescale_q(time + layout.origin, kUnits, stream->time_base);
    if (av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(decoder.get());
    follower.Reset(format.get());
    ForgetPictures();
    draining = false;
    ended = false;
    return true;
}

int64_t StreamDecoder::KeyFrameBefore(int64_t time)
{
    if (!EnsureOpen() || (format->iformat && (format->iformat->flags & AVFMT_TS_DISCONT)))
        return AV_NOPTS_VALUE;
    AVStream* stream = format->streams[index];
    // Rounded down: a key frame just after time is not one before it.
    const int64_t target = av_rescale_q_rnd(time + layout.origin, kUnits, stream->time_base, AV_ROUND_DOWN);
    const int found = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = found >= 0 ? avformat_index_get_entry(stream, found) : nullptr;
    if (!entry || entry->timestamp == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return av_rescale_q(entry->timestamp, stream->time_base, kUnits) - layout.origin;
}

bool StreamDecoder::Next(AVFrame* frame)
{
    // At the end, and closed there: nothing more comes until a rewind or a seek.
    if (ended || !EnsureOpen())
        return false;
    int refusals = 0;
    while (!ended) {
        const int received = avcodec_receive_frame(decoder.get(), frame);
        if (received == 0) {
            ++decoded;
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                ++damaged;
            if (unneeded) {
                const int64_t time = TimeOf(frame);
                if (time != AV_NOPTS_VALUE && (givenTime == AV_NOPTS_VALUE || time > givenTime))
                    givenTime = time;
            }
            return true;
        }
        if (received == AVERROR_EOF) {
            ended = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            // A damaged packet: skip it, as players do, and go on with the next.
            ++damaged;
            Fail(type == AVMEDIA_TYPE_VIDEO ? "decoding a picture" : "decoding a block of sound", received);
            if (++refusals > kMaxRefusalsInARow)
                ended = true;
            continue;
        }
        if (draining) {
            ended = true;
            break;
        }
        const int read = av_read_frame(format.get(), packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF)
                Fail("reading a packet", read);
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        const int streamIndex = packet->stream_index;
        if (streamIndex == layout.videoIndex || streamIndex == layout.audioIndex)
            follower.Follow(packet.get(), format->streams[streamIndex]);
        if (streamIndex == index) {
            const AVStream* stream = format->streams[index];
            const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (stamp != AV_NOPTS_VALUE)
                packetTime = av_rescale_q(stamp, stream->time_base, kUnits) - layout.origin;
            if (Unneeded()) {
                ++skipped;
                av_packet_unref(packet.get());
                continue;
            }
            if (unneeded && packet->pts != AV_NOPTS_VALUE) {
                sentTimes.insert(packetTime);
                if (sentTimes.size() > kSentTimesKept)
                    sentTimes.erase(sentTimes.begin());
            }
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                ++damaged;
                Fail(type == AVMEDIA_TYPE_VIDEO ? "decoding a picture" : "decoding a block of sound", sent);
                if (++refusals > kMaxRefusalsInARow)
                    ended = true;
            }
        }
        av_packet_unref(packet.get());
    }
    CloseAtEnd();
    return false;
}

int64_t StreamDecoder::TimeOf(const AVFrame* frame) const
{
    const int64_t stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (stamp == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return av_rescale_q(stamp, timeBase, kUnits) - layout.origin;
}

int64_t StreamDecoder::DurationOf(const AVFrame* frame) const
{
    if (frame->pkt_duration > 0)
        return av_rescale_q(frame->pkt_duration, timeBase, kUnits);
    if (type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
        return av_rescale(frame->nb_samples, 10'000'000, frame->sample_rate);
    return 0;
}
