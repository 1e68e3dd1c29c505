// Resampling of 32-bit pixel rows with the frame pipeline's integer
// arithmetic (linear interpolation to enlarge, area averaging to reduce),
// every weighted sum rounded to nearest, an exact half to the even value so
// that halves do not lift the picture (they are frequent at ratios like 2:1).
// Everything that depends only on the
// two widths is worked out once, so a frame resized row after row repeats no
// per-column setup and no division.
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

private:
    static constexpr uint64_t kFastLimit = uint64_t{1} << 31;
    uint64_t multiplier = 0;
    int shift = 0;
    uint32_t divisor = 1;
};

/// sum / n rounded to nearest, an exact half to even, given
/// halfUp = (sum + n / 2) / n (which a caller may have computed faster).
inline uint64_t RoundedQuotient(uint64_t sum, uint64_t n, uint64_t halfUp)
{
    const bool half = n % 2 == 0 && halfUp * n == sum + n / 2;
    return half ? halfUp & ~uint64_t{1} : halfUp;
}

/// Interpolation between two bytes a and b at acc / m, rounded to nearest:
/// (a * (m - acc) + b * acc) / m, which is a + floor(x) with
/// x = ((b - a) * acc + m / 2) / m before the correction of exact halves
/// (even m, x an integer) to even. With m <= kLimit it is computed as
/// y = ((b - a) * weight + offset) / 2^shift: 2^shift >= 256 m, the weight is
/// acc * 2^shift / m rounded and the offset m / 2 * 2^shift / m + 127.5
/// rounded up, so y lies at or above x by less than 256 / 2^shift <= 1 / m,
/// the least distance from a value with denominator m that is not an integer
/// to the next integer: both floor alike, and x is an integer exactly when
/// the fraction of y is below 1 / m (tieLimit, in units of 2^-shift; 0 for
/// odd m, which has no halves). All of it fits 32 bits.
struct BlendStep {
    static constexpr int kLimit = 16384;
    int shift = 0;
    int32_t offset = 0;
    int32_t tieLimit = 0;
    /// For denominator m (1 <= m <= kLimit).
    static BlendStep For(int64_t m);
    int32_t Weight(int64_t acc, int64_t m) const
    {
        return static_cast<int32_t>(((acc << shift) + m / 2) / m);
    }
};

/// The exact blend for any m, in 64 bits.
inline uint8_t BlendExact(int a, int b, int64_t acc, int64_t m)
{
    const auto q = static_cast<uint64_t>(a * (m - acc) + b * acc);
    const auto n = static_cast<uint64_t>(m);
    return static_cast<uint8_t>(RoundedQuotient(q, n, (q + n / 2) / n));
}

/// Each colour byte of pixels 32-bit pixels becomes the blend of a and b with
/// one weight (BlendStep); fourth bytes become 0.
void BlendPixels(const uint8_t* a, const uint8_t* b, uint8_t* target, int pixels, int32_t weight, BlendStep step);
/// The same with a weight for every byte.
void BlendPixelsWeighted(const uint8_t* a, const uint8_t* b, uint8_t* target, int pixels, const int32_t* weights,
                         BlendStep step);

/// Reducing rows, n source rows to m: the sums are kept in units of 1/m of
/// a source row, so nothing is lost before the one rounding at the end.
/// sums[k] += row[k] * m for every byte.
void AddPixels(uint32_t* sums, const uint8_t* row, int pixels, uint32_t m);
/// At a row that closes a target row: each byte k of target becomes
/// (sums[k] + row[k] * part) / n rounded (RoundedQuotient) and sums[k]
/// restarts at row[k] * rest; fourth bytes become 0. Needs n <= kReduceLimit.
void EmitPixels(uint32_t* sums, const uint8_t* row, uint8_t* target, int pixels, uint32_t part, uint32_t rest,
                uint32_t n);
/// Reducing a row with up to kGatheredTaps source pixels per target pixel
/// (counting the ones it shares with its neighbours): each byte k of target
/// becomes (sum over taps i of taps[i][k] * weights[i][k]) / n rounded
/// (RoundedQuotient); fourth bytes become 0. Needs n <= kReduceLimit.
constexpr int kGatheredTaps = 4;
void WeighPixels(const uint8_t* const* taps, const int32_t* const* weights, int tapCount, uint8_t* target, int pixels,
                 uint32_t n);
/// Reductions from up to this many rows (or pixels) divide in single
/// precision: a quotient below 256 of integers below 2^24 comes out within
/// 2^-14 of the exact one, and adding half a step of 1 / n before truncating
/// keeps every floor exact while 1 / (2n) exceeds that.
constexpr uint32_t kReduceLimit = 4096;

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

private:
    void Enlarge(const uint8_t* source, uint8_t* target);
    void Reduce(const uint8_t* source, uint8_t* target);
    void PrepareTaps();

    /// Source and target widths.
    int n = 0;
    int m = 0;
    /// Enlarging: per target pixel, byte offsets of the two source pixels it
    /// lies between and its position acc toward the second.
    std::vector<uint32_t> firstOffset;
    std::vector<uint32_t> secondOffset;
    std::vector<int64_t> position;
    /// Enlarging in fixed point (m <= BlendStep::kLimit): the weight of every
    /// byte, and the two neighbours of every target pixel gathered into rows.
    bool fixedPoint = false;
    BlendStep step;
    std::vector<int32_t> weight;
    std::vector<uint8_t> gatheredA;
    std::vector<uint8_t> gatheredB;
    /// Reducing: per target pixel, its first source pixel that lies wholly
    /// inside it, the source pixel that closes it, and the closing pixel's
    /// share in it (part) and in the next one (rest), in units of 1/m.
    std::vector<uint32_t> firstWhole;
    std::vector<uint32_t> closing;
    std::vector<uint32_t> closingPart;
    std::vector<uint32_t> closingRest;
    /// Division by n.
    ExactDivider bySource;
    /// Reducing with few taps: every target pixel's source pixels from
    /// tapStart on, gathered into one row per tap, and their weights per byte.
    int tapCount = 0;
    std::vector<uint32_t> tapStart;
    std::vector<uint8_t> gatheredTaps[kGatheredTaps];
    std::vector<int32_t> tapWeights[kGatheredTaps];
};
