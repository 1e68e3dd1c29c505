/*
 * Turns a position in a video into a frame number, decodes that one frame with a reader of its own
 * and copies its pixels into the caller's picture.
 */
#include "media/StillPicture.h"

#include "platform/MediaFailure.h"
#include "platform/MediaStream.h"
#include "platform/PreviewReader.h"

#include <cmath>
#include <cstring>

bool ReadStillPicture(const std::string& path, double fraction, ArtPicture& picture, std::string& failure)
{
    // ReadStillFrame quotes the last recorded failure without clearing it, so an older one must go
    // first.
    ClearMediaFailure();
    int64_t frame = 0;
    int64_t duration = 0;
    int64_t timePerFrame = 0;
    // A duration of 100,000,000 at 400,000 per frame makes 250 frames, so 0.5 gives frame 125.
    if (fraction > 0 && ProbeMediaTiming(path.c_str(), &duration, &timePerFrame) && timePerFrame > 0)
        frame = static_cast<int64_t>(std::floor(fraction * static_cast<double>(duration / timePerFrame)));
    return ReadStillFrame(path, frame, picture, failure);
}

bool ReadStillFrame(const std::string& path, int64_t frame, ArtPicture& picture, std::string& failure)
{
    PreviewReader reader;
    SurfaceDesc surface;
    if (!reader.Open(path) || !reader.ReadFrame(static_cast<int32_t>(frame), surface)) {
        const std::string cause = LastMediaFailure();
        failure = "no picture of " + path + " can be decoded" + (cause.empty() ? "" : " (" + cause + ")");
        return false;
    }
    picture.width = static_cast<int>(surface.dwWidth);
    picture.height = static_cast<int>(surface.dwHeight);
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    picture.pixels.resize(row * picture.height);
    const auto* top = static_cast<const uint8_t*>(surface.lpSurface);
    // Copied row by row: rows are packed in the picture but lPitch bytes apart in the surface.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.pixels.data() + row * y, top + static_cast<std::ptrdiff_t>(surface.lPitch) * y, row);
    return true;
}
