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
    int PictureWidth() const { return pictureWidth; }
    int PictureHeight() const { return pictureHeight; }
    /// Writes the picture of the next nominal frame, upright, PictureWidth() x PictureHeight()
    /// pixels of 4 bytes with pitch bytes from one row to the row below it (negative for
    /// rows stored bottom row first, target then being the top row).
    /// With planes, a picture that can go as its planes (see PictureConverter::CopyPlanes)
    /// is written there instead, and planesWritten says so.
    Outcome Next(uint8_t* target, int pitch, PlaneTarget* planes = nullptr, bool* planesWritten = nullptr);
    /// Moves past the next nominal frame as Next does, without bringing its picture to its
    /// size: a frame nobody shows.
    Outcome Pass();
    /// Writes the picture of the last nominal frame that Next or Pass moved past, as Next
    /// would have; false when there is none or it cannot be converted.
    bool DeliverLast(uint8_t* target, int pitch, PlaneTarget* planes = nullptr, bool* planesWritten = nullptr);
    /// The nominal frame Next or Pass moves past next.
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
    /// Chooses the picture of the next nominal frame and moves past it.
    Outcome Step();
    /// Makes the picture in upcoming the one shown now.
    void Hold();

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
    /// The picture before it is turned, when it has to be.
    std::vector<uint8_t> unturned;
};
