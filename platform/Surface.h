// A decoded video frame in memory: 32-bit pixels (blue, green, red, unused),
// top row first. Only the four fields the frame capture reads.
#pragma once

#include <cstdint>

struct SurfaceDesc {
    /// Width in pixels.
    uint32_t dwWidth = 0;
    /// Height in pixels.
    uint32_t dwHeight = 0;
    /// Bytes between the starts of two rows; at least 4 * dwWidth.
    int32_t lPitch = 0;
    /// Address of the top row.
    void* lpSurface = nullptr;
};
