/*
 * Turns decoded pictures into 32-bit pixels or delivers their 4:2:0 planes, choosing the route by
 * pixel format, colour matrix and size. Convert reduces suitable 4:2:0 pictures in their planes
 * first and then applies the program's own colour conversion; other pictures pass through a
 * libswscale context. CopyPlanes accepts just the pictures that Convert would treat with its own
 * conversion, and shares the plane reduction with it. Scalers and intermediate pictures are kept
 * between calls and rebuilt when the picture's properties change, so one converter must not be
 * used by two threads at once.
 */
#include "platform/PictureConversion.h"

#include "platform/ColourConversion.h"
#include "platform/MediaFailure.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstddef>
#include <cstring>

namespace {

/// Row alignment the scaler's vector paths expect of the pictures it writes.
constexpr int kScalerAlignment = 64;

/// The sws colour space constant for the frame's matrix.
int MatrixOf(const AVFrame* frame)
{
    // A matrix that is undeclared or has no case here is judged by size: 1280x720 is wider than
    // 1024 and gets BT.709, while 1024x576 exceeds neither limit and gets BT.601.
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        return frame->width > 1024 || frame->height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// These formats carry full range in the format itself, so a frame of such a format counts as full
// range even when its color_range is unspecified.
bool IsFullRangeFormat(int format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P
        || format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// The descriptor has no flag for YUV, so it is inferred: not RGB, and at least three components,
// which leaves out grey with or without alpha. An unknown format has no descriptor and gives
// false.
bool IsYuv(int format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
}

/// Our own exact conversion takes 4:2:0 pictures in the two matrices the program codes in,
/// at their own size or reduced; the scaler takes everything else.
bool TakesOwnConversion(const AVFrame* frame, int space, int width, int height)
{
    if ((frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
        || (space != SWS_CS_ITU601 && space != SWS_CS_ITU709))
        return false;
    if (frame->width == width && frame->height == height)
        return true;
    // Neither side may grow: 1920x1080 to 1280x1200 is refused here although the width shrinks,
    // because the plane reduction only averages areas.
    return width <= frame->width && height <= frame->height;
}

/// A scaler from frame's size and format to width x height in targetFormat, with flags, not
/// yet initialised, so that the caller can add its own settings.
SwsContextPtr AllocateScaler(const AVFrame* frame, int width, int height, int targetFormat, int flags)
{
    // The options describe both pictures and have to be set before sws_init_context, which builds
    // the scaler from them. A null result means the allocation failed.
    SwsContextPtr scaler(sws_alloc_context());
    if (!scaler)
        return scaler;
    SwsContext* context = scaler.get();
    av_opt_set_int(context, "srcw", frame->width, 0);
    av_opt_set_int(context, "srch", frame->height, 0);
    av_opt_set_int(context, "src_format", frame->format, 0);
    av_opt_set_int(context, "dstw", width, 0);
    av_opt_set_int(context, "dsth", height, 0);
    av_opt_set_int(context, "dst_format", targetFormat, 0);
    av_opt_set_int(context, "sws_flags", flags, 0);
    return scaler;
}

// An equal size counts as a reduction, and a single growing side does not, so a picture that
// shrinks one way and grows the other is scaled bicubically.
bool Reduces(const AVFrame* frame, int width, int height)
{
    return width <= frame->width && height <= frame->height;
}

/// Area averaging for reductions, as the program's own resizing does, with exact rounding;
/// bicubic for enlargements.
int ScalerFlags(const AVFrame* frame, int width, int height)
{
    return (Reduces(frame, width, height) ? SWS_AREA : SWS_BICUBIC) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
}

} // namespace

bool PictureConverter::Convert(const AVFrame* frame, uint8_t* target, int pitch, int width, int height)
{
    const int space = MatrixOf(frame);
    // 1 is full range and 0 limited, as sws_setColorspaceDetails takes them; an undeclared range
    // ends as 0 unless the format implies full.
    const int range = frame->color_range == AVCOL_RANGE_JPEG || IsFullRangeFormat(frame->format) ? 1 : 0;
    if (TakesOwnConversion(frame, space, width, height)) {
        const AVFrame* source = frame;
        // Reducing before the colour conversion means that only width x height pixels are
        // converted. The source then becomes the member picture planes, which the next reduction
        // overwrites.
        if (frame->width != width || frame->height != height) {
            if (!ReducePlanes(frame, width, height))
                return false;
            source = planes.get();
        }
        // The target's pitch is handed on as it is, so rows stored bottom row first need no
        // staging picture on this route.
        ConvertYuv420ToBgrx(source->data[0], source->linesize[0], source->data[1], source->linesize[1],
                            source->data[2], source->linesize[2], width, height, target, pitch,
                            space == SWS_CS_ITU709 ? ColourMatrix::Bt709 : ColourMatrix::Bt601,
                            range ? ColourRange::Full : ColourRange::Limited);
        return true;
    }
    // Matrix and range belong to the key as well as sizes and formats, because they are set only
    // when the scaler is built; a change in the middle of a stream would otherwise keep the old
    // colours.
    if (!scaler || frame->width != sourceWidth || frame->height != sourceHeight || frame->format != sourceFormat
        || space != sourceSpace || range != sourceRange || width != targetWidth || height != targetHeight) {
        scaler = AllocateScaler(frame, width, height, AV_PIX_FMT_BGR0, ScalerFlags(frame, width, height));
        if (!scaler)
            return false;
        SwsContext* context = scaler.get();
        // Converting slices on several threads keeps the conversion off the decoder's critical path.
        av_opt_set_int(context, "threads", 0, 0);
        const int initialised = sws_init_context(context, nullptr, nullptr);
        if (initialised < 0) {
            RecordMediaFailure("setting up the picture conversion", initialised);
            // The source and target fields still describe the previous scaler, so a later picture
            // matching them would use this failed context if it were kept.
            scaler.reset();
            return false;
        }
        if (IsYuv(frame->format)) {
            const int* coefficients = sws_getCoefficients(space);
            // The source gets its own matrix and range, the output full range; brightness 0 and
            // contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point, leave the
            // picture unadjusted. RGB sources skip this, having no such matrix to undo.
            sws_setColorspaceDetails(context, coefficients, range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                     1 << 16, 1 << 16);
        }
        sourceWidth = frame->width;
        sourceHeight = frame->height;
        sourceFormat = frame->format;
        sourceSpace = space;
        sourceRange = range;
        targetWidth = width;
        targetHeight = height;
    }
    // The scaler's vector paths want aligned rows stored top row first; a target of other
    // rows gets the picture through a staging picture that has them.
    uint8_t* out = target;
    int outPitch = pitch;
    if (pitch <= 0 || pitch % kScalerAlignment != 0 || reinterpret_cast<uintptr_t>(target) % kScalerAlignment != 0) {
        // Rounds the row up to the next multiple of 64: a width of 854 needs 3416 bytes, and (3416
        // + 63) with the low six bits cleared gives 3456.
        outPitch = (width * 4 + kScalerAlignment - 1) & ~(kScalerAlignment - 1);
        const size_t bytes = static_cast<size_t>(outPitch) * height;
        if (!staging || stagingBytes != bytes) {
            staging.reset(static_cast<uint8_t*>(av_malloc(bytes)));
            stagingBytes = staging ? bytes : 0;
            if (!staging)
                return false;
        }
        out = staging.get();
    }
    // A frame that lends the picture to the scaler, so that it converts slices on several threads.
    FramePtr wrapper(av_frame_alloc());
    if (!wrapper)
        return false;
    // The buffer's release function does nothing, since the memory belongs to the caller or to
    // staging. The reference is still needed: sws_scale_frame allocates its own memory for a frame
    // without one, and the picture would not arrive in out.
    wrapper->buf[0] = av_buffer_create(out, static_cast<size_t>(outPitch) * height, [](void*, uint8_t*) {}, nullptr, 0);
    if (!wrapper->buf[0])
        return false;
    wrapper->data[0] = out;
    wrapper->linesize[0] = outPitch;
    wrapper->width = width;
    wrapper->height = height;
    wrapper->format = AV_PIX_FMT_BGR0;
    const int scaled = sws_scale_frame(scaler.get(), wrapper.get(), frame);
    if (scaled < 0) {
        RecordMediaFailure("converting a picture", scaled);
        return false;
    }
    // Only the pixels of a row are copied, not its padding. With a pitch of -3416, row 2 goes to
    // target - 6832, which turns the picture over for targets stored bottom row first.
    if (out != target) {
        for (int row = 0; row < height; ++row)
            std::memcpy(target + static_cast<std::ptrdiff_t>(row) * pitch, out + static_cast<std::ptrdiff_t>(row) * outPitch,
                        static_cast<size_t>(width) * 4);
    }
    return true;
}

// On entry data and pitch must describe writable planes even when keep is set, because a reduced
// picture, or one that cannot be lent, is written there.
bool PictureConverter::CopyPlanes(const AVFrame* frame, PlaneTarget& target, int width, int height)
{
    const int space = MatrixOf(frame);
    const bool full = frame->color_range == AVCOL_RANGE_JPEG || IsFullRangeFormat(frame->format);
    // The planes' receiver changes their matrix through pixels, as Convert's pixels would.
    if (!TakesOwnConversion(frame, space, width, height))
        return false;
    if (frame->width != width || frame->height != height) {
        if (!ReduceInto(frame, width, height, target.data, target.pitch))
            return false;
    } else if (target.keep && frame->linesize[0] > 0 && frame->linesize[1] > 0 && frame->linesize[2] > 0
               && av_frame_ref(target.keep, frame) == 0) {
        // Decoded pictures are never written again once given out: they are lent as they are.
        for (int plane = 0; plane < 3; ++plane) {
            // From here the planes live in keep's reference, so they stay valid only until the
            // caller releases it.
            target.data[plane] = target.keep->data[plane];
            target.pitch[plane] = target.keep->linesize[plane];
        }
    } else {
        // Chroma sizes round up so that an odd last column or row keeps its samples: 853x481 has
        // chroma planes of 427x241.
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        for (int plane = 0; plane < 3; ++plane) {
            const int bytes = plane == 0 ? width : chromaWidth;
            const int rows = plane == 0 ? height : chromaHeight;
            for (int row = 0; row < rows; ++row)
                std::memcpy(target.data[plane] + static_cast<std::ptrdiff_t>(row) * target.pitch[plane],
                            frame->data[plane] + static_cast<std::ptrdiff_t>(row) * frame->linesize[plane],
                            static_cast<size_t>(bytes));
        }
    }
    // TakesOwnConversion has let through only BT.709 and BT.601, so 0 can only mean BT.601 here.
    target.matrix = space == SWS_CS_ITU709 ? 1 : 0;
    target.range = full ? 1 : 0;
    return true;
}

bool PictureConverter::ReducePlanes(const AVFrame* frame, int width, int height)
{
    // The picture depends on target size and format alone; a change of the source size is noticed
    // in ReduceInto.
    if (!planes || planes->width != width || planes->height != height || planes->format != frame->format) {
        planes.reset(av_frame_alloc());
        if (!planes)
            return false;
        planes->width = width;
        planes->height = height;
        planes->format = frame->format;
        if (av_frame_get_buffer(planes.get(), 0) < 0) {
            planes.reset();
            return false;
        }
        planeScaler.reset();
    }
    return ReduceInto(frame, width, height, planes->data, planes->linesize);
}

bool PictureConverter::ReduceInto(const AVFrame* frame, int width, int height, uint8_t* const planes[],
                                  const int pitches[])
{
    // Matrix and range are missing from this key on purpose: averaging within one format gives the
    // same samples whatever colours they stand for.
    if (!planeScaler || frame->width != planeSourceWidth || frame->height != planeSourceHeight
        || width != planeTargetWidth || height != planeTargetHeight || frame->format != planeFormat) {
        // The same format on both sides: the samples are only averaged, never converted.
        planeScaler = AllocateScaler(frame, width, height, frame->format, SWS_AREA | SWS_ACCURATE_RND);
        if (!planeScaler)
            return false;
        const int initialised = sws_init_context(planeScaler.get(), nullptr, nullptr);
        if (initialised < 0) {
            RecordMediaFailure("setting up the picture reduction", initialised);
            planeScaler.reset();
            return false;
        }
        planeSourceWidth = frame->width;
        planeSourceHeight = frame->height;
        planeTargetWidth = width;
        planeTargetHeight = height;
        planeFormat = frame->format;
    }
    const int scaled = sws_scale(planeScaler.get(), frame->data, frame->linesize, 0, frame->height, planes, pitches);
    if (scaled < 0) {
        RecordMediaFailure("reducing a picture", scaled);
        return false;
    }
    return true;
}
