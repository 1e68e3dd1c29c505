// The video of a file at its constant nominal rate: for nominal frame k, the
// picture a player shows at time k x (time per frame) from the origin. Pictures
// of a variable-rate stream are repeated or dropped to get there, the first
// picture stands in for the time before the video starts, and the picture is
// turned upright and brought to the size asked for (the displayed size unless
// a smaller one is set).
#pragma once

#include "platform/AvOwners.h"
#include "platform/SourceFile.h"
#include "platform/PictureConversion.h"
#include "platform/StreamDecoder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class VideoTiming {
public:
    enum class Outcome { kPicture, kEnd, kFailed };

    bool Open(const char* path, const MediaLayout& layout);
    bool Rewind();
    /// Makes nominal frame the next one Next delivers, decoding from the key frame before it.
    /// False where the file cannot seek there (its position is then undefined: Rewind).
    bool SeekTo(int64_t frame);
    /// Delivers the pictures reduced to width x height; false (nothing changes) unless both
    /// are from 1 to the displayed size and the pictures need no turning.
    bool SetPictureSize(int width, int height);
    /// Says which nominal frames are shown (shown(frame), asked in increasing order from 0, and
    /// from 0 again for a frame before the ones it was asked about); the pictures that only
    /// frames not shown would show, and that no other picture is predicted from, are then not
    /// decoded (StreamDecoder::SkipUnneededPictures): Skip passes over such a frame with the
    /// picture before it. Before the first read.
    void SetShownFrames(std::function<bool(int64_t frame)> shown);
    /// Whether nominal frame frame is shown, by the function SetShownFrames gave (true
    /// without one). Every call may ask for any frame.
    bool Shown(int64_t frame);
    /// Pictures left undecoded because no shown frame needed them.
    int64_t SkippedPictures() const { return decoder.SkippedPictures(); }
    int PictureWidth() const { return pictureWidth; }
    int PictureHeight() const { return pictureHeight; }
    /// Writes the picture of the next nominal frame, upright, PictureWidth() x PictureHeight()
    /// pixels of 4 bytes with pitch bytes from one row to the row below it (negative for
    /// rows stored bottom row first, target then being the top row).
    /// With planes, a picture that can go as its planes (see PictureConverter::CopyPlanes)
    /// is written there instead, and planesWritten says so.
    Outcome Next(uint8_t* target, int pitch, PlaneTarget* planes = nullptr, bool* planesWritten = nullptr);
    /// Passes over the next nominal frame as Next would deliver it, without converting its
    /// picture (kPicture when there was one).
    Outcome Skip();
    /// Converts the picture of the frame passed over or delivered last into target, as Next
    /// would have (planes and planesWritten as there); false when there is none or the
    /// conversion fails.
    bool ConvertHeld(uint8_t* target, int pitch, PlaneTarget* planes = nullptr, bool* planesWritten = nullptr);
    /// A picture is held: the one of the frame passed over or delivered last, or the last
    /// of the stream once it has ended.
    bool HoldsPicture() const { return haveHeld; }
    /// The file could not be opened at the first read: the stream has none of its pictures.
    bool FileUnopened() const { return decoder.Failed(); }
    /// The nominal frame of the last key frame the file's index holds at or before frame; -1
    /// when it holds none there, or the file cannot seek.
    int64_t KeyFrameAtOrBefore(int64_t frame);
    /// The nominal frame Next or Skip moves past next.
    int64_t NextFrame() const { return frameIndex; }
    int Damaged() const { return decoder.Damaged(); }
    /// The last failure of the decoding or of bringing a picture to its size.
    MediaFailure LastFailure() const { return decoder.LastFailure(); }
    /// Pictures decoded since Open.
    int64_t Decoded() const { return decoder.Decoded(); }
    /// The end of the last picture delivered, from the origin (0 before any): once Next has
    /// reported the end, where the pictures stopped.
    int64_t PicturesEnd() const { return haveHeld ? heldEnd : 0; }

private:
    /// The next decoded picture into upcoming; false at the end of the stream.
    bool Advance();
    bool Deliver(uint8_t* target, int pitch, PlaneTarget* planes, bool* planesWritten);
    /// Makes the picture of the next nominal frame the held one and counts the frame.
    Outcome Place();
    /// Makes the picture in upcoming the one shown now.
    void Hold();
    /// Whether a shown frame would show a picture timed from from until until.
    bool PictureNeeded(int64_t from, int64_t until);

    MediaLayout layout;
    int pictureWidth = 0;
    int pictureHeight = 0;
    StreamDecoder decoder;
    PictureConverter converter;
    /// The picture shown now, and the one after it.
    FramePtr held;
    FramePtr upcoming;
    int64_t heldTime = 0;
    int64_t heldEnd = 0;
    int64_t upcomingTime = 0;
    bool haveHeld = false;
    bool haveUpcoming = false;
    bool decoderEnded = false;
    /// The nominal frame delivered next.
    int64_t frameIndex = 0;
    /// Which frames are shown, and what it said for frames shownBase onwards.
    std::function<bool(int64_t)> shownFrames;
    std::deque<bool> shownAnswers;
    int64_t shownBase = 0;
    /// The picture before it is turned, when it has to be.
    std::vector<uint8_t> unturned;
};
