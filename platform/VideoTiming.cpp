#include "platform/VideoTiming.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

/// Rows of the picture before turning are aligned as the delivered ones are, so that the
/// converter's vector paths never write past a row's end.
int AlignedPitch(int width)
{
    return (width * 4 + 63) & ~63;
}

/// Turns a width x height picture of 4-byte pixels clockwise by degrees (90, 180, 270).
void TurnPicture(const uint8_t* source, int sourcePitch, int width, int height, int degrees, uint8_t* target,
                 int targetPitch)
{
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(source + static_cast<std::ptrdiff_t>(y) * sourcePitch);
        for (int x = 0; x < width; ++x) {
            int tx;
            int ty;
            if (degrees == 90) {
                tx = height - 1 - y;
                ty = x;
            } else if (degrees == 180) {
                tx = width - 1 - x;
                ty = height - 1 - y;
            } else {
                tx = y;
                ty = width - 1 - x;
            }
            std::memcpy(target + static_cast<std::ptrdiff_t>(ty) * targetPitch + static_cast<std::ptrdiff_t>(tx) * 4, &row[x], 4);
        }
    }
}

/// Frames looked at for a picture that may be needed: a picture that would be shown longer
/// than this is taken as needed.
constexpr int kMostFramesOfAPicture = 8;
/// Answers of the shown-frames function kept, and how many are forgotten at a time.
constexpr size_t kShownAnswersKept = 4096;
constexpr size_t kShownAnswersForgotten = 2048;

} // namespace

void VideoTiming::SetShownFrames(std::function<bool(int64_t frame)> shown)
{
    shownFrames = std::move(shown);
    shownAnswers.clear();
    shownBase = 0;
    if (shownFrames)
        decoder.SkipUnneededPictures([this](int64_t from, int64_t until) { return PictureNeeded(from, until); });
    else
        decoder.SkipUnneededPictures(nullptr);
}

bool VideoTiming::Shown(int64_t frame)
{
    if (!shownFrames)
        return true;
    if (frame < 0)
        return false;
    // The function is asked in increasing order; a frame before those kept starts it afresh.
    if (frame < shownBase) {
        shownAnswers.clear();
        shownBase = 0;
    }
    while (shownBase + static_cast<int64_t>(shownAnswers.size()) <= frame) {
        shownAnswers.push_back(shownFrames(shownBase + static_cast<int64_t>(shownAnswers.size())));
        if (shownAnswers.size() > kShownAnswersKept && frame - shownBase > static_cast<int64_t>(kShownAnswersForgotten)) {
            shownAnswers.erase(shownAnswers.begin(), shownAnswers.begin() + kShownAnswersForgotten);
            shownBase += kShownAnswersForgotten;
        }
    }
    return shownAnswers[static_cast<size_t>(frame - shownBase)];
}

bool VideoTiming::PictureNeeded(int64_t from, int64_t until)
{
    // A picture becomes the one shown at the first frame whose limit (Place) reaches its time,
    // and stays so until one reaches the next picture's time.
    const int64_t half = layout.timePerFrame / 2;
    const int64_t unitsPerFrameNum = 10'000'000LL * layout.frameRate.den;
    const auto limitOf = [&](int64_t frame) {
        return av_rescale(frame, unitsPerFrameNum, layout.frameRate.num) + half;
    };
    int64_t frame = std::max<int64_t>(av_rescale(from - half, layout.frameRate.num, unitsPerFrameNum) - 1, 0);
    while (limitOf(frame) < from)
        ++frame;
    for (int frames = 0; limitOf(frame) < until; ++frame, ++frames)
        if (frames >= kMostFramesOfAPicture || Shown(frame))
            return true;
    return false;
}

bool VideoTiming::Open(const char* path, const MediaLayout& fileLayout)
{
    layout = fileLayout;
    pictureWidth = layout.displayWidth;
    pictureHeight = layout.displayHeight;
    held.reset(av_frame_alloc());
    upcoming.reset(av_frame_alloc());
    if (!held || !upcoming || layout.frameRate.num <= 0 || layout.frameRate.den <= 0)
        return false;
    // The file is opened at the first picture: a stream that is never read costs nothing.
    decoder.Open(path, layout, AVMEDIA_TYPE_VIDEO);
    return true;
}

bool VideoTiming::Rewind()
{
    av_frame_unref(held.get());
    av_frame_unref(upcoming.get());
    haveHeld = haveUpcoming = decoderEnded = false;
    frameIndex = 0;
    return decoder.Rewind();
}

bool VideoTiming::Advance()
{
    if (decoderEnded)
        return false;
    av_frame_unref(upcoming.get());
    if (!decoder.Next(upcoming.get())) {
        decoderEnded = true;
        return false;
    }
    int64_t time = decoder.TimeOf(upcoming.get());
    // A picture without a time follows the one before it.
    if (time == AV_NOPTS_VALUE)
        time = haveHeld ? heldTime + layout.timePerFrame : 0;
    upcomingTime = time;
    return true;
}

void VideoTiming::Hold()
{
    std::swap(held, upcoming);
    heldTime = upcomingTime;
    heldEnd = heldTime + std::max(decoder.DurationOf(held.get()), layout.timePerFrame);
    haveHeld = true;
    haveUpcoming = false;
}

bool VideoTiming::SeekTo(int64_t frame)
{
    av_frame_unref(held.get());
    av_frame_unref(upcoming.get());
    haveHeld = haveUpcoming = decoderEnded = false;
    const int64_t nominal = av_rescale(frame, 10'000'000LL * layout.frameRate.den, layout.frameRate.num);
    if (frame <= 0 || !decoder.SeekBefore(nominal))
        return false;
    // The picture the seek arrives at must not lie after the frame: an index that points
    // late is no place to start from.
    if (!Advance() || upcomingTime > nominal + layout.timePerFrame / 2)
        return false;
    Hold();
    frameIndex = frame;
    return true;
}

bool VideoTiming::SetPictureSize(int width, int height)
{
    if (layout.rotation != 0 || width < 1 || height < 1 || width > layout.displayWidth
        || height > layout.displayHeight)
        return false;
    pictureWidth = width;
    pictureHeight = height;
    return true;
}

bool VideoTiming::Deliver(uint8_t* target, int pitch, PlaneTarget* planes, bool* planesWritten)
{
    if (planesWritten)
        *planesWritten = false;
    if (planes && layout.rotation == 0 && converter.CopyPlanes(held.get(), *planes, pictureWidth, pictureHeight)) {
        if (planesWritten)
            *planesWritten = true;
        return true;
    }
    if (layout.rotation == 0)
        return converter.Convert(held.get(), target, pitch, pictureWidth, pictureHeight);
    const int width = layout.codedWidth;
    const int height = layout.codedHeight;
    const int unturnedPitch = AlignedPitch(width);
    unturned.resize(static_cast<size_t>(unturnedPitch) * height);
    if (!converter.Convert(held.get(), unturned.data(), unturnedPitch, width, height))
        return false;
    TurnPicture(unturned.data(), unturnedPitch, width, height, layout.rotation, target, pitch);
    return true;
}

VideoTiming::Outcome VideoTiming::Place()
{
    // The nominal time, from the exact rate so that long files do not drift; a picture counts
    // as shown from half a frame before its time, which absorbs rounded timestamps.
    const int64_t nominal = av_rescale(frameIndex, 10'000'000LL * layout.frameRate.den, layout.frameRate.num);
    const int64_t limit = nominal + layout.timePerFrame / 2;
    if (!haveHeld) {
        if (!Advance())
            return decoder.Failed() ? Outcome::kFailed : Outcome::kEnd;
        Hold();
    }
    for (;;) {
        if (!haveUpcoming) {
            haveUpcoming = Advance();
            if (!haveUpcoming)
                break;
        }
        if (upcomingTime > limit)
            break;
        Hold();
    }
    // After the last picture has had its time, the stream is over.
    if (!haveUpcoming && decoderEnded && nominal >= heldEnd)
        return Outcome::kEnd;
    ++frameIndex;
    return Outcome::kPicture;
}

VideoTiming::Outcome VideoTiming::Next(uint8_t* target, int pitch, PlaneTarget* planes, bool* planesWritten)
{
    const Outcome placed = Place();
    if (placed != Outcome::kPicture)
        return placed;
    if (Deliver(target, pitch, planes, planesWritten))
        return Outcome::kPicture;
    // The picture conversion recorded why.
    decoder.KeepFailure(LastMediaFailureValue());
    return Outcome::kFailed;
}

VideoTiming::Outcome VideoTiming::Skip()
{
    return Place();
}

bool VideoTiming::ConvertHeld(uint8_t* target, int pitch, PlaneTarget* planes, bool* planesWritten)
{
    if (!haveHeld)
        return false;
    if (Deliver(target, pitch, planes, planesWritten))
        return true;
    decoder.KeepFailure(LastMediaFailureValue());
    return false;
}

int64_t VideoTiming::KeyFrameAtOrBefore(int64_t frame)
{
    const int64_t nominal = av_rescale(frame, 10'000'000LL * layout.frameRate.den, layout.frameRate.num);
    const int64_t key = decoder.KeyFrameBefore(nominal + layout.timePerFrame / 2);
    if (key == AV_NOPTS_VALUE)
        return -1;
    // The frame whose nominal time lies nearest the key frame's.
    return std::max<int64_t>(av_rescale(key, layout.frameRate.num, 10'000'000LL * layout.frameRate.den), 0);
}
