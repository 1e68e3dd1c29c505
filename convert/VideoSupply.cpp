#include "convert/VideoSupply.h"

#include "app/UserPrompt.h"
#include "convert/EncodeJob.h"
#include "convert/JobPlan.h"
#include "convert/Timeline.h"
#include "imaging/TFullDib.h"
#include "media/MediaFileTable.h"
#include "media/StreamSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

void ResetVideoCursor(VideoCursor& cursor)
{
    cursor = VideoCursor{};
}

void FitSize(int width, int height, int frameWidth, int frameHeight, int& fittedWidth, int& fittedHeight)
{
    double sx = static_cast<double>(frameWidth) / width;
    double sy = static_cast<double>(frameHeight) / height;
    double s = sx < sy ? sx : sy;
    fittedWidth = static_cast<int>(std::ceil(width * s));
    fittedHeight = static_cast<int>(std::ceil(height * s));
    if (fittedWidth > frameWidth)
        fittedWidth = frameWidth;
    if (fittedHeight > frameHeight)
        fittedHeight = frameHeight;
}

void FitDisplayedSize(int width, int height, int pixelAspectNum, int pixelAspectDen, int frameWidth,
                      int frameHeight, int& fittedWidth, int& fittedHeight)
{
    // Every output is shown at 4:3, so one output pixel is 4 * frameHeight wide for every
    // 3 * frameWidth high. In output pixels the picture is as wide as
    // width * pixelAspectNum * 3 * frameWidth for every height * pixelAspectDen * 4 * frameHeight
    // of its height. Exact integers, so that a picture of the frame's own shape fills it.
    using Wide = __int128;
    const Wide across = static_cast<Wide>(width) * pixelAspectNum * 3 * frameWidth;
    const Wide down = static_cast<Wide>(height) * pixelAspectDen * 4 * frameHeight;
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

/// The shape of one pixel of the record's pictures as its stream reports it; false for
/// square pixels, image lists and inputs whose stream is not open.
bool NonSquarePixels(const MediaFileRecord& record, int& numerator, int& denominator)
{
    numerator = 1;
    denominator = 1;
    if (!record.isMediaFile || !record.multiMediaStream)
        return false;
    int num = 0;
    int den = 0;
    if (record.multiMediaStream->GetPixelAspect(&num, &den) != S_OK || num <= 0 || den <= 0 || num == den)
        return false;
    const int common = std::gcd(num, den);
    numerator = num / common;
    denominator = den / common;
    return true;
}

} // namespace

int ShapeFrame(TFullDib& frameBuffer, int index, int width, int height)
{
    const MediaFileRecord& record = MediaFileTable[index];
    if (record.deinterlace)
        frameBuffer.Deinterlace();
    if (record.flipVertical && !frameBuffer.FlipVertical())
        return kFrameFlip;
    if (record.cropWidth != 0 && record.cropHeight != 0
        && !frameBuffer.Crop(record.cropLeft, record.cropTop, record.cropWidth, record.cropHeight))
        return kFrameCrop;
    int fittedWidth = 0;
    int fittedHeight = 0;
    int aspectNum = 1;
    int aspectDen = 1;
    if (!record.scaleStretch && !record.scaleAsIs && NonSquarePixels(record, aspectNum, aspectDen)) {
        // Pixels that are not square: the picture keeps the shape it is shown with.
        FitDisplayedSize(frameBuffer.Width, frameBuffer.Height, aspectNum, aspectDen, width, height, fittedWidth,
                         fittedHeight);
        if (fittedWidth == frameBuffer.Width && fittedHeight == frameBuffer.Height && fittedWidth == width
            && fittedHeight == height)
            return kFrameOk;
        return frameBuffer.Resize(fittedWidth, fittedHeight, width, height) ? kFrameOk : kFrameFitFailed;
    }
    if (frameBuffer.Width == width && frameBuffer.Height == height)
        return kFrameOk;
    if (record.scaleStretch)
        return frameBuffer.Resize(width, height, width, height) ? kFrameOk : kFrameStretch;
    if (record.scaleAsIs)
        return frameBuffer.Crop(0, 0, width, height) ? kFrameOk : kFrameUnscaledPlacement;
    FitSize(frameBuffer.Width, frameBuffer.Height, width, height, fittedWidth, fittedHeight);
    return frameBuffer.Resize(fittedWidth, fittedHeight, width, height) ? kFrameOk : kFrameFitFailed;
}

namespace {

/// Reads the input's stream forward until its surface holds the addressed source frame,
/// then captures it. Reads advance one source frame each: the choice of source frame
/// already did the frame-rate conversion.
int CaptureVideoFrame(VideoCursor& cursor, MediaReadState& reads, TFullDib& frameBuffer)
{
    if (cursor.input != currentInput || sourceFrame < cursor.lastSourceRead) {
        cursor.input = currentInput;
        cursor.lastSourceRead = -1;
        reads.videoFramesRead = 0;
    }
    reads.rateStep = 0.0;
    reads.rateAccumulator = 0.0;
    while (cursor.lastSourceRead < sourceFrame) {
        if (ReadVideoFrame(currentInput, reads) != kVideoReadOk) {
            // The stream starts afresh at the next request.
            cursor.input = -1;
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
    bool captured = frameBuffer.CaptureSurface(surface);
    if (!MediaSucceeded(record.videoSurface->Unlock()))
        return kFrameSurfaceUnlock;
    return captured ? kFrameOk : kFrameCapture;
}

} // namespace

int LoadListImage(TFullDib& frameBuffer, int index, int32_t lineNumber)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (!record.listFile || std::fseek(record.listFile, 0, SEEK_SET) != 0)
        return kFrameListRewind;
    char line[kMaxPathSize];
    for (int32_t i = 0; i <= lineNumber; ++i) {
        if (!std::fgets(line, sizeof line, record.listFile))
            return kFrameListTooShort;
    }
    line[std::strcspn(line, "\n")] = '\0';
    // Lists written on other systems end their lines with CR LF.
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\r')
        line[length - 1] = '\0';
    std::string path = std::strchr(line, '/') ? std::string(line) : std::string(record.listFolder) + line;
    if (!frameBuffer.Load(path.c_str()))
        return kFrameImageLoad;
    if (frameBuffer.BitsPerPixel != 32 && !frameBuffer.ConvertDepth(32))
        return kFrameDepthConversion;
    return kFrameOk;
}

int SupplyVideoFrame(const JobPlan& plan, VideoCursor& cursor, MediaReadState& reads, TFullDib& frameBuffer,
                     int width, int height, unsigned frameNumber, int* stride, uint8_t** pixels)
{
    PumpMessages();
    if (plan.segments.empty()) {
        currentFrame = static_cast<int32_t>(frameNumber);
    } else {
        const JobSegment& segment = plan.segments[SegmentOfFrame(plan, frameNumber, cursor.segmentHint)];
        currentFrame = segment.timelineStart + SegmentTimelineOffset(segment, frameNumber, plan.outputFrameRate);
    }
    if (!AddressFrame())
        return kFrameAddressing;
    *stride = width * 4;
    int result = MediaFileTable[currentInput].isMediaFile ? CaptureVideoFrame(cursor, reads, frameBuffer)
                                                          : LoadListImage(frameBuffer, currentInput, sourceFrame);
    if (result != kFrameOk)
        return result;
    result = ShapeFrame(frameBuffer, currentInput, width, height);
    if (result != kFrameOk)
        return result;
    *pixels = frameBuffer.Bits;
    return kFrameOk;
}
