// A decoded video frame in memory: 32-bit pixels (blue, green, red, unused).
// Only the fields the frame capture reads.
#pragma once

#include <cstddef>
#include <cstdint>

/// Bytes a lent surface block keeps free in front of its rows, for the header
/// of the bitmap that shows them.
inline constexpr size_t kSurfaceHeaderRoom = 40;

struct SurfaceDesc {
    /// Width in pixels.
    uint32_t dwWidth = 0;
    /// Height in pixels.
    uint32_t dwHeight = 0;
    /// Bytes from the start of one row to the start of the row below it; at
    /// least 4 * dwWidth in size, negative when the rows are stored bottom row first.
    int32_t lPitch = 0;
    /// Address of the top row.
    void* lpSurface = nullptr;
    /// The surface's memory when it is laid out as a bottom-up 32-bit bitmap
    /// block: kSurfaceHeaderRoom bytes free for a header, then the rows bottom
    /// row first, exactly 4 * dwWidth bytes each (lPitch is then -4 * dwWidth).
    /// A reader may show the picture there instead of copying it, and write in
    /// the header room only, until the surface shows another picture. Null
    /// when the surface does not lend its memory.
    void* lpBlock = nullptr;
    /// Set when the surface holds the decoded 4:2:0 planes instead of pixels (lpSurface
    /// and lpBlock are then null): Y', Cb and Cr, dwWidth x dwHeight luma samples and
    /// (dwWidth + 1) / 2 x (dwHeight + 1) / 2 of each chroma, top row first, with their
    /// pitches, matrix and range (the values of convert/EncodeJob.h's YuvPicture).
    const uint8_t* planes[3] = {};
    int32_t planePitches[3] = {};
    int32_t planeMatrix = 0;
    int32_t planeRange = 0;
};
