#include "encoder/VideoEncoder.h"

#include "encoder/AvError.h"
#include "platform/ColourConversion.h"
#include "platform/HugePagePool.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include <algorithm>

namespace rendrel {

namespace {

constexpr int kMaxEncoderThreads = 16;

// Television pictures are shown at 4:3 or, on DVD and SVCD, at 16:9, whatever
// their pixel count; the sequence header carries the aspect, which players and
// dvdauthor read. The encoder derives its aspect code from the sample aspect.
constexpr AVRational kStandardAspect{4, 3};
constexpr AVRational kWideAspect{16, 9};

// Slices of one picture are coded in parallel (these encoders offer no frame
// threads). One slice more than there are cores keeps every core busy while
// one slice thread waits, as FFmpeg's own automatic choice does.
int EncoderThreads()
{
    return std::min(av_cpu_count() + 1, kMaxEncoderThreads);
}

constexpr int kBPicturesBetweenReferences = 2;

// Pass 2 keeps the bits it spent within this part of the job's bits of its plan, and within
// at least this part of a second's rate.
constexpr double kPassTwoToleranceJobParts = 40;
constexpr double kPassTwoToleranceParts = 3;

constexpr int kNoSceneChangeDetection = 1000000000;

constexpr float kComplexityFollowing = 0.6f;

// Quantiser ratios at VCD's constant rate: B-pictures 1.4 times as coarse as
// the references around them (1.25 times by default), I-pictures at the
// quantiser rate control gives them (0.8 times it by default).
constexpr float kConstantRateBFactor = 1.4f;
constexpr float kConstantRateIFactor = -1.0f;

// Two passes at a fitted rate: B-pictures as fine as their references.
constexpr float kTwoPassBFactor = 1.0f;

// Standard-definition MPEG video: decoders assume the BT.601 matrix.
constexpr ColourMatrix kPictureMatrix = ColourMatrix::Bt601;

// Rows start on cache-line and SIMD boundaries.
constexpr int kRowAlignment = 64;

} // namespace

std::map<int64_t, AVPictureType> ChapterPictureTypes(const std::vector<int64_t>& chapters, int64_t frameCount,
                                                     int gop)
{
    std::map<int64_t, AVPictureType> types;
    int64_t previous = 0;
    for (int64_t chapter : chapters) {
        if (chapter <= previous)
            continue;
        for (int64_t frame = chapter - gop; frame > previous; frame -= gop)
            types[frame] = AV_PICTURE_TYPE_I;
        if (chapter - 1 > previous && types.count(chapter - 1) == 0)
            types[chapter - 1] = AV_PICTURE_TYPE_P;
        types[chapter] = AV_PICTURE_TYPE_I;
        previous = chapter;
    }
    if (!types.empty())
        for (int64_t frame = previous + gop; frame < frameCount; frame += gop)
            types[frame] = AV_PICTURE_TYPE_I;
    return types;
}

bool VideoEncoder::Fail(const std::string& text, int code)
{
    error_ = WithAvError(text, code);
    return false;
}

bool VideoEncoder::Open(const OutputFormat& format, int width, int height, bool pal, bool closedGops, bool wide)
{
    const AVCodec* encoder = avcodec_find_encoder(format.videoCodec);
    if (encoder == nullptr)
        return Fail(std::string("no ") + avcodec_get_name(format.videoCodec) + " video encoder");
    codec_.reset(avcodec_alloc_context3(encoder));
    packet_.reset(av_packet_alloc());
    if (codec_ == nullptr || packet_ == nullptr)
        return Fail("out of memory");

    codec_->width = width;
    codec_->height = height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->framerate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
    codec_->time_base = av_inv_q(codec_->framerate);
    // MPEG-1 (VCD) has no 16:9 code.
    const AVRational display = wide && format.videoCodec == AV_CODEC_ID_MPEG2VIDEO ? kWideAspect : kStandardAspect;
    av_reduce(&codec_->sample_aspect_ratio.num, &codec_->sample_aspect_ratio.den,
              static_cast<int64_t>(display.num) * height, static_cast<int64_t>(display.den) * width, 255);
    codec_->bit_rate = format.videoBitRate;
    codec_->rc_max_rate = format.videoMaxRate;
    codec_->rc_min_rate = format.videoMinRate;
    codec_->rc_buffer_size = format.vbvBufferBits;
    codec_->gop_size = pal ? format.gopPal : format.gopNtsc;
    // Two B-pictures between references, as disc authoring expects them.
    codec_->max_b_frames = kBPicturesBetweenReferences;
    pictureTypes_ = ChapterPictureTypes(chapters_, frameCount_, codec_->gop_size);
    if (!pictureTypes_.empty()) {
        // Every I-picture is then placed here: the encoder's own count, which starts a GOP
        // a picture early when a GOP ends in a P-picture, and a scene change, which starts
        // one anywhere, could each take the navigation unit a chapter needs.
        codec_->gop_size *= 2;
        av_opt_set_int(codec_->priv_data, "sc_threshold", kNoSceneChangeDetection, 0);
    }
    if (closedGops) {
        codec_->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        // The encoder cannot start a closed GOP at a scene change; the GOPs
        // then keep their fixed length.
        av_opt_set_int(codec_->priv_data, "sc_threshold", kNoSceneChangeDetection, 0);
    }
    codec_->thread_count = EncoderThreads();
    codec_->thread_type = FF_THREAD_SLICE;
    // Motion search starts from the neighbouring vectors only: also starting
    // from the previous picture's costs an eighth of the coding time for
    // 0.01 dB.
    // Refining the two vectors of bidirectional blocks together costs an
    // eighth of the whole conversion's time for 0.06 dB; B-pictures take their
    // vectors from the forward and backward searches alone (but in a fitted disc's final
    // pass, below).
    av_opt_set_int(codec_.get(), "bidir_refine", 0, AV_OPT_SEARCH_CHILDREN);
    // At MPEG-2's variable rates, rate control follows each picture's
    // complexity a little more closely than by default: +0.01 to 0.02 dB at no
    // cost. At the constant rate of VCD that costs 0.05 dB.
    if (format.videoCodec == AV_CODEC_ID_MPEG2VIDEO)
        codec_->qcompress = kComplexityFollowing;
    // At VCD's constant rate, B-pictures and I-pictures give bits to the
    // P-pictures that most pictures are predicted from: +0.10 to 0.15 dB at
    // no cost. At MPEG-2's variable rates the same ratios cost 0.05 dB.
    if (format.videoCodec == AV_CODEC_ID_MPEG1VIDEO) {
        codec_->b_quant_factor = kConstantRateBFactor;
        codec_->i_quant_factor = kConstantRateIFactor;
    }
    // MPEG-2's second table of intra codes suits the large coefficients of
    // intra blocks at disc rates: +0.05 dB at no cost.
    if (format.videoCodec == AV_CODEC_ID_MPEG2VIDEO)
        av_opt_set_int(codec_->priv_data, "intra_vlc", 1, 0);
    // Trellis quantisation chooses each block's coefficients by rate and distortion: +0.4 dB at
    // 6 to 8 Mbit/s, +0.6 to 0.8 dB at 2 to 3 Mbit/s, for as much coding time again. A disc whose
    // rate was chosen to fill it spends that time (but for the statistics of a first pass); the
    // type's own rate keeps the cost of ffmpeg's own coding. Trellis spends fewer bits at each
    // quantiser than pass 1 measured: a simple picture would stay at the coarsest of 2 and
    // miss its rate by 3 %, so quantiser 1 (which MPEG-2 allows) is open to it.
    if (format.chosenRate && pass_ != 1) {
        codec_->trellis = 1;
        codec_->qmin = 1;
        av_opt_set_int(codec_->priv_data, "lmin", FF_QP2LAMBDA, 0);
        // Refining the two vectors of bidirectional blocks together pays here: +0.03 to 0.04 dB
        // for a tenth more of the pass's coding time.
        av_opt_set_int(codec_.get(), "bidir_refine", 1, AV_OPT_SEARCH_CHILDREN);
    }
    // A fitted disc chooses each macroblock's type (intra, forward, backward or both) by the
    // Hadamard-transformed difference, which follows the cost of the coded block more closely
    // than the plain sum, and pass 1 chooses as pass 2 will, so that its statistics foretell
    // pass 2's bits: +0.07 dB at 6.8 Mbit/s, +0.02 at 3 (on grainy film 0.01 dB less there),
    // for a sixth more coding time. (On a PAL DVD at 6.8 Mbit/s, with the refinement above and
    // the B-pictures' quantiser below: two passes +0.19 dB for a fifth more processor time.)
    // Choosing by rate and distortion (mbd 2) would gain 0.06 dB more for three quarters more
    // of pass 2's time; comparing by rate and distortion here, 0.14 dB more for more than
    // twice its time.
    if (format.chosenRate)
        codec_->mb_cmp = FF_CMP_SATD;
    // Two passes at a fitted MPEG-2 rate quantise B-pictures as finely as the references
    // around them (1.25 times as coarsely by default): B-pictures are two in three of the
    // pictures, and pass 2 finds the bits for them in the references' share. +0.10 dB on a
    // PAL DVD at 6.8 Mbit/s, +0.15 dB at 3 Mbit/s, +0.10 to 0.16 dB on grainy film, at no
    // cost. Pass 1 quantises so too, so that its statistics are measured where pass 2 codes.
    // One pass so quantised misses its rate by more and loses up to 0.07 dB.
    if (format.chosenRate && pass_ != 0 && format.videoCodec == AV_CODEC_ID_MPEG2VIDEO)
        codec_->b_quant_factor = kTwoPassBFactor;
    if (format.scanOffsets)
        av_opt_set_int(codec_->priv_data, "scan_offset", 1, 0);
    // Pass 1 is coded as pass 2 will be, but for trellis and the refinement of bidirectional
    // vectors: a search from the zero vector only saves an eighth of the pass and costs pass 2
    // 0.3 dB and 2 % of its rate; a smaller diamond or range saves nothing (the pictures'
    // decoding and conversion take the most); pictures of half the width and height at a
    // quarter of the rate, their statistics scaled up, save a fifth of the two passes' time
    // and cost pass 2 0.27 dB.
    if (pass_ == 1) {
        codec_->flags |= AV_CODEC_FLAG_PASS1;
        statsOut_.clear();
    } else if (pass_ == 2) {
        codec_->flags |= AV_CODEC_FLAG_PASS2;
        // Read while the encoder opens; the string stays until the encoder goes.
        codec_->stats_in = statsIn_.data();
        // The bits spent so far are held to the plan within a fortieth of the job's bits, at
        // least a third of a second of the rate and at most a second of it. libavcodec's 4 Mbit
        // let a job of a few seconds land 4 % over its rate; held to a third of a second, the
        // rate control follows its plan too closely for the picture: on 20 s of film 0.18 dB
        // below a second's hold, half a second 0.04 dB below.
        const double jobBits = static_cast<double>(codec_->bit_rate) * static_cast<double>(frameCount_)
            * av_q2d(codec_->time_base);
        const double rate = static_cast<double>(codec_->bit_rate);
        codec_->bit_rate_tolerance = static_cast<int>(
            std::clamp(jobBits / kPassTwoToleranceJobParts, rate / kPassTwoToleranceParts, rate));
    }
    const int result = avcodec_open2(codec_.get(), encoder, nullptr);
    if (result < 0)
        return Fail("cannot open the video encoder for " + std::to_string(width) + " x " + std::to_string(height),
                    result);

    // Fresh memory for every picture would cost a page fault per 4 KiB; a
    // pool hands the same few buffers round, and they lie in huge pages.
    paddedWidth_ = FFALIGN(width, kRowAlignment);
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, paddedWidth_, height, kRowAlignment);
    if (pictureBytes > 0)
        pictures_ = NewHugePagePool(static_cast<size_t>(pictureBytes) + kRowAlignment);
    if (pictures_ == nullptr)
        return Fail("out of memory");
    return true;
}

FramePtr VideoEncoder::NewPicture(int64_t frameIndex)
{
    FramePtr frame(av_frame_alloc());
    if (frame == nullptr)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = codec_->width;
    frame->height = codec_->height;
    frame->buf[0] = av_buffer_pool_get(pictures_.get());
    if (frame->buf[0] == nullptr ||
        av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, paddedWidth_,
                             codec_->height, kRowAlignment) < 0)
        return nullptr;
    frame->pts = frameIndex;
    return frame;
}

FramePtr VideoEncoder::CopyPlanes(const YuvPicture& picture, int64_t frameIndex)
{
    FramePtr frame = NewPicture(frameIndex);
    if (frame == nullptr)
        return nullptr;
    ConvertYuv420Colours(picture.planes[0], picture.pitches[0], picture.planes[1], picture.pitches[1],
                         picture.planes[2], picture.pitches[2], codec_->width, codec_->height,
                         picture.matrix == kYuvMatrixBt709 ? ColourMatrix::Bt709 : ColourMatrix::Bt601,
                         picture.range == kYuvRangeFull ? ColourRange::Full : ColourRange::Limited, frame->data[0],
                         frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2], frame->linesize[2],
                         kPictureMatrix, ColourRange::Limited);
    return frame;
}

FramePtr VideoEncoder::Convert(const uint8_t* pixels, int stride, int64_t frameIndex)
{
    FramePtr frame = NewPicture(frameIndex);
    if (frame == nullptr)
        return nullptr;
    // Start at the last stored row and step backwards: the rows arrive bottom
    // row first, and a negative stride turns them over during the conversion.
    const uint8_t* top = pixels + static_cast<ptrdiff_t>(stride) * (codec_->height - 1);
    const int negativeStride = -stride;
    ConvertBgrxToYuv420(top, negativeStride, codec_->width, codec_->height, frame->data[0], frame->linesize[0],
                        frame->data[1], frame->linesize[1], frame->data[2], frame->linesize[2], kPictureMatrix,
                        ColourRange::Limited);
    return frame;
}

bool VideoEncoder::Encode(FramePtr frame, VideoPacketSink& sink)
{
    if (frame != nullptr)
        if (const auto type = pictureTypes_.find(frame->pts); type != pictureTypes_.end())
            frame->pict_type = type->second;
    int result = avcodec_send_frame(codec_.get(), frame.get());
    // The encoder holds its own reference; the picture's memory goes back to
    // the pool as soon as the encoder lets go of it.
    frame.reset();
    if (result < 0)
        return Fail("video encoding failed", result);
    while ((result = avcodec_receive_packet(codec_.get(), packet_.get())) >= 0) {
        // The encoder leaves the line of the picture it just coded.
        if (pass_ == 1 && codec_->stats_out != nullptr)
            statsOut_ += codec_->stats_out;
        const bool taken = sink.AddVideoPacket(packet_.get());
        av_packet_unref(packet_.get());
        if (!taken)
            return false;
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return Fail("video encoding failed", result);
    return true;
}

} // namespace rendrel
