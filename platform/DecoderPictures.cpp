#include "platform/DecoderPictures.h"

#include "platform/HugePagePool.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Planes start on cache-line and widest-vector boundaries.
constexpr size_t kPlaneAlignment = 64;
// Past the last plane, room for the vector reads that run over a row's end (FFmpeg's own
// pictures have as much).
constexpr size_t kTrailingBytes = 16 + kPlaneAlignment;

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

void DecoderPictures::Serve(AVCodecContext* decoder)
{
    if (!(decoder->codec && (decoder->codec->capabilities & AV_CODEC_CAP_DR1)))
        return;
    decoder->opaque = this;
    decoder->get_buffer2 = &DecoderPictures::GetBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // Otherwise the frame threads would ask the reading thread for every picture, and wait.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decoder->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

int64_t DecoderPictures::Served() const
{
    std::lock_guard lock(mutex_);
    return served_;
}

int DecoderPictures::GetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags)
{
    auto* self = static_cast<DecoderPictures*>(decoder->opaque);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    if (self == nullptr || description == nullptr || (description->flags & AV_PIX_FMT_FLAG_HWACCEL) ||
        frame->width <= 0 || frame->height <= 0)
        return avcodec_default_get_buffer2(decoder, frame, flags);

    // The size the decoder works in, and row lengths that meet every plane's alignment while
    // keeping the planes' ratios (a half-width plane gets half the row), as FFmpeg's own
    // pictures have them.
    int width = frame->width;
    int height = frame->height;
    int strideAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(decoder, &width, &height, strideAlign);
    int linesize[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(linesize, format, width) < 0)
            return AVERROR(EINVAL);
        bool aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && (strideAlign[i] <= 0 || linesize[i] % strideAlign[i] == 0);
        if (aligned)
            break;
        // Doubles the lowest set bit's weight: width becomes a multiple of ever larger powers of two.
        width += width & -width;
    }
    const ptrdiff_t rowBytes[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t planeBytes[4] = {};
    if (av_image_fill_plane_sizes(planeBytes, format, height, rowBytes) < 0)
        return AVERROR(EINVAL);
    size_t bytes = kTrailingBytes;
    for (size_t plane : planeBytes)
        bytes += AlignUp(plane, kPlaneAlignment);

    AVBufferRef* buffer = self->Take(bytes);
    if (buffer == nullptr)
        return AVERROR(ENOMEM);
    frame->buf[0] = buffer;
    uint8_t* data = buffer->data;
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = planeBytes[i] > 0 ? data : nullptr;
        frame->linesize[i] = planeBytes[i] > 0 ? linesize[i] : 0;
        data += AlignUp(planeBytes[i], kPlaneAlignment);
    }
    frame->extended_data = frame->data;
    return 0;
}

AVBufferRef* DecoderPictures::Take(size_t bytes)
{
    std::lock_guard lock(mutex_);
    if (!pool_ || bytes != bytes_) {
        pool_ = NewHugePagePool(bytes);
        bytes_ = pool_ ? bytes : 0;
        if (!pool_)
            return nullptr;
    }
    AVBufferRef* buffer = av_buffer_pool_get(pool_.get());
    if (buffer != nullptr)
        ++served_;
    return buffer;
}
