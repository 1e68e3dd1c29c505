// Working memory of the geometry operations, kept by each image object so a
// frame of the same sizes as the previous one allocates nothing.
#pragma once

#include "frame/RowResampler.h"

#include <cstdint>
#include <vector>

struct FrameScratch {
    /// Horizontal resampler of the last Resize or ResampleRow.
    RowResampler rows;
    /// Two resampled rows (enlarging) or one (reducing).
    std::vector<uint8_t> rowA;
    std::vector<uint8_t> rowB;
    /// Reducing vertically: blue, green and red sums per target pixel.
    std::vector<uint64_t> sums;
    /// The same in fixed point: one sum per byte of a target row.
    std::vector<uint32_t> pixelSums;
};
