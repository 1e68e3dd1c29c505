#include "convert/VideoSupply.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/EncodeJob.h"
#include "convert/JobPlan.h"
#include "convert/Timeline.h"
#include "imaging/TFullDib.h"
#include "media/ImageList.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"
#include "media/StreamSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

void ResetVideoCursor(VideoCursor& cursor)
{
    cursor = VideoCursor{};
}

void FitDisplayedSize(int width, int height, int pixelAspectNum, int pixelAspectDen, int frameWidth,
                      int frameHeight, int& fittedWidth, int& fittedHeight, int displayNum, int displayDen)
{
    // The output is shown displayNum wide for every displayDen high, so one output pixel is
    // displayNum * frameHeight wide for every displayDen * frameWidth high. In output pixels
    // the picture is as wide as width * pixelAspectNum * displayDen * frameWidth for every
    // height * pixelAspectDen * displayNum * frameHeight of its height. Exact integers, so
    // that a picture of the frame's own shape fills it.
    using Wide = __int128;
    const Wide across = static_cast<Wide>(width) * pixelAspectNum * displayDen * frameWidth;
    const Wide down = static_cast<Wide>(height) * pixelAspectDen * displayNum * frameHeight;
    if (across * frameHeight >= down * frameWidth) {
        // As wide as the frame or wider: full width, the height rounded up.
        fittedWidth = frameWidth;
        fittedHeight = static_cast<int>((static_cast<Wide>(frameWidth) * down + across - 1) / across);
    } else {
        fittedHeight = frameHeight;
        fittedWidth = static_cast<int>((static_cast<Wide>(frameHeight) * across + down - 1) / down);
    }
    fittedWidth = std::clamp(fittedWidth, 1, frameWidth);
    fittedHeight = std::clamp(fittedHeight, 1, frameHeight);
}

namespace {

/// Reduces a pixel shape to lowest terms; false for square pixels or no shape.
bool NonSquareShape(int num, int den, int& numerator, int& denominator)
{
    numerator = 1;
    denominator = 1;
    if (num <= 0 || den <= 0 || num == den)
        return false;
    const int common = std::gcd(num, den);
    numerator = num / common;
    denominator = den / common;
    return true;
}

/// The shape of one pixel of the record's pictures as its stream reports it; false for
/// square pixels, image lists and inputs whose stream is not open. With probe set, a
/// stream that does not read the video (during a job's audio) is replaced by a probe of
/// the file.
bool NonSquarePixels(const MediaFileRecord& record, int& numerator, int& denominator, bool probe = false)
{
    numerator = 1;
    denominator = 1;
    if (!record.isMediaFile)
        return false;
    int num = 0;
    int den = 0;
    if (record.multiMediaStream && record.multiMediaStream->GetPixelAspect(&num, &den) == S_OK)
        return NonSquareShape(num, den, numerator, denominator);
    if (probe && ProbePixelAspect(record.inputPath, &num, &den))
        return NonSquareShape(num, den, numerator, denominator);
    return false;
}

/// How the output-size step treats a picture of the record, and the size it scales it to.
enum class Scaling { kNone, kStretch, kAsIs, kFit };

Scaling PlanScaling(const MediaFileRecord& record, int pictureWidth, int pictureHeight, int width, int height,
                    int displayAspect, int& scaledWidth, int& scaledHeight, bool probe = false)
{
    scaledWidth = width;
    scaledHeight = height;
    if (!record.scaleStretch && !record.scaleAsIs) {
        int aspectNum = 1;
        int aspectDen = 1;
        const bool nonSquare = NonSquarePixels(record, aspectNum, aspectDen, probe);
        // A picture (a video's, or an image's, whose pixels are square) keeps the shape it is
        // shown with, in the shape the output is shown with. Only one of square pixels at the
        // frame's own size passes as it is: it was made for the frame.
        if (nonSquare || pictureWidth != width || pictureHeight != height) {
            const bool wide = displayAspect == kDisplayAspect16x9;
            FitDisplayedSize(pictureWidth, pictureHeight, aspectNum, aspectDen, width, height, scaledWidth,
                             scaledHeight, wide ? 16 : 4, wide ? 9 : 3);
            if (scaledWidth == pictureWidth && scaledHeight == pictureHeight && scaledWidth == width
                && scaledHeight == height)
                return Scaling::kNone;
            return Scaling::kFit;
        }
    }
    if (pictureWidth == width && pictureHeight == height)
        return Scaling::kNone;
    return record.scaleStretch ? Scaling::kStretch : Scaling::kAsIs;
}

/// Places a picture already at its scaled size in the width x height frame.
int PlaceScaledPicture(TFullDib& frameBuffer, int width, int height, bool stretched)
{
    if (frameBuffer.Width == width && frameBuffer.Height == height)
        return kFrameOk;
    if (frameBuffer.Resize(frameBuffer.Width, frameBuffer.Height, width, height))
        return kFrameOk;
    return stretched ? kFrameStretch : kFrameFitFailed;
}

/// The size the output-size step would reduce the input's pictures to when nothing else
/// changes them first, so that the stream can deliver them at that size; false when they
/// are not reduced that way.
bool ReducedPictureSize(const MediaFileRecord& record, int width, int height, int displayAspect,
                        int& reducedWidth, int& reducedHeight)
{
    if (!record.isMediaFile || record.deinterlace || record.flipVertical
        || (record.cropWidth != 0 && record.cropHeight != 0))
        return false;
    const int pictureWidth = static_cast<int>(record.surfaceDesc.dwWidth);
    const int pictureHeight = static_cast<int>(record.surfaceDesc.dwHeight);
    const Scaling scaling = PlanScaling(record, pictureWidth, pictureHeight, width, height, displayAspect,
                                        reducedWidth, reducedHeight, true);
    return (scaling == Scaling::kStretch || scaling == Scaling::kFit) && reducedWidth <= pictureWidth
        && reducedHeight <= pictureHeight && (reducedWidth < pictureWidth || reducedHeight < pictureHeight);
}

} // namespace

bool CropInsidePicture(const MediaFileRecord& record, int pictureWidth, int pictureHeight, int& left, int& top,
                       int& cropWidth, int& cropHeight)
{
    if (record.cropWidth == 0 || record.cropHeight == 0)
        return false;
    // In 64 bits: a rectangle from a project may be anything an int32 holds.
    const int64_t x0 = std::clamp<int64_t>(record.cropLeft, 0, pictureWidth);
    const int64_t y0 = std::clamp<int64_t>(record.cropTop, 0, pictureHeight);
    const int64_t x1 = std::clamp<int64_t>(static_cast<int64_t>(record.cropLeft) + record.cropWidth, 0, pictureWidth);
    const int64_t y1 = std::clamp<int64_t>(static_cast<int64_t>(record.cropTop) + record.cropHeight, 0, pictureHeight);
    if (x1 <= x0 || y1 <= y0)
        return false;
    left = static_cast<int>(x0);
    top = static_cast<int>(y0);
    cropWidth = static_cast<int>(x1 - x0);
    cropHeight = static_cast<int>(y1 - y0);
    return true;
}

int ShapeFrame(TFullDib& frameBuffer, int index, int width, int height, int displayAspect)
{
    const MediaFileRecord& record = MediaFileTable[index];
    if (record.deinterlace)
        frameBuffer.Deinterlace();
    if (record.flipVertical && !frameBuffer.FlipVertical())
        return kFrameFlip;
    // A crop reaching past the picture keeps what lies on it: black borders around a
    // picture the crop was meant to cut down are never what was asked for.
    int left = 0;
    int top = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    if (CropInsidePicture(record, frameBuffer.Width, frameBuffer.Height, left, top, cropWidth, cropHeight)
        && (cropWidth != frameBuffer.Width || cropHeight != frameBuffer.Height)
        && !frameBuffer.Crop(left, top, cropWidth, cropHeight))
        return kFrameCrop;
    int scaledWidth = 0;
    int scaledHeight = 0;
    switch (PlanScaling(record, frameBuffer.Width, frameBuffer.Height, width, height, displayAspect, scaledWidth,
                        scaledHeight)) {
    case Scaling::kNone:
        return kFrameOk;
    case Scaling::kStretch:
        return frameBuffer.Resize(width, height, width, height) ? kFrameOk : kFrameStretch;
    case Scaling::kAsIs:
        return frameBuffer.Crop(0, 0, width, height) ? kFrameOk : kFrameUnscaledPlacement;
    case Scaling::kFit:
        break;
    }
    return frameBuffer.Resize(scaledWidth, scaledHeight, width, height) ? kFrameOk : kFrameFitFailed;
}

void FramePictureRectangle(int index, int width, int height, int displayAspect, int& x, int& y, int& pictureWidth,
                           int& pictureHeight)
{
    x = y = 0;
    pictureWidth = width;
    pictureHeight = height;
    const MediaFileRecord& record = MediaFileTable[index];
    if (!record.isMediaFile)
        return;
    int sourceWidth = static_cast<int>(record.surfaceDesc.dwWidth);
    int sourceHeight = static_cast<int>(record.surfaceDesc.dwHeight);
    int left = 0;
    int top = 0;
    // A crop leaves its own size to be shaped.
    CropInsidePicture(record, sourceWidth, sourceHeight, left, top, sourceWidth, sourceHeight);
    int scaledWidth = width;
    int scaledHeight = height;
    switch (PlanScaling(record, sourceWidth, sourceHeight, width, height, displayAspect, scaledWidth, scaledHeight,
                        true)) {
    case Scaling::kNone:
    case Scaling::kStretch:
        return;
    case Scaling::kAsIs:
        scaledWidth = std::min(sourceWidth, width);
        scaledHeight = std::min(sourceHeight, height);
        break;
    case Scaling::kFit:
        break;
    }
    // As the frame buffer centres a picture: the odd row and column go above and to the right.
    pictureWidth = scaledWidth;
    pictureHeight = scaledHeight;
    x = (width - scaledWidth) >> 1;
    y = height - scaledHeight - ((height - scaledHeight) >> 1);
}

namespace {

/// Points the cursor at the start of the current input's stream, with the size its pictures
/// are asked for: where they are only reduced to their place in the width x height frame,
/// the decoding thread reduces them.
void StartInputReads(VideoCursor& cursor, MediaReadState& reads, int width, int height, int displayAspect)
{
    cursor.input = currentInput;
    cursor.lastSourceRead = -1;
    reads.videoFramesRead = 0;
    int reducedWidth = 0;
    int reducedHeight = 0;
    if (!ReducedPictureSize(MediaFileTable[currentInput], width, height, displayAspect, reducedWidth,
                            reducedHeight))
        reducedWidth = reducedHeight = 0;
    cursor.reducedWidth = reads.pictureWidth = reducedWidth;
    cursor.reducedHeight = reads.pictureHeight = reducedHeight;
}

/// Names the input and the time of the picture in it, says what could not be done to it
/// ("read", "cropped") and why.
std::string PictureFailure(int index, int32_t frame, const std::string& what, const std::string& cause)
{
    const MediaFileRecord& record = MediaFileTable[index];
    std::string text = ShortenedPath(record.inputPath) + ": picture " + std::to_string(frame);
    if (record.timePerFrame > 0)
        text += " (at " + FormatFileTime(static_cast<int64_t>(frame) * record.timePerFrame) + ")";
    return WithCause(text + " could not be " + what + ".", cause);
}

std::string PictureReadFailure(int index, int32_t frame)
{
    return PictureFailure(index, frame, "read", DescribeFailure(InputFailure(index)));
}

/// What a step after the read could not do to a picture, by the step's VideoFrameResult.
std::string FailedStep(int result, int width, int height)
{
    const std::string frame = std::to_string(width) + " x " + std::to_string(height);
    switch (result) {
    case kFrameSurfaceLock:
    case kFrameSurfaceUnlock:
        return "taken from the decoder";
    case kFrameCapture:
        return "copied into the frame";
    case kFrameFlip:
        return "turned upside down";
    case kFrameCrop:
        return "cropped";
    case kFrameStretch:
        return "stretched to " + frame;
    case kFrameUnscaledPlacement:
        return "placed in the " + frame + " frame";
    default:
        return "fitted into the " + frame + " frame";
    }
}

/// Names the input whose pictures stopped early, where they stopped and the length the job
/// was planned from, with the last failure its stream met.
std::string EndedEarlyFailure(int index)
{
    const MediaFileRecord& record = MediaFileTable[index];
    const std::string cause = DescribeFailure(InputFailure(index));
    return FormatMessage(kInputEndedEarlyFormat, ShortenedPath(record.inputPath).c_str(),
                         FormatFileTime(std::max<int64_t>(VideoEndOf(index), 0)).c_str(),
                         FormatFileTime(record.duration).c_str(), cause.empty() ? "" : (" (" + cause + ")").c_str());
}

/// Reads the input's stream forward until its surface holds the addressed source frame,
/// then captures it. Reads advance one source frame each: the choice of source frame
/// already did the frame-rate conversion. A stream is read from its start for each new
/// input and whenever the frame lies behind the one shown.
int CaptureVideoFrame(VideoCursor& cursor, MediaReadState& reads, TFullDib& frameBuffer, int width, int height,
                      int displayAspect, std::string* failure)
{
    if (cursor.input != currentInput || sourceFrame < cursor.lastSourceRead)
        StartInputReads(cursor, reads, width, height, displayAspect);
    reads.rateStep = 0.0;
    reads.rateAccumulator = 0.0;
    while (cursor.lastSourceRead < sourceFrame) {
        const int read = ReadVideoFrame(currentInput, reads);
        if (read != kVideoReadOk) {
            // The stream starts afresh at the next request.
            cursor.input = -1;
            // A read the user stopped needs no word of its own.
            if (read == kVideoReadEndedEarly)
                *failure = EndedEarlyFailure(currentInput);
            else if (read != kVideoReadStopped)
                *failure = PictureReadFailure(currentInput, sourceFrame);
            return kFrameRead;
        }
        ++cursor.lastSourceRead;
    }
    MediaFileRecord& record = MediaFileTable[currentInput];
    if (!record.videoSurface)
        return kFrameSurfaceLock;
    SurfaceDesc surface;
    if (!MediaSucceeded(record.videoSurface->Lock(&surface)))
        return kFrameSurfaceLock;
    // The surface lends the decoded rows, laid out as the frame buffer's: no copy.
    bool captured = frameBuffer.ShowSurface(surface);
    if (!MediaSucceeded(record.videoSurface->Unlock()))
        return kFrameSurfaceUnlock;
    return captured ? kFrameOk : kFrameCapture;
}

/// The timeline frame output frame frameNumber of the job shows.
int32_t TimelineFrameOf(const JobPlan& plan, VideoCursor& cursor, unsigned frameNumber)
{
    if (plan.segments.empty())
        return static_cast<int32_t>(frameNumber);
    const JobSegment& segment = plan.segments[SegmentOfFrame(plan, frameNumber, cursor.segmentHint)];
    return segment.timelineStart + SegmentTimelineOffset(segment, frameNumber, plan.outputFrameRate);
}

} // namespace

void PrepareVideoSupply(const JobPlan& plan, VideoCursor& cursor, MediaReadState& reads, int width, int height,
                        unsigned firstFrameNumber)
{
    // The addressing is the first request's to do: what it sets is put back.
    const int32_t savedFrame = currentFrame;
    const int32_t savedSource = sourceFrame;
    reads.unpreparedInput = -1;
    currentFrame = TimelineFrameOf(plan, cursor, firstFrameNumber);
    // Only where addressing the frame opens and closes nothing.
    if (FrameInCurrentInput() && AddressFrame() && MediaFileTable[currentInput].isMediaFile) {
        StartInputReads(cursor, reads, width, height, plan.displayAspect);
        PrepareVideoRead(currentInput, reads);
    }
    currentFrame = savedFrame;
    sourceFrame = savedSource;
}

int LoadListImage(TFullDib& frameBuffer, int index, int32_t frame, std::string* failure)
{
    const MediaFileRecord& record = MediaFileTable[index];
    ListEntry entry;
    ListRead found = ListRead::kEnd;
    if (!FindListEntry(record, frame, entry, found)) {
        if (failure)
            *failure = ShortenedPath(record.inputPath) + ": the list could not be read again from its start.";
        return kFrameListRewind;
    }
    if (found != ListRead::kName) {
        if (failure)
            *failure = ListReadFailure(record, found, entry, frame);
        return found == ListRead::kEnd ? kFrameListTooShort : kFrameImageLoad;
    }
    if (!frameBuffer.Load(entry.path.c_str())) {
        if (failure) {
            // The system's word for a file that cannot be opened; the reader's for one it
            // cannot read.
            errno = 0;
            FILE* file = std::fopen(entry.path.c_str(), "rb");
            const std::string cause = file ? std::string(frameBuffer.ErrorText) : std::strerror(errno);
            if (file)
                std::fclose(file);
            *failure = ListLineMessage(record, entry.line, entry.name + ": " + cause);
        }
        return kFrameImageLoad;
    }
    if (frameBuffer.BitsPerPixel != 32 && !frameBuffer.ConvertDepth(32)) {
        if (failure)
            *failure = ListLineMessage(record, entry.line, entry.name + ": " + frameBuffer.ErrorText);
        return kFrameDepthConversion;
    }
    return kFrameOk;
}

int SupplyVideoFrame(const JobPlan& plan, VideoCursor& cursor, MediaReadState& reads, TFullDib& frameBuffer,
                     int width, int height, unsigned frameNumber, int* stride, uint8_t** pixels)
{
    // The frame handed over last may lie in a stream's memory that the reads below recycle.
    frameBuffer.ReturnSurface();
    PumpMessages();
    currentFrame = TimelineFrameOf(plan, cursor, frameNumber);
    if (!AddressFrame())
        return kFrameAddressing;
    *stride = width * 4;
    const MediaFileRecord& record = MediaFileTable[currentInput];
    std::string failure;
    int result = record.isMediaFile
        ? CaptureVideoFrame(cursor, reads, frameBuffer, width, height, plan.displayAspect, &failure)
        : LoadListImage(frameBuffer, currentInput, sourceFrame, &failure);
    if (result != kFrameOk && failure.empty() && result != kFrameRead)
        failure = PictureFailure(currentInput, sourceFrame, FailedStep(result, width, height), "");
    if (result == kFrameOk) {
        const bool reduced = record.isMediaFile && cursor.reducedWidth > 0
            && frameBuffer.Width == cursor.reducedWidth && frameBuffer.Height == cursor.reducedHeight;
        // A failed step below leaves its reason here; an earlier image's must not stand in for it.
        frameBuffer.ErrorText[0] = '\0';
        result = reduced ? PlaceScaledPicture(frameBuffer, width, height, record.scaleStretch != 0)
                         : ShapeFrame(frameBuffer, currentInput, width, height, plan.displayAspect);
        // The steps also give up when the program stops the job, which the encoder reports.
        if (result != kFrameOk && !stopFlag)
            failure = PictureFailure(currentInput, sourceFrame, FailedStep(result, width, height),
                                     frameBuffer.ErrorText);
    }
    if (result != kFrameOk) {
        // The module only knows the frame failed; which picture, and why, is said here, so
        // that the module need not say more than the code (it does not).
        if (!failure.empty())
            ShowMessage(failure.c_str(), record.isMediaFile ? "Error" : kImageListCaption);
        // A read cut short by a cancel request fails: the request reaches the encoder first,
        // so that it reports a cancelled job rather than a failed one.
        PumpMessages();
        return result;
    }
    *pixels = frameBuffer.Bits;
    return kFrameOk;
}
