// The sound of a file as one run of PCM from the origin: every decoded block is
// placed by its timestamp, so that sound starting after the picture is preceded
// by silence, a gap is filled with silence and an overlap is cut, and every
// block is converted to the layout announced at open.
#pragma once

#include "platform/AudioConversion.h"
#include "platform/AvOwners.h"
#include "platform/SourceFile.h"
#include "platform/StreamDecoder.h"

#include <cstdint>
#include <vector>

class AudioTiming {
public:
    bool Open(const char* path, const MediaLayout& layout);
    bool Rewind();
    /// Fills up to bytes of buffer (whole sample frames) with the next PCM; returns the bytes
    /// written, fewer only at the end of the stream.
    uint32_t Fill(uint8_t* buffer, uint32_t bytes);
    int BlockAlign() const { return converter.BlockAlign(); }
    int Damaged() const { return decoder.Damaged(); }
    MediaFailure LastFailure() const { return decoder.LastFailure(); }

private:
    /// Decodes and places the next block into pending; false at the end of the stream.
    bool DecodeBlock();

    MediaLayout layout;
    StreamDecoder decoder;
    AudioConverter converter;
    FramePtr frame;
    std::vector<uint8_t> pending;
    size_t pendingOffset = 0;
    /// Sample frames placed so far, counted from the origin.
    int64_t placed = 0;
    bool ended = false;
};
