// The stream objects of an opened video input after the probe: releasing them,
// building them again for one purpose, and reading frames and audio blocks.
#pragma once

#include "platform/MediaFailure.h"
#include "platform/MediaStream.h"

#include <cstdint>

/// What the conversion driver keeps for the reads of one job; it zeroes the counters and the
/// accumulator when Convert starts and sets rateStep for each job.
struct MediaReadState {
    /// Video reads made in the running job; 0 makes the next ReadVideoFrame start afresh.
    int32_t videoFramesRead = 0;
    /// Audio reads made in the running job; 0 makes the next ReadAudioBlock start afresh.
    int32_t audioBlocksRead = 0;
    /// 1 - (input frame rate / output frame rate) for the job.
    double rateStep = 0.0;
    /// Running sum of rateStep.
    double rateAccumulator = 0.0;
    /// The size the job shows the current input's pictures at, when that is a reduction the
    /// decoding thread can make before the pictures are delivered (0 x 0: as decoded). Read
    /// when the video stream objects are built for the job.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    /// The pictures may come as their decoded planes where they can (MediaStream::DeliverPlanes).
    bool planes = false;
    /// Which source frames of the current input the job shows; empty for all. The others
    /// are passed over (MediaStream::SetShownFrames).
    ShownFrames shownFrames;
    /// Input whose video stream objects could not be built ahead of the job (PrepareVideoRead
    /// has shown why); its first ReadVideoFrame fails without trying, and saying so, again.
    int32_t unpreparedInput = -1;
};

/// ReadVideoFrame results.
enum VideoReadResult : int {
    kVideoReadOk = 0,
    kVideoReadStopped = 1,
    kVideoReadSeekFailed = 2,
    kVideoReadSkipWaitFailed = 3,
    kVideoReadSkipAborted = 4,
    kVideoReadSkipFailed = 5,
    /// The stream objects could not be built again at the start of a job.
    kVideoReadReopenFailed = 6,
    /// The pictures stopped before the input's end as it was known: the file was cut while it
    /// was read, or since it was opened, or its index promises more than it holds
    /// (VideoEndOf says where they stopped), or the file can no longer be opened (they stopped at
    /// its start: VideoEndOf is -1). The surface keeps the last picture.
    kVideoReadEndedEarly = 7,
};

/// ReadAudioBlock results.
enum AudioReadResult : int {
    kAudioReadOk = 0,
    kAudioReadTimedOut = 3,
    kAudioReadAborted = 4,
    /// The stream objects could not be built again, or reads kept failing.
    kAudioReadFailed = 5,
};

/// Releases every stream object of input index and frees its audioBuffer.
void CloseMediaInput(int index);
/// Releases every stream object of input index, keeping audioBuffer.
void ReleaseStreams(int index);
/// Builds video and audio stream objects again (after a job).
bool OpenFullStreams(int index);
/// Builds the video stream objects only; with a picture size, the pictures come reduced to it
/// where the stream can do that (the surface shows the size they come at).
bool OpenVideoStreams(int index, int32_t pictureWidth = 0, int32_t pictureHeight = 0);
/// The same for a job's reads: with the picture size, the planes and the frames shown in state.
bool OpenVideoStreams(int index, const MediaReadState& state);
/// Builds the audio stream objects only; true when the audio sample was made.
bool OpenAudioStreams(int index);
/// Builds the video stream objects of input index for a job ahead of its first frame, with
/// the picture size in state; the first ReadVideoFrame of the job then uses them instead of
/// building them again (unless they were released meanwhile). They open the file only when
/// StartPreparedVideo or that read starts them, so that a job's sound can be read first with
/// no other reader of the file open (what a demuxer holds of a file, such as an MP4's sample
/// table, grows with the file's length).
bool PrepareVideoRead(int index, MediaReadState& state);
/// Lets the video stream objects PrepareVideoRead built, still unread, decode ahead now; false
/// when there are none (or they cannot start: their first read then says why).
bool StartPreparedVideo();
/// Makes videoSurface of input index hold the next output frame, with the job's frame-rate
/// conversion; 0 when the frame is ready (a VideoReadResult).
int ReadVideoFrame(int index, MediaReadState& state);
/// Fills audioBuffer of input index with the next block; 0 when it is ready or the stream
/// has ended (an AudioReadResult).
int ReadAudioBlock(int index, MediaReadState& state);

/// Where the pictures of input index stopped, in 100-nanosecond units from its start, once its
/// video stream has come to its end; -1 before that.
int64_t VideoEndOf(int index);

/// Why reading input index last failed: its stream's own last failure, or why its stream
/// objects could not be built. Empty when nothing failed.
MediaFailure InputFailure(int index);

/// Called at every audio block read when set (ReadAudioBlock here, and every block the job's
/// audio supply hands to the encoder). Audio reads dispatch no window messages, so a front end
/// without windows (the command-line tool) uses this to act on a cancel request during the part
/// of a job that asks only for audio. Null removes it.
void SetAudioReadHook(void (*hook)());
/// Calls the hook, when one is set.
void CallAudioReadHook();
