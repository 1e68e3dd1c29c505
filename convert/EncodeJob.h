// The contract between the program and the encoder module rendrel.so: the job
// record, the two callbacks the module calls back into, their result codes and
// the entry points the program looks up by name (five, and five it may do without). Nothing here depends on
// the rest of the program, so the module can include it on its own.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

/// Asks for output frame frameNumber. On 0, *pixels addresses frameHeight rows of
/// frameWidth 32-bit pixels (blue, green, red, unused), bottom row first, with
/// *stride = frameWidth * 4, valid until the next call.
typedef int (*VideoFrameCallbackFn)(unsigned frameNumber, int* stride, uint8_t** pixels);
/// Asks for the next audio block. On 0, *buffer holds *sampleCount 16-bit signed
/// stereo pairs (left first) at 44100 Hz, *byteCount = *sampleCount * 4.
typedef int (*AudioSampleCallbackFn)(int ignored, int* sampleCount, int* byteCount, int16_t** buffer);

/// One encode: what to request, where to write it and in which format.
/// Little-endian; pointers at their natural width. On 64-bit Linux the layout is:
///   0 videoEnabled, 4 frameWidth, 8 frameHeight, 12 firstFrameNumber,
///   16 lastFrameNumber, 20 firstSampleNumber, 24 lastSampleNumber,
///   28 audioEnabled, 32 sampleRate, 36 stereo, 40 bitsPerSample,
///   48 outputFileName, 56 videoCallback, 64 audioCallback, 72 isPal,
///   76 outputType, 80 splitSizeMB, 84 displayAspect, 88 videoBitRate,
///   92 audioBitRate; 96 bytes in all.
/// displayAspect came in what was the record's tail padding, so a program that
/// predates it leaves it 0. The two rates grew the record past the 88 bytes an older
/// program passes: the module takes them only after EncoderRates told it the next
/// record is one that holds them, and never reads past 88 bytes otherwise.
struct EncodeJob {
    uint8_t videoEnabled;             ///< 1 when the job has video.
    int32_t frameWidth;               ///< Width of every output frame in pixels.
    int32_t frameHeight;              ///< Height of every output frame in pixels.
    int32_t firstFrameNumber;         ///< First frame to request; always 0.
    int32_t lastFrameNumber;          ///< Last frame to request.
    int32_t firstSampleNumber;        ///< First audio sample pair; always 0.
    int32_t lastSampleNumber;         ///< Last audio sample pair, at 44100 Hz.
    uint8_t audioEnabled;             ///< 1 when the job has audio.
    int32_t sampleRate;               ///< 44100.
    uint8_t stereo;                   ///< 1: two channels.
    int32_t bitsPerSample;            ///< 16.
    const char* outputFileName;       ///< Output path; stays in place until StartEncoder returns.
    VideoFrameCallbackFn videoCallback;
    AudioSampleCallbackFn audioCallback;
    uint8_t isPal;                    ///< 1 PAL, 0 NTSC.
    int32_t outputType;               ///< 1 VCD, 3 SVCD, 4 DVD.
    int32_t splitSizeMB;              ///< Size of each piece in MiB; 0 = one file.
    /// Shape the pictures are shown with, as the MPEG-2 sequence header codes it:
    /// kDisplayAspect4x3 or kDisplayAspect16x9; 0 (a program that predates the field)
    /// is 4:3. VCD is always 4:3.
    int32_t displayAspect;
    /// Average video rate in kbit/s; 0 = the type's own. The peak is the type's own peak, or
    /// the average when that is higher. VCD is coded at its one constant rate: 0 only.
    int32_t videoBitRate;
    /// Audio rate in kbit/s; 0 = the type's own. VCD: 0 only.
    int32_t audioBitRate;
};

typedef int (*EncoderInitFn)(void);
typedef int (*EncoderOptionFn)(void* frameWindow);
typedef int (*StartEncoderFn)(EncodeJob* job);
typedef int (*EncoderShowFn)(void);
typedef int (*EndEncoderFn)(void);
/// Optional: frames of the next job where a disc chapter starts (ascending, past frame 0).
/// Each becomes an I-picture that opens a navigation unit of its own and shows nothing
/// before it from its GOP, so a chapter there starts at that very frame. 0, or 1 when
/// frames is null with a count, or count is negative. Applies to the next StartEncoder only.
typedef int (*EncoderChaptersFn)(const int32_t* frames, int count);
/// Optional: the next StartEncoder's record holds videoBitRate and audioBitRate, to code
/// at when not 0 (videoKbps and audioKbps are the values the record will carry, so that
/// a module can tell a record that disagrees). Without this call the module reads only
/// the first 88 bytes and codes at the type's own rates. 0, or 1 when a rate is negative.
/// Applies to the next StartEncoder only.
typedef int (*EncoderRatesFn)(int videoKbps, int audioKbps);
/// Optional: the files the last job put in place, once StartEncoder has returned
/// kEncoderCompleted: 1 for a job without splitSizeMB (outputFileName itself), else the
/// pieces name_1.ext ... name_N.ext of outputFileName; 0 after any other result.
typedef int (*EncoderFilesWrittenFn)(void);
/// Optional: the next StartEncoder is pass 1 or 2 of a job coded in two passes. Pass 1
/// asks for every frame (and no audio), writes no file, keeps the video statistics in the
/// module and returns kEncoderCompleted with EncoderFilesWritten 0; the pass 2 after it
/// asks for the same frames and the audio and writes the output as a one-pass job does,
/// its rate control spending the bits as the statistics tell. The same record, chapters
/// and rates go to both. A pass 2 whose job has not the frame count of the pass 1 just
/// completed is kEncoderBadJob. 0, or 1 for a pass other than 1 and 2. Applies to the
/// next StartEncoder only.
typedef int (*EncoderPassFn)(int pass);

} // extern "C"

static_assert(offsetof(EncodeJob, frameWidth) == 4);
static_assert(offsetof(EncodeJob, audioEnabled) == 28);
static_assert(offsetof(EncodeJob, bitsPerSample) == 40);
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, outputFileName) == 48);
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, isPal) == 72);
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, splitSizeMB) == 80);
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, displayAspect) == 84);
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, videoBitRate) == 88);
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, audioBitRate) == 92);
static_assert(sizeof(void*) != 8 || sizeof(EncodeJob) == 96);
/// Bytes of the record a program that predates the rates passes.
inline constexpr std::size_t kEncodeJobBytesWithoutRates = 88;
static_assert(sizeof(void*) != 8 || offsetof(EncodeJob, videoBitRate) == kEncodeJobBytesWithoutRates);

/// Output types.
inline constexpr int kOutputVcd = 1;
inline constexpr int kOutputSvcd = 3;
inline constexpr int kOutputDvd = 4;

/// Display aspects of displayAspect: the codes of aspect_ratio_information.
inline constexpr int kDisplayAspect4x3 = 2;
inline constexpr int kDisplayAspect16x9 = 3;

/// True when the job's pictures are shown at 16:9: a DVD or SVCD job asking for it.
inline bool JobIsWidescreen(const EncodeJob& job)
{
    return job.displayAspect == kDisplayAspect16x9 && job.outputType != kOutputVcd;
}

/// StartEncoder's result for a job that ran to its end.
inline constexpr int kEncoderCompleted = 31;

/// StartEncoder's other results. A job that does not return kEncoderCompleted
/// leaves every existing output file as it was and no partial file behind.
/// The job record is unusable: unknown output type, frame size not positive,
/// no frames, missing output name or callback, audio not 44100 Hz 16-bit stereo,
/// a display aspect other than 0, 4:3 and 16:9, or rates the type cannot be coded at.
inline constexpr int kEncoderBadJob = 32;
/// StartEncoder was called while a job was still running (the callbacks pump
/// window messages, so a second Convert can arrive in the middle of a job).
inline constexpr int kEncoderBusy = 33;
/// The user pressed Cancel in the progress window, or EndEncoder ran mid-job.
inline constexpr int kEncoderCancelled = 34;
/// The video callback returned a non-zero code or no usable picture.
inline constexpr int kEncoderVideoFailed = 35;
/// The audio callback returned a non-zero code (17 included) or an unusable block.
inline constexpr int kEncoderAudioFailed = 36;
/// A codec or the multiplexer could not be set up or failed while coding.
inline constexpr int kEncoderCodecFailed = 37;
/// An output or temporary file could not be created, written or renamed.
inline constexpr int kEncoderWriteFailed = 38;

/// VideoFrameCallback results.
enum VideoFrameResult : int {
    kFrameOk = 0,
    kFrameAddressing = 1,
    kFrameRead = 2,
    kFrameSurfaceLock = 4,
    kFrameSurfaceUnlock = 5,
    kFrameCapture = 6,
    kFrameListRewind = 7,
    kFrameListTooShort = 8,
    kFrameImageLoad = 9,
    kFrameDepthConversion = 10,
    kFrameFlip = 11,
    kFrameCrop = 12,
    kFrameStretch = 13,
    kFrameUnscaledPlacement = 14,
    kFrameFitFailed = 15,
};

/// AudioSampleCallback results.
inline constexpr int kAudioOk = 0;
inline constexpr int kAudioNoBlock = 17;

/// Name of the module file, looked up beside the program.
inline constexpr const char* kEncoderModuleName = "rendrel.so";

extern "C" {

/// One subpicture of a stream: shown from job frame firstFrame up to, not including,
/// endFrame; width x height pixels whose top-left corner lies at (x, y) of the frame, top row
/// first, one byte each naming a colour of its stream (0 to 3).
struct EncoderSubpicture {
    int32_t firstFrame;
    int32_t endFrame;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    const uint8_t* indexes;
    /// 1: shown even while the player's subtitles are off (the source marked it forced).
    int32_t forced;
};

/// One subpicture stream: its four colours and its pictures, in order of firstFrame and
/// never overlapping.
struct EncoderSubpictureStream {
    /// 0xAARRGGBB of colour 0 (transparent), 1 (fill), 2 (outline) and 3 (anti-alias).
    uint32_t colours[4];
    const EncoderSubpicture* pictures;
    int32_t count;
};

/// Optional: the next StartEncoder's output carries these subpicture streams, stream k as
/// DVD subpicture stream 0x20 + k of private stream 1 beside the video and audio. palette is
/// the disc's 16 colours (0xRRGGBB) that every stream's colours are coded as the nearest of;
/// the arrays and pixels stay in place until that StartEncoder returns; what of a picture lies
/// outside the frame is cut off. A DVD job only; another job codes none. 0, or 1 when count is
/// negative or above kMaxSubpictureStreams, palette is null with streams, or a stream's
/// pictures overlap, end where they start or lack their pixels.
/// Applies to the next StartEncoder only; a pass 1 of two writes nothing and codes none.
typedef int (*EncoderSubpicturesFn)(const uint32_t* palette, const EncoderSubpictureStream* streams, int count);

} // extern "C"

/// Subpicture streams a DVD title holds.
inline constexpr int kMaxSubpictureStreams = 32;
/// Colours of the DVD subpicture palette.
inline constexpr int kSubpicturePaletteColours = 16;
