// Turns the program's pictures into MPEG-1 or MPEG-2 video packets.
#pragma once

#include "convert/EncodeJob.h"
#include "encoder/OutputFormat.h"
#include "platform/AvOwners.h"

#include <map>
#include <string>
#include <vector>

namespace rendrel {

/// Receives coded video packets in decode order, in the encoder's time base.
class VideoPacketSink {
public:
    virtual ~VideoPacketSink() = default;
    virtual bool AddVideoPacket(AVPacket* packet) = 0;
};

class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    /// Opens the format's video encoder for width x height pictures at the
    /// standard's frame rate. closedGops makes every GOP closed, so that any GOP
    /// can start a piece of a split output. wide flags an MPEG-2 picture 16:9
    /// (MPEG-1 is always 4:3).
    bool Open(const OutputFormat& format, int width, int height, bool pal, bool closedGops, bool wide);
    /// Before Open: the frames where a disc chapter starts, ascending. Each is coded as
    /// an I-picture that shows nothing before it from its GOP and starts a navigation
    /// unit of its own (see ChapterPictureTypes).
    void StartChaptersAt(const std::vector<int64_t>& frames, int64_t frameCount)
    {
        chapters_ = frames;
        frameCount_ = frameCount;
    }
    /// Before Open: code pass 1 of two (only the statistics are wanted, and gathered in
    /// PassStats), or pass 2 from the statistics stats of pass 1 of the same pictures; 0 (the
    /// default) codes in one pass.
    void UsePass(int pass, const std::string& stats = {})
    {
        pass_ = pass;
        statsIn_ = stats;
    }
    /// After pass 1 was coded to its end: libavcodec's statistics of every picture.
    const std::string& PassStats() const { return statsOut_; }
    /// Converts one picture of 32-bit blue-green-red-x pixels, bottom row first,
    /// into a new frame for the encoder. Null when memory ran out. Runs on the
    /// caller's thread while Encode may run on another.
    FramePtr Convert(const uint8_t* pixels, int stride, int64_t frameIndex);
    /// A new frame for the encoder from picture's 4:2:0 planes, in the colours the pictures
    /// are coded in. Null when memory ran out. Runs where Convert does.
    FramePtr CopyPlanes(const YuvPicture& picture, int64_t frameIndex);
    /// Codes frame, or with null drains the encoder.
    bool Encode(FramePtr frame, VideoPacketSink& sink);

    const AVCodecContext* Codec() const { return codec_.get(); }
    /// Why the last operation failed.
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& text, int code = 0);
    /// A pooled picture of the encoder's size, its planes laid out; null when memory ran out.
    FramePtr NewPicture(int64_t frameIndex);

    int pass_ = 0;                     ///< 0: one pass; else which of two.
    std::string statsIn_;              ///< Pass 1's statistics, read by pass 2's encoder; outlives codec_.
    std::string statsOut_;             ///< Statistics pass 1 gathers.
    CodecContextPtr codec_;            ///< MPEG-1 or MPEG-2 video encoder.
    BufferPoolPtr pictures_;           ///< Picture memory, reused once the encoder lets go of it.
    int paddedWidth_ = 0;              ///< Width the pooled pictures are laid out for.
    PacketPtr packet_;                 ///< Receives coded packets.
    std::string error_;                ///< Last failure.
    std::vector<int64_t> chapters_;    ///< Frames where a chapter starts.
    int64_t frameCount_ = 0;           ///< Frames of the job.
    std::map<int64_t, AVPictureType> pictureTypes_;  ///< Types the encoder is told, by frame.
};

/// The picture types that put an I-picture at each chapter frame such that a DVD chapter
/// can start exactly there: the picture before it is a P-picture, so no B-picture of the
/// chapter's GOP is shown before it; and the I-pictures between two chapters are laid out
/// backwards from the later one, gop apart, so that the GOP before a chapter is a whole
/// one. (The DVD multiplexer starts a navigation unit only at an I-picture at least 0.4 s
/// after the last one; the short GOP goes first, where its I-picture may join the unit
/// before.) After the last chapter, I-pictures every gop frames up to frameCount. Empty
/// without chapters.
std::map<int64_t, AVPictureType> ChapterPictureTypes(const std::vector<int64_t>& chapters, int64_t frameCount,
                                                     int gop);

} // namespace rendrel
