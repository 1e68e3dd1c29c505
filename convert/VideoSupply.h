// The video side of a job: which source frame each output frame shows, and
// how far the current input's stream has been read.
#pragma once

#include "convert/EncodeJob.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TFullDib;
struct MediaReadState;
struct JobPlan;
struct MediaFileRecord;

/// The pictures of an input stopped before its end as it was known when the job was planned:
/// the input (%s), where they stopped, the length expected, and in brackets the library's
/// word on the last read when it had one.
inline constexpr const char* kInputEndedEarlyFormat = "%s ended at %s of the %s expected%s; the output was not written.";

/// Where the video of the running job stands.
struct VideoCursor {
    /// Segment of the last frame asked for; the search for the next starts there.
    std::size_t segmentHint = 0;
    /// Input whose stream the reads below belong to; -1 before the first frame.
    int32_t input = -1;
    /// Source frame the input's surface holds; -1 before its first read.
    int32_t lastSourceRead = -1;
    /// The size the input's stream was asked to reduce its pictures to, so that they only
    /// need placing in the frame; 0 x 0 when it delivers them as decoded.
    int32_t reducedWidth = 0;
    int32_t reducedHeight = 0;
    /// The module takes frames as decoded planes (EncoderYuvFrames): the pictures of an input
    /// that need no reshaping are asked for as planes.
    bool planesWanted = false;
    /// The current input's pictures are the job's frames as they come: they may be handed
    /// over as planes.
    bool planes = false;
};

/// Forgets the video of the previous job.
void ResetVideoCursor(VideoCursor& cursor);

/// Brings output frame frameNumber of plan into frameBuffer at width x height and
/// returns a VideoFrameResult; stride is written once the frame is addressed. The pixels
/// may be a stream's own memory, lent until the next call (or frameBuffer.ReturnSurface()).
/// With picture, a frame that came as decoded planes (see VideoCursor::planes) is handed over
/// there instead (picture->planes[0] then not null, *pixels untouched); picture->planes[0] is
/// null for a frame given as pixels.
int SupplyVideoFrame(const JobPlan& plan, VideoCursor& cursor, MediaReadState& reads, TFullDib& frameBuffer,
                     int width, int height, unsigned frameNumber, int* stride, uint8_t** pixels,
                     YuvPicture* picture = nullptr);

/// Builds the video stream objects of the input that holds the job's first frame, so that
/// the first frame request finds them; they start decoding ahead once the job's sound has
/// been read (StartPreparedVideo), or at that request. Only where that frame lies in the
/// current input.
void PrepareVideoSupply(const JobPlan& plan, VideoCursor& cursor, MediaReadState& reads, int width, int height,
                        unsigned firstFrameNumber);

/// Loads the image of frame frame (from 0; blank lines name none) of image list index into
/// frameBuffer at 32 bits per pixel; a VideoFrameResult. On failure, when failure is given,
/// it receives the one-line message naming the list, the line and the image.
int LoadListImage(TFullDib& frameBuffer, int index, int32_t frame, std::string* failure = nullptr);
/// The crop of record cut to a pictureWidth x pictureHeight picture; false when no crop
/// applies (width or height 0, or no part of it on the picture).
bool CropInsidePicture(const MediaFileRecord& record, int pictureWidth, int pictureHeight, int& left, int& top,
                       int& cropWidth, int& cropHeight);
/// The pictures settings of record index and the output size, applied to frameBuffer
/// in the order deinterlace, flip, crop, then stretch, unscaled placement or fit; the fit
/// keeps the picture's shape in an output shown at displayAspect (kDisplayAspect4x3 or
/// kDisplayAspect16x9).
int ShapeFrame(TFullDib& frameBuffer, int index, int width, int height, int displayAspect = kDisplayAspect4x3);
/// The fitted size of a width x height picture whose pixels are pixelAspectNum wide for every
/// pixelAspectDen high, inside a frameWidth x frameHeight output shown displayNum wide for
/// every displayDen high (4:3 or 16:9): the largest size, sides rounded up, at which the
/// picture is shown with its own shape.
void FitDisplayedSize(int width, int height, int pixelAspectNum, int pixelAspectDen, int frameWidth,
                      int frameHeight, int& fittedWidth, int& fittedHeight, int displayNum = 4, int displayDen = 3);
/// Where the picture of video input index lies in a width x height output frame once it is
/// shaped (crop, then stretch, unscaled placement or fit): x and y from the top left, and its
/// size. The whole frame when the input is not a video file.
void FramePictureRectangle(int index, int width, int height, int displayAspect, int& x, int& y, int& pictureWidth,
                           int& pictureHeight);
