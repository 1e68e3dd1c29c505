// Resampling of 32-bit pixel rows with the frame pipeline's integer
// arithmetic (linear interpolation to enlarge, area averaging to reduce).
// Everything that depends only on the two widths is worked out once, so a
// frame resized row after row repeats no per-column setup and no division.
#pragma once

#include <cstdint>
#include <vector>

// Hot loops written to be vectorised. GCC only does that at -O2 when asked;
// on x86-64 a second copy for AVX2 (eight 32-bit products at once) is chosen
// at load time on processors that have it.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUENBAR_VECTORIZE __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize")))
#elif defined(__GNUC__) && !defined(__clang__)
#define QUENBAR_VECTORIZE __attribute__((optimize("tree-vectorize")))
#else
#define QUENBAR_VECTORIZE
#endif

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

/// floor(s * numerator / denominator) for 0 <= s <= largest as one 32-bit
/// multiply and shift. Exact when 2^shift >= largest * denominator (the
/// rounding error of the multiplier then stays below 1/denominator) and the
/// product cannot pass 32 bits; Make leaves usable false when no shift does both.
struct FixedRatio {
    uint32_t multiplier = 0;
    int shift = 0;
    bool usable = false;
    static FixedRatio Make(uint64_t numerator, uint64_t denominator, uint64_t largest);
    uint32_t operator()(uint32_t s) const { return (s * multiplier) >> shift; }
};

/// floor(v * numerator / denominator) for every byte value v, with
/// 0 <= numerator <= denominator; built by stepping, without division.
void FillScaleTable(int32_t* table, int numerator, int denominator);

/// Each colour byte of pixels 32-bit pixels becomes a + (b - a) * acc / m,
/// truncated toward zero, where weight is RowResampler::FixedWeight(acc, m);
/// fourth bytes become 0.
void BlendPixels(const uint8_t* a, const uint8_t* b, uint8_t* target, int pixels, uint32_t weight);
/// The same with a weight for every byte.
void BlendPixelsWeighted(const uint8_t* a, const uint8_t* b, uint8_t* target, int pixels, const uint32_t* weights);

/// Reducing rows: sums[k] += row[k] for every byte.
void AddPixels(uint32_t* sums, const uint8_t* row, int pixels);
/// Reducing rows, at a row that closes a target row: each byte k of target
/// becomes ratio(sums[k] + row[k] * part), and sums[k] restarts at
/// row[k] * rest, part and rest being fixed-point weights (FixedWeight);
/// fourth bytes become 0.
void EmitPixels(uint32_t* sums, const uint8_t* row, uint8_t* target, int pixels, uint32_t part, uint32_t rest,
                FixedRatio ratio);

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
    void Run(const uint8_t* source, uint8_t* target);

    /// Enlarging rows of up to kFixedPointLimit pixels keeps the weights as
    /// ceil(acc * 2^24 / m): then (|d| * weight) >> 24 equals |d| * acc / m
    /// for every |d| <= 255, because the rounding error stays below 1/m.
    static constexpr int kFixedShift = 24;
    static constexpr int kFixedPointLimit = 65536;
    /// The fixed-point weight of acc / m (0 <= acc < m <= kFixedPointLimit).
    static uint32_t FixedWeight(int64_t acc, int64_t m)
    {
        return static_cast<uint32_t>(((acc << kFixedShift) + m - 1) / m);
    }
    /// d * acc / m truncated toward zero, for -255 <= d <= 255, without a branch.
    static int32_t FixedPart(int32_t d, uint32_t weight)
    {
        const int32_t sign = d >> 31;
        const uint32_t q = (static_cast<uint32_t>((d ^ sign) - sign) * weight) >> kFixedShift;
        return (static_cast<int32_t>(q) ^ sign) - sign;
    }


private:
    void Enlarge(const uint8_t* source, uint8_t* target);
    void Reduce(const uint8_t* source, uint8_t* target) const;
    void ReduceFixed(const uint8_t* source, uint8_t* target) const;

    /// Source and target widths.
    int n = 0;
    int m = 0;
    /// Enlarging: per target pixel, byte offsets of the two source pixels it
    /// lies between and its weight toward the second: acc, or its fixed-point
    /// form repeated for each of the pixel's four bytes.
    std::vector<uint32_t> firstOffset;
    std::vector<uint32_t> secondOffset;
    std::vector<uint32_t> weight;
    /// Enlarging with fixed-point weights: the two neighbours of every target pixel.
    std::vector<uint8_t> gatheredA;
    std::vector<uint8_t> gatheredB;
    /// Reducing with fixed point: per target pixel, its first source pixel
    /// that lies wholly inside it, the source pixel that closes it, and the
    /// weights of the closing pixel's part in it and in the next one.
    bool fixedReduce = false;
    std::vector<uint32_t> firstWhole;
    std::vector<uint32_t> closing;
    std::vector<uint32_t> closingPart;
    std::vector<uint32_t> closingRest;
    /// sum * m / n for the fixed-point reduction.
    FixedRatio emit;
    /// Reducing: per source pixel, 0 when it lies inside one target pixel,
    /// else the part (m - acc) of it that still belongs to the current target
    /// pixel; the rest (acc) starts the next one.
    std::vector<uint32_t> splitWeight;
    /// Enlarging keeps fixed-point weights (m <= kFixedPointLimit).
    bool fixedPoint = false;
    /// Division by m.
    ExactDivider byTarget;
    /// Division by n.
    ExactDivider bySource;
};
