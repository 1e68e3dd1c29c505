// The table of opened inputs: 256 records, process-wide, in timeline order,
// and the globals that index it. Records are plain data so that removal can
// move them as whole copies; the stream objects they point to are owned by the
// record and given up only by CloseMediaInput and ReleaseStreams.
#pragma once

#include "platform/MediaStream.h"
#include "platform/Surface.h"

#include <cstdint>
#include <cstdio>

/// Records in the table.
inline constexpr int kMaxInputs = 256;
/// Size of the path buffers, terminator included.
inline constexpr int kMaxPathSize = 260;
/// Bytes of one record's image in a project file.
inline constexpr int kRecordImageSize = 1104;

inline constexpr const char* kMaxInputsMessage = "The maximum number (%d) of files has been opened.";

struct MediaFileRecord {
    /// Path of the input, exactly as passed to the open operation.
    char inputPath[kMaxPathSize];
    /// The input's own output MPEG file (batch mode).
    char outputPath[kMaxPathSize];
    /// Image list only: folder of the list file with its trailing '/', or empty.
    char listFolder[kMaxPathSize];

    // Stream objects of a video input; null when it is not open. The layer
    // needs fewer objects than the system interfaces this table was laid out
    // for, so the image keeps the other handle slots as zero.
    /// The opened file with its primary streams.
    MediaStream* multiMediaStream;
    /// Sample that decodes into videoSurface.
    VideoSample* videoSample;
    /// 32-bit picture the video is decoded into.
    VideoSurface* videoSurface;
    /// Sample that decodes into audioData.
    AudioSample* audioSample;
    /// Wraps audioBuffer and reports the bytes of the last block.
    AudioData* audioData;

    /// Size of the video (dwWidth, dwHeight); image lists store the first image's size.
    SurfaceDesc surfaceDesc;
    /// PCM layout of the primary audio.
    WaveFormat audioFormat;
    /// Image list only: the list file opened in text mode, or null.
    FILE* listFile;

    /// The input's audio is usable.
    bool hasAudio;
    /// True for a video file, false for an image list.
    bool isMediaFile;
    /// Each frame is deinterlaced.
    bool deinterlace;
    /// Each frame is turned upside down.
    bool flipVertical;
    /// Scaling: the frame is cut at its top left to the target size.
    bool scaleAsIs;
    /// Scaling: the frame is fitted into the target size with borders.
    bool scaleKeepAspect;
    /// Scaling: the frame is resized to the target size.
    bool scaleStretch;

    /// Crop rectangle in source pixels; applies when width and height are both non-zero.
    int32_t cropLeft;
    int32_t cropTop;
    int32_t cropWidth;
    int32_t cropHeight;
    /// First selected source frame.
    int32_t selStartFrame;
    /// Last selected source frame (inclusive).
    int32_t selEndFrame;
    /// First source frame; always 0.
    int32_t firstFrame;
    /// Last source frame (inclusive).
    int32_t lastFrame;
    /// Times each selected frame is put on the output timeline; 1 means once.
    int32_t frameRepeat;
    /// First selected audio sample.
    int32_t selStartSample;
    /// Source frame shown in the source preview.
    int32_t previewFrame;
    /// Number of source frames (lastFrame + 1).
    int32_t frameCount;
    /// Frames this input contributes: (selEndFrame - selStartFrame + 1) * frameRepeat.
    int32_t outputFrameCount;
    /// Bit depth of the source frames: 32 for video files, the first image's depth for lists.
    int32_t bitsPerPixel;
    /// Audio sample frames of the input.
    int32_t sampleCount;
    /// Audio sample frames read per video frame.
    int32_t samplesPerFrame;
    /// Selected audio sample frames.
    int32_t selSampleCount;
    /// Bytes of one audio sample frame, all channels.
    int32_t bytesPerSample;
    /// Bytes of audioBuffer (samplesPerFrame * bytesPerSample).
    int32_t audioBufferSize;
    /// Output frame size of this input's own job (batch mode).
    int32_t targetWidth;
    int32_t targetHeight;
    /// Source frames per second; 1.0 for image lists.
    double frameRate;
    /// Block of audioBufferSize bytes the audio is read into; owned by the record.
    uint8_t* audioBuffer;
    /// Duration of one frame in 100-nanosecond units.
    int64_t timePerFrame;
    /// Length of the input in 100-nanosecond units.
    int64_t duration;
    /// Duration of one audio sample in 100-nanosecond units.
    double sampleTime;
    /// Batch mode: the input's audio rate, with 22050 doubled to 44100.
    int32_t batchAudioRate;
    /// Batch mode: bytes of secondaryBuffer.
    int32_t secondaryBufferSize;
    /// Batch mode: the input's secondary audio buffer; owned by the record.
    uint8_t* secondaryBuffer;

    /// Picture width (surfaceDesc.dwWidth).
    int32_t width() const { return static_cast<int32_t>(surfaceDesc.dwWidth); }
    /// Picture height (surfaceDesc.dwHeight).
    int32_t height() const { return static_cast<int32_t>(surfaceDesc.dwHeight); }
};

/// The opened inputs; records 0 to inputCount - 1 are in use.
extern MediaFileRecord MediaFileTable[kMaxInputs];

/// Records in use, 0 to 256.
extern int32_t inputCount;
/// Input selected in the dialog; -1 when the table is empty.
extern int32_t selectedInput;
/// Input whose frames are being supplied; -1 when the table is empty.
extern int32_t currentInput;
/// Joined mode: output frame size.
extern int32_t outputWidth;
extern int32_t outputHeight;
/// Joined mode: audio rate of the first input opened with audio (22050 doubled); 0 while none.
extern int32_t joinedAudioRate;
/// Joined mode: bytes of the secondary audio buffer.
extern int32_t joinedSecondarySize;
/// Joined mode: the secondary audio buffer; null until the first input with audio is opened.
extern uint8_t* joinedSecondaryBuffer;
/// Set by the frame reader after it gave up waiting; cleared by every OpenMediaFile.
extern bool readAborted;
/// Inputs in use with hasAudio set. The main dialog reads it; it lives here because only
/// the open and remove operations of the table change it.
extern int32_t audioInputCount;
/// Timeline frame last addressed. It belongs to the timeline (convert/Timeline.h), but
/// removing an input moves it, so it is kept with the table.
extern int32_t currentFrame;

/// Samples of a silent track of frames frames at perFrame samples each, held at the largest
/// count an int32 field takes: such a track only pads, and a job that long is refused.
inline int32_t SilentSampleCount(int64_t frames, int64_t perFrame)
{
    const int64_t samples = frames * perFrame;
    return static_cast<int32_t>(samples < 0 ? 0 : samples > INT32_MAX ? INT32_MAX : samples);
}

/// A timeline position as currentFrame holds it: past 32 bits it stays at the largest one
/// (a timeline that long cannot become a job, which refuses it).
inline int32_t FramePosition(int64_t frame)
{
    return static_cast<int32_t>(frame < INT32_MIN ? INT32_MIN : frame > INT32_MAX ? INT32_MAX : frame);
}
/// The first timeline frame of input index in joined mode: the output frames of the inputs
/// before it, summed in 64 bits.
int64_t FirstTimelineFrameOf(int index);

/// Zeroes the whole table and its globals (the state at dialog set-up).
void ClearMediaFileTable();

/// Writes the project-file image of a record: little-endian, handle fields 0.
void WriteRecordImage(const MediaFileRecord& record, uint8_t image[kRecordImageSize]);
/// Reads a project-file image into a record; handles and owned buffers come back null.
/// False when its input path has no terminator (a foreign or damaged file): the record
/// then holds the path cut at its last byte, which names another file, and must not be used.
bool ReadRecordImage(const uint8_t image[kRecordImageSize], MediaFileRecord& record);
