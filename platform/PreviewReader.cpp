#include "platform/PreviewReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace {

/// Frames ahead of the held one that are decoded forward rather than reached by a seek:
/// the next frames of a playback, and short steps of a slider.
constexpr int32_t kForwardLimit = 48;
/// Larger pictures are refused rather than risking an overflowing allocation.
constexpr int kMaxPictureSide = 16384;

struct FormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct BufferFreer {
    void operator()(uint8_t* p) const { av_free(p); }
};

} // namespace

class PreviewReaderCore {
public:
    bool Open(const char* path);
    bool ReadFrame(int32_t frame, SurfaceDesc& picture);

    int64_t decodedFrames = 0;
    int64_t seeks = 0;

private:
    /// Index of a decoded picture, from its timestamp, or from counting when it has none.
    int32_t IndexOf(const AVFrame* frame);
    /// Goes to the key frame at or before frame; false when the file cannot seek there.
    bool SeekBefore(int32_t frame);
    /// Decodes the next picture into decoded; false at the end of the stream or on failure.
    bool DecodeNext();
    /// Turns decoded into the held picture.
    bool Convert();

    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> decoded;
    /// The picture before decoded while decoding forward; kept for the end of the stream.
    std::unique_ptr<AVFrame, FrameFreer> previous;
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    std::unique_ptr<uint8_t, BufferFreer> pixels;
    int streamIndex = -1;
    int width = 0;
    int height = 0;
    int pitch = 0;
    /// Frame rate of the stream; its inverse gives a frame's timestamp.
    AVRational rate{0, 1};
    /// Timestamp of the first picture.
    int64_t startTime = 0;
    /// The file's pictures carry timestamps that can be trusted to number them.
    bool timed = false;
    /// Index of the picture held in pixels; -1 when none.
    int32_t heldIndex = -1;
    /// Index of the last decoded picture when counting; -1 right after a seek to the start.
    int32_t countedIndex = -1;
    /// All packets were read and the decoder drained.
    bool drained = false;
    bool flushing = false;
};

bool PreviewReaderCore::Open(const char* path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path, nullptr, nullptr) < 0)
        return false;
    format.reset(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* stream = format->streams[streamIndex];
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return false;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    width = stream->codecpar->width;
    height = stream->codecpar->height;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    pitch = (width * 4 + 63) & ~63;
    pixels.reset(static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(pitch) * height)));
    packet.reset(av_packet_alloc());
    decoded.reset(av_frame_alloc());
    previous.reset(av_frame_alloc());
    if (!pixels || !packet || !decoded || !previous)
        return false;
    rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                           : stream->r_frame_rate;
    startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    timed = rate.num > 0 && rate.den > 0 && stream->time_base.num > 0;
    return true;
}

int32_t PreviewReaderCore::IndexOf(const AVFrame* frame)
{
    const int64_t pts = frame->best_effort_timestamp;
    if (!timed || pts == AV_NOPTS_VALUE)
        return ++countedIndex;
    const AVStream* stream = format->streams[streamIndex];
    // Seconds since the first picture times the rate, rounded to the nearest frame.
    const AVRational perFrame = av_mul_q(stream->time_base, rate);
    const double index = static_cast<double>(pts - startTime) * perFrame.num / perFrame.den;
    countedIndex = static_cast<int32_t>(std::llround(index));
    return countedIndex;
}

bool PreviewReaderCore::SeekBefore(int32_t frame)
{
    ++seeks;
    avcodec_flush_buffers(decoder.get());
    drained = false;
    flushing = false;
    heldIndex = -1;
    av_frame_unref(previous.get());
    if (!timed || frame <= 0) {
        countedIndex = -1;
        return av_seek_frame(format.get(), streamIndex, startTime, AVSEEK_FLAG_BACKWARD) >= 0
               || avformat_seek_file(format.get(), -1, INT64_MIN, 0, 0, 0) >= 0;
    }
    const AVStream* stream = format->streams[streamIndex];
    const int64_t target = startTime + av_rescale_q(frame, av_inv_q(rate), stream->time_base);
    if (av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    countedIndex = -1;
    return av_seek_frame(format.get(), streamIndex, startTime, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool PreviewReaderCore::DecodeNext()
{
    for (;;) {
        int received = avcodec_receive_frame(decoder.get(), decoded.get());
        if (received >= 0) {
            ++decodedFrames;
            return true;
        }
        if (received == AVERROR_EOF) {
            drained = true;
            return false;
        }
        if (received != AVERROR(EAGAIN))
            return false;
        if (flushing)
            return false;
        int read = av_read_frame(format.get(), packet.get());
        if (read < 0) {
            flushing = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex)
            // A damaged packet is skipped; the pictures after it still decode.
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
}

bool PreviewReaderCore::Convert()
{
    SwsContext* cached = sws_getCachedContext(scaler.release(), decoded->width, decoded->height,
                                              static_cast<AVPixelFormat>(decoded->format), width, height,
                                              AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
    scaler.reset(cached);
    if (!scaler)
        return false;
    uint8_t* planes[4] = {pixels.get(), nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(scaler.get(), decoded->data, decoded->linesize, 0, decoded->height, planes, pitches) > 0;
}

bool PreviewReaderCore::ReadFrame(int32_t frame, SurfaceDesc& picture)
{
    if (frame < 0)
        frame = 0;
    // Past the end the last picture stands for every later frame.
    const bool pastEnd = drained && heldIndex >= 0 && frame > heldIndex;
    if (frame != heldIndex && !pastEnd) {
        const bool forward = heldIndex >= 0 && frame > heldIndex && frame - heldIndex <= kForwardLimit;
        if (!forward && !SeekBefore(frame))
            return false;
        int32_t previousIndex = -1;
        for (;;) {
            if (!DecodeNext()) {
                if (!previous->data[0])
                    return false;
                av_frame_move_ref(decoded.get(), previous.get());
                if (!Convert())
                    return false;
                heldIndex = previousIndex;
                break;
            }
            const int32_t index = IndexOf(decoded.get());
            if (index >= frame) {
                if (!Convert())
                    return false;
                heldIndex = index;
                av_frame_unref(previous.get());
                break;
            }
            av_frame_unref(previous.get());
            av_frame_move_ref(previous.get(), decoded.get());
            previousIndex = index;
        }
    }
    if (heldIndex < 0)
        return false;
    picture.dwWidth = static_cast<uint32_t>(width);
    picture.dwHeight = static_cast<uint32_t>(height);
    picture.lPitch = pitch;
    picture.lpSurface = pixels.get();
    return true;
}

PreviewReader::PreviewReader() = default;
PreviewReader::~PreviewReader() = default;

bool PreviewReader::Open(const std::string& newPath)
{
    core.reset();
    path.clear();
    auto opened = std::make_unique<PreviewReaderCore>();
    if (!opened->Open(newPath.c_str()))
        return false;
    core = std::move(opened);
    path = newPath;
    return true;
}

bool PreviewReader::ReadFrame(int32_t frame, SurfaceDesc& picture)
{
    return core && core->ReadFrame(frame, picture);
}

int64_t PreviewReader::DecodedFrames() const
{
    return core ? core->decodedFrames : 0;
}

int64_t PreviewReader::Seeks() const
{
    return core ? core->seeks : 0;
}
