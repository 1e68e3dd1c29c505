// Our stand-in for the system's multimedia streaming objects: one MediaStream
// per opened video input, reading the file through FFmpeg. The primary video
// stream decodes into a 32-bit blue-green-red-x VideoSurface in memory; the
// primary audio stream decodes into a caller-owned PCM buffer described by
// AudioData. Both are presented as the callers expect a stream to be: video at
// a constant rate, one picture per frame time, upright; audio as one run of PCM
// in the layout announced at open; both from one time origin (the earlier of
// the two streams' starts), whatever the file's timestamps do. The work is
// spread over MediaSource (opening, stream choice, length), StreamDecoder,
// VideoTiming and AudioTiming (decoding placed by time), AudioConversion and
// PictureConversion; this file holds the objects the callers use. Video is decoded ahead on a worker thread, so an asynchronous
// Update followed by CompletionStatus means what the callers expect: the frame
// is either there at once, or arrives while they wait. Every call is made from
// one thread (the window thread); the worker is private to the stream.
#pragma once

#include "platform/MediaFailure.h"
#include "platform/Surface.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

/// Result of a stream operation, HRESULT-like: negative values are failures.
using MediaResult = int32_t;

inline constexpr MediaResult S_OK = 0;
/// The asynchronous update has not completed yet.
inline constexpr MediaResult MS_S_PENDING = 0x40001;
/// The update had nothing new to deliver.
inline constexpr MediaResult MS_S_NOUPDATE = 0x40002;
/// The stream has no more data.
inline constexpr MediaResult MS_S_ENDOFSTREAM = 0x40003;
/// The update was aborted.
inline constexpr MediaResult E_ABORT = static_cast<MediaResult>(0x80004004u);
/// Unspecified failure.
inline constexpr MediaResult E_FAIL = static_cast<MediaResult>(0x80004005u);

inline bool MediaSucceeded(MediaResult result) { return result >= 0; }

/// CompletionStatus flags: wait up to the timeout; abort the update when it is still pending.
inline constexpr unsigned COMPSTAT_WAIT = 2;
inline constexpr unsigned COMPSTAT_ABORT = 4;

/// wFormatTag of linear PCM, the only layout the audio stream delivers.
inline constexpr uint16_t kWaveFormatPcm = 1;

/// Format of PCM audio as the audio stream delivers it.
struct WaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

/// Which primary streams a MediaStream opens.
enum MediaStreamKinds : unsigned {
    kPrimaryVideo = 1,
    kPrimaryAudio = 2,
};

class MediaStream;
class MediaStreamCore;

/// Says whether nominal frame frame (from 0) of a stream is ever shown. Asked on the stream's
/// decoding thread, for frames in increasing order from the start (from 0 again after a
/// rewind).
using ShownFrames = std::function<bool(int64_t frame)>;

/// A system-memory picture of 32-bit pixels (blue, green, red, unused), stored bottom row
/// first without padding, as the program's frame buffer stores its rows: a decoded frame is
/// lent to it rather than copied (SurfaceDesc::lpBlock).
class VideoSurface {
public:
    VideoSurface(uint32_t width, uint32_t height);
    ~VideoSurface();
    VideoSurface(const VideoSurface&) = delete;
    VideoSurface& operator=(const VideoSurface&) = delete;

    /// Fills desc with the size, pitch (negative) and address of the current picture's top
    /// row, and its block when it can be lent; S_OK, or E_FAIL when already locked or the
    /// black picture shown before any frame cannot be made.
    MediaResult Lock(SurfaceDesc* desc);
    /// Ends a Lock; E_FAIL when the surface is not locked.
    MediaResult Unlock();

    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }

private:
    friend class VideoSample;
    friend class MediaStream;
    /// Width in pixels.
    uint32_t width;
    /// Height in pixels.
    uint32_t height;
    /// Pixels shown when no frame has been delivered yet (black), made at the first Lock
    /// that needs them.
    struct FreeBlank {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBlank> blank;
    /// Bottom row of the picture Lock hands out: blank, a decoded frame owned by the
    /// sample, or null before either.
    uint8_t* pixels = nullptr;
    /// Bytes per row of pixels.
    int32_t pitch;
    /// The frame shown now was passed over: there is no picture to lock.
    bool passedOver = false;
    /// The planes of the picture shown now, when it came as planes (planes[0] not null).
    const uint8_t* planes[3] = {};
    int32_t planePitches[3] = {};
    int32_t planeMatrix = 0;
    int32_t planeRange = 0;
    /// A Lock is in effect.
    bool locked = false;
};

/// Wraps a caller-owned PCM buffer and reports how much of it the last update filled.
class AudioData {
public:
    /// Points the object at size bytes of buffer; the buffer stays the caller's.
    MediaResult SetBuffer(uint32_t size, uint8_t* buffer);
    /// Sets the layout the audio stream must deliver; only 8 and 16-bit PCM with 1 or 2 channels.
    MediaResult SetFormat(const WaveFormat& format);
    /// Bytes of the buffer the last completed update wrote.
    uint32_t ActualBytes() const { return actualBytes; }

private:
    friend class AudioSample;
    friend class MediaStream;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    WaveFormat format;
    uint32_t actualBytes = 0;
};

/// Decodes the primary video stream, one frame per Update, into its surface.
class VideoSample {
public:
    ~VideoSample();
    /// Asks for the next frame: S_OK (it is in the surface), MS_S_PENDING (still decoding),
    /// MS_S_ENDOFSTREAM (no more frames; the surface keeps the last one) or a failure.
    MediaResult Update();
    /// With COMPSTAT_WAIT waits up to timeoutMs for a pending update; with COMPSTAT_ABORT
    /// a still-pending update is then given up. Returns the update's outcome, or
    /// MS_S_PENDING, or MS_S_NOUPDATE when no update was pending.
    MediaResult CompletionStatus(unsigned flags, unsigned timeoutMs);

private:
    friend class MediaStream;
    VideoSample(std::shared_ptr<MediaStreamCore> core, VideoSurface* surface);
    /// Shows a slot's picture (or, for a frame passed over, none) and gives the one it
    /// replaces back to the worker; the core's mutex held.
    void ShowSlot(int slot);
    /// Shows the next ready frame; mutex held.
    void ShowNextReady();
    /// At the end of the stream: shows the last picture when it was made only then; mutex held.
    void ShowEndPicture();
    std::shared_ptr<MediaStreamCore> core;
    VideoSurface* surface;
    /// The frame the surface shows, handed back to the decoder at the next update.
    int shownSlot = -1;
    /// An Update returned MS_S_PENDING and has not completed.
    bool pending = false;
};

/// Decodes the primary audio stream, one buffer-full per Update, into its AudioData.
class AudioSample {
public:
    ~AudioSample();
    /// Fills the buffer with the next block: S_OK (ActualBytes may be short at the end of
    /// the stream), MS_S_ENDOFSTREAM (nothing left; ActualBytes 0) or a failure.
    MediaResult Update();
    /// The audio update completes within Update, so there is never anything to wait for.
    MediaResult CompletionStatus(unsigned flags, unsigned timeoutMs);

private:
    friend class MediaStream;
    AudioSample(std::shared_ptr<MediaStreamCore> core, AudioData* data);
    std::shared_ptr<MediaStreamCore> core;
    AudioData* data;
};

/// One opened media file with its primary video and/or audio stream.
class MediaStream {
public:
    MediaStream();
    ~MediaStream();
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    /// Opens path with the primary streams named by kinds (MediaStreamKinds). Fails when
    /// the file cannot be read or has no video stream while video was asked for; an
    /// absent audio stream shows later, at GetAudioFormat.
    MediaResult OpenFile(const char* path, unsigned kinds);
    /// Has the pictures delivered reduced to width x height instead of their shown size, so
    /// that the decoding thread does the reduction (by area averaging). Only before SetRunning
    /// and before a video sample is made, and only for a picture that needs no turning;
    /// E_FAIL otherwise, and nothing changes.
    MediaResult SetPictureSize(uint32_t width, uint32_t height);
    /// Frames for which shown says false are passed over: decoded as far as the timing needs,
    /// but neither reduced nor converted; a picture that only such frames would show, and
    /// that no other picture is predicted from, is not decoded at all. Each still takes one Update; the surface then holds
    /// no picture (Lock fails) until the next. At the end of the stream the surface shows the
    /// last picture, as without the filter. Only before the worker starts; E_FAIL otherwise.
    MediaResult SetShownFrames(ShownFrames shown);
    /// Has pictures that are 4:2:0 in BT.601 or BT.709 delivered as their planes (reduced to
    /// the picture size where it is smaller) instead of 32-bit pixels; others still come as
    /// pixels (SurfaceDesc::planes says which). Only before the worker starts.
    MediaResult DeliverPlanes();
    /// Pictures brought to their delivered size and form (converted, reduced or copied as
    /// planes) since the stream was opened.
    int64_t PicturesMade() const;
    /// Pictures left undecoded since the stream was opened because no shown frame needed them
    /// and no other picture is predicted from them (see SetShownFrames).
    int64_t PicturesSkipped() const;
    /// Size of the pictures the video sample delivers: the shown size unless SetPictureSize
    /// changed it.
    MediaResult GetPictureSize(uint32_t* width, uint32_t* height);
    /// Lets the stream be read; samples made before or after both work. Decoding ahead of the
    /// reads starts at the first read of a video sample, so a stream that is never read
    /// decodes nothing.
    MediaResult SetRunning();
    /// Starts decoding ahead of the reads now, as the first read would (after SetRunning).
    MediaResult DecodeAhead();
    /// Goes back to the start of the file; only time 0 is supported.
    MediaResult Seek(int64_t time);

    /// Length of the file in 100-nanosecond units, from the earlier stream's start to the later
    /// stream's end, found by reading the file once when the container does not say or may be wrong.
    MediaResult GetDuration(int64_t* duration);
    /// Where the pictures stopped, once the video sample has come to the end of the stream:
    /// S_OK with *end the end of the last picture and *known how far the file was known to
    /// reach when it was opened (MediaLayout::videoEnd, -1 when unknown), both from the origin.
    /// MS_S_PENDING while pictures may still come. A picture that stops well before *known
    /// means the file was cut while it was read, or its index promised more than it holds.
    MediaResult GetVideoEnd(int64_t* end, int64_t* known);
    /// Duration of one frame of the video stream in 100-nanosecond units; fails when the
    /// stream reports no frame rate.
    MediaResult GetTimePerFrame(int64_t* timePerFrame);
    /// Picture size of the video stream as it is shown (turned upright when the file says so).
    MediaResult GetVideoSize(uint32_t* width, uint32_t* height);
    /// PCM layout the audio stream delivers: the source's rate and channel count (more than two
    /// channels are mixed down to stereo), 8 bits when the source has 8 bits, else 16.
    MediaResult GetAudioFormat(WaveFormat* format);
    /// Width over height of one shown pixel of the video (1/1 for square pixels), for
    /// the picture as delivered (upright).
    MediaResult GetPixelAspect(int* numerator, int* denominator);
    /// Packets the decoders refused and skipped since the stream was opened.
    int DamagedPackets() const;
    /// The video's file could not be opened when the first picture was read (it has changed or
    /// gone since the stream was made, which opens it only then): none of its pictures comes.
    bool VideoFileUnopened() const;
    /// Why the stream last failed: the open, or else the newer failure of its two decoders
    /// (a refused packet too, with its time in the file). Empty when nothing failed.
    MediaFailure LastFailure() const;
    /// The file the stream reads and the indices of its primary streams in it (-1 for one it
    /// does not read), for listing the components that read them.
    MediaResult GetSourceStreams(std::string* path, int* videoIndex, int* audioIndex) const;
    /// Opens the decoders again with the component options saved now, so that they decode
    /// from the first read on. Only while nothing has been read: MS_S_NOUPDATE otherwise (the
    /// options then take effect at the next Seek(0)).
    MediaResult ApplyComponentOptions();

    /// Binds a new video sample to surface (same size as the delivered pictures). The caller owns the sample
    /// and deletes it before the stream.
    MediaResult CreateVideoSample(VideoSurface* surface, VideoSample** sample);
    /// Binds a new audio sample to data. The caller owns the sample and deletes it before the stream.
    MediaResult CreateAudioSample(AudioData* data, AudioSample** sample);

private:
    std::shared_ptr<MediaStreamCore> core;
    /// Why OpenFile failed.
    MediaFailure openFailure;
};

/// Light probe of a file: its duration and the video's time per frame, both in 100-nanosecond
/// units. Returns false when the file cannot be opened or has no duration; when only the frame
/// rate is missing, *duration is filled and the result is false. The step that failed last and
/// FFmpeg's text for it are kept (platform/MediaFailure.h).
bool ProbeMediaTiming(const char* path, int64_t* duration, int64_t* timePerFrame);

/// Width over height of one shown pixel of the file's video (1/1 for square pixels), as
/// GetPixelAspect gives it, without building a stream. False when the file has no video.
bool ProbePixelAspect(const char* path, int* numerator, int* denominator);
