#include "convert/VideoSupply.h"

#include "app/UserPrompt.h"
#include "convert/EncodeJob.h"
#include "convert/JobPlan.h"
#include "convert/Timeline.h"
#include "imaging/TFullDib.h"
#include "media/MediaFileTable.h"
#include "media/StreamSession.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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
    if (frameBuffer.Width == width && frameBuffer.Height == height)
        return kFrameOk;
    if (record.scaleStretch)
        return frameBuffer.Resize(width, height, width, height) ? kFrameOk : kFrameStretch;
    if (record.scaleAsIs)
        return frameBuffer.Crop(0, 0, width, height) ? kFrameOk : kFrameUnscaledPlacement;
    int fittedWidth = 0;
    int fittedHeight = 0;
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
