// One primary stream of a file, decoded frame by frame with its timestamps
// placed on the file's timeline: jumps followed, times in 100-nanosecond units
// from the common origin. A packet the decoder refuses is skipped and counted.
#pragma once

#include "platform/AvOwners.h"
#include "platform/DecoderPictures.h"
#include "platform/DisposablePackets.h"
#include "platform/MediaFailure.h"
#include "platform/SourceFile.h"
#include "platform/TimestampFollower.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

/// Says whether a frame that is shown may show a picture timed from from until until (both
/// from the origin, in 100-nanosecond units): the times from which the picture would be the
/// one shown until the next picture is.
using PicturesNeeded = std::function<bool(int64_t from, int64_t until)>;

class StreamDecoder {
public:
    /// Takes path's primary stream of type (video or audio) as layout describes it. The file
    /// and the decoder are opened at the first read (or seek), so that a stream nobody reads
    /// costs nothing; a failure to open them shows in Failed() and ends the stream.
    void Open(const char* path, const MediaLayout& layout, AVMediaType type);
    /// After Open: the first read takes opened, path opened with its stream information found
    /// and not read since, instead of opening path again.
    void Adopt(FormatContextPtr opened) { adopted = std::move(opened); }
    /// Opening at the first read failed.
    bool Failed() const { return openFailed; }
    /// Decode pictures on the calling thread alone (before Open): the first picture then
    /// comes without waiting for the pictures other threads would decode ahead of it.
    void UseOneThread() { oneThread = true; }
    /// Pictures that no other picture is predicted from (DisposablePackets) are not decoded
    /// where needed says no shown frame needs them; every other picture comes as before, with
    /// the same timestamps. Only pictures with a time are left out, never the first one the
    /// decoder gives nor one with no picture known to come after it, so the decoded pictures
    /// that remain start and end where they did. Before the first read.
    void SkipUnneededPictures(PicturesNeeded needed) { unneeded = std::move(needed); }
    /// Packets left undecoded by SkipUnneededPictures since the stream was opened.
    int64_t SkippedPictures() const { return skipped; }
    /// Back to the first packet of the file, with the decoder emptied.
    bool Rewind();
    /// The file and the decoder are open. A stream read to its end closes both, so that what
    /// the demuxer holds of the file (its index grows with the file's length) is given back
    /// while the job goes on with other reads; Rewind and SeekBefore open them again.
    bool HoldsFile() const { return opened; }
    /// To the key frame at or before time (from the origin), with the decoder emptied. False,
    /// with the position unchanged, where the file cannot seek or its clock may jump (the
    /// offsets that follow the jumps are known only to a reading from the start).
    bool SeekBefore(int64_t time);
    /// Time (from the origin) of the last key frame the file's index holds at or before time;
    /// AV_NOPTS_VALUE when it holds none there, or where SeekBefore would not seek.
    int64_t KeyFrameBefore(int64_t time);
    /// The next decoded frame into frame; false at the end of the stream.
    bool Next(AVFrame* frame);
    /// Time of frame from the origin, in 100-nanosecond units, or AV_NOPTS_VALUE.
    int64_t TimeOf(const AVFrame* frame) const;
    /// Duration of frame in 100-nanosecond units, or 0.
    int64_t DurationOf(const AVFrame* frame) const;
    /// Packets or frames the decoder refused since the stream was opened.
    int Damaged() const { return damaged.load(); }
    /// Frames decoded since the stream was opened.
    int64_t Decoded() const { return decoded; }
    /// The stream's last failure (a refused packet too), with the time of the packet read last.
    MediaFailure LastFailure() const { return failure.Get(); }
    /// Keeps a failure of the work done on the decoded frames as the stream's last.
    void KeepFailure(MediaFailure failed);

private:
    /// Opens the file and the decoder if that has not been done; false when it fails.
    bool EnsureOpen();
    bool OpenFormat();
    /// A decoder for the stream with the options saved for it now.
    bool OpenDecoder();
    /// Records that step failed with FFmpeg error code avError, as the stream's last failure.
    void Fail(const char* step, int avError);
    /// Keeps the failure the open recorded as the stream's last failure.
    void KeepOpenFailure();
    /// The stream has ended: closes the file and the decoder.
    void CloseAtEnd();
    /// Forgets the pictures sent and given since the last start or seek.
    void ForgetPictures();
    /// The packet read last holds a picture that needs no decoding (SkipUnneededPictures).
    bool Unneeded() const;

    std::string path;
    MediaLayout layout;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int index = -1;
    /// Time base of the stream, kept for the times of frames decoded before the file was closed.
    AVRational timeBase{1, 1};
    FormatContextPtr format;
    /// The file for the first open, when it was opened already.
    FormatContextPtr adopted;
    /// Outlives every decoder it serves.
    DecoderPictures pictures;
    CodecContextPtr decoder;
    PacketPtr packet;
    TimestampFollower follower;
    bool draining = false;
    bool ended = false;
    /// The file and the decoder are open.
    bool opened = false;
    bool openFailed = false;
    bool oneThread = false;
    /// Generation of the saved component options the decoder was opened with.
    unsigned optionsGeneration = 0;
    std::atomic<int> damaged{0};
    FailureSlot failure;
    /// Time of the last packet of the stream read, from the origin, or kUnknownFailureTime.
    int64_t packetTime = kUnknownFailureTime;
    int64_t decoded = 0;
    PicturesNeeded unneeded;
    DisposablePackets disposable;
    /// Times of the pictures sent to the decoder since the last start or seek (the latest ones).
    std::set<int64_t> sentTimes;
    /// Time of the latest picture the decoder gave since then; AV_NOPTS_VALUE before one.
    int64_t givenTime = AV_NOPTS_VALUE;
    int64_t skipped = 0;
};
