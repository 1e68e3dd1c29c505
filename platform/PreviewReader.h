// A reader of single frames of a video file for the preview panes: its own
// demuxer and decoder, apart from the stream objects a conversion reads from,
// so previewing never moves a conversion's read position. A far frame is
// reached by seeking to the key frame before it and decoding forward from
// there; the next frame or the same one again needs no seek.
#pragma once

#include "platform/Surface.h"

#include <cstdint>
#include <memory>
#include <string>

class PreviewReaderCore;

class PreviewReader {
public:
    PreviewReader();
    ~PreviewReader();
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    /// Opens path's first video stream (closing what was open). False when it cannot be read.
    bool Open(const std::string& path);
    /// The path opened last, empty when none is open.
    const std::string& Path() const { return path; }
    /// Decodes frame number frame (counted from 0 at the stream's first picture) and
    /// describes it in picture: 32-bit blue, green, red, unused, top row first, valid until
    /// the next call. A frame past the end gives the last picture. False when nothing decodes.
    bool ReadFrame(int32_t frame, SurfaceDesc& picture);
    /// Pictures the decoder delivered since Open; tells how far a read had to decode.
    int64_t DecodedFrames() const;
    /// Seeks made since Open.
    int64_t Seeks() const;

private:
    std::unique_ptr<PreviewReaderCore> core;
    std::string path;
};
