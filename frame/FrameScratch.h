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
    /// Reducing vertically: blue, green and red sums per target pixel, in
    /// units of 1/newHeight of a source row.
    std::vector<uint64_t> sums;
    /// The same for heights the fast path divides: one sum per byte of a target row.
    std::vector<uint32_t> pixelSums;
};
