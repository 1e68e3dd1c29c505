// Resampling of 32-bit pixel rows with the frame pipeline's integer
// arithmetic (linear interpolation to enlarge, area averaging to reduce).
// Everything that depends only on the two widths is worked out once, so a
// frame resized row after row repeats no per-column setup and no division.
#pragma once

#include <cstdint>
#include <vector>

/// Floor division of non-negative values by a divisor fixed in advance. Below
/// 2^31 it multiplies and shifts (exact by the Granlund-Montgomery bound);
/// larger dividends, which only absurd picture sizes produce, divide plainly.
class ExactDivider {
public:
    explicit ExactDivider(uint32_t divisor = 1) { Set(divisor); }
    /// divisor >= 1.
    void Set(uint32_t divisor);
    uint64_t operator()(uint64_t value) const
    {
        if (value < kFastLimit)
            return (value * multiplier) >> shift;
        return value / divisor;
    }
    /// Signed division truncating toward zero, as C++ does it.
    int64_t Truncate(int64_t value) const
    {
        return value < 0 ? -static_cast<int64_t>((*this)(static_cast<uint64_t>(-value)))
                         : static_cast<int64_t>((*this)(static_cast<uint64_t>(value)));
    }

private:
    static constexpr uint64_t kFastLimit = uint64_t{1} << 31;
    uint64_t multiplier = 0;
    int shift = 0;
    uint32_t divisor = 1;
};

/// floor(v * numerator / denominator) for every byte value v, with
/// 0 <= numerator <= denominator; built by stepping, without division.
void FillScaleTable(int32_t* table, int numerator, int denominator);

/// A row resampler for one pair of widths.
class RowResampler {
public:
    /// Prepares sourceWidth -> targetWidth; both at least 1.
    void Prepare(int sourceWidth, int targetWidth);
    /// True when Prepare was last called with these widths.
    bool IsPreparedFor(int sourceWidth, int targetWidth) const
    {
        return sourceWidth == n && targetWidth == m;
    }
    /// Resamples one row of n pixels into m pixels.
    void Run(const uint8_t* source, uint8_t* target) const;

private:
    void Enlarge(const uint8_t* source, uint8_t* target) const;
    void Reduce(const uint8_t* source, uint8_t* target) const;

    /// Source and target widths.
    int n = 0;
    int m = 0;
    /// Enlarging: per target pixel, byte offsets of the two source pixels it
    /// lies between and its weight (acc) toward the second.
    std::vector<uint32_t> firstOffset;
    std::vector<uint32_t> secondOffset;
    std::vector<uint32_t> weight;
    /// Reducing: per source pixel, 0 when it lies inside one target pixel,
    /// else the part (m - acc) of it that still belongs to the current target
    /// pixel; the rest (acc) starts the next one.
    std::vector<uint32_t> splitWeight;
    /// Division by m.
    ExactDivider byTarget;
    /// Division by n.
    ExactDivider bySource;
};
