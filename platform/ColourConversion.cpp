#include "platform/ColourConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

// Every path rounds each product and each sum on its own: a multiply-add
// fused by the compiler where the processor has one would round differently
// from the paths where it has none.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// The pixel loops are written to be vectorised; GCC only does that at -O2 when
// asked, and on x86-64 a second copy for AVX2 is chosen at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define COLOUR_VECTORIZE __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize")))
#elif defined(__GNUC__) && !defined(__clang__)
#define COLOUR_VECTORIZE __attribute__((optimize("tree-vectorize")))
#else
#define COLOUR_VECTORIZE
#endif

// The small helpers below are called from functions built for several
// instruction sets; GCC does not inline them there unless told to.
#if defined(__GNUC__)
#define COLOUR_INLINE inline __attribute__((always_inline))
#else
#define COLOUR_INLINE inline
#endif

namespace {

/// Everything the two directions need for one matrix and range, in single
/// precision: samples are small integers (or multiples of 1/64), so every
/// result lands within a few hundred-thousandths of the exact one.
struct Coefficients {
    // Pixels to Y'CbCr. Kr, Kg and Kb are whole thousandths (BT.601) or ten
    // thousandths (BT.709), so luma is an integer weighted sum of the pixel,
    // and each chroma an integer weighted sum of its block's four pixels,
    // both exact and below 2^24, times one scale plus one offset: luma =
    // (wR r + wG g + wB b) yScale + yOffset; blue difference = (uR r + uG g
    // + uB b) uScale + cOffset over sums of four pixels; red likewise.
    int32_t wR, wG, wB;
    int32_t uR, uG, uB, vR, vG, vB;
    float yScale, yOffset, uScale, vScale, cOffset;
    // Y'CbCr to pixels: light = lY y + lOffset, then each of blue, green,
    // red adds its weights times (chroma - 128).
    float lY, lOffset, bU, gU, gV, rV;
};

Coefficients MakeCoefficients(ColourMatrix matrix, ColourRange range)
{
    const double kr = matrix == ColourMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == ColourMatrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const bool limited = range == ColourRange::Limited;
    const double yScale = limited ? 219.0 / 255.0 : 1.0;
    const double yOffset = limited ? 16.0 : 0.0;
    const double cScale = limited ? 224.0 / 255.0 : 1.0;
    // Rounding to nearest: + 0.5, then the conversion to an integer truncates
    // values that are never negative.
    Coefficients c{};
    const int32_t whole = matrix == ColourMatrix::Bt709 ? 10000 : 1000;
    c.wR = matrix == ColourMatrix::Bt709 ? 2126 : 299;
    c.wB = matrix == ColourMatrix::Bt709 ? 722 : 114;
    c.wG = whole - c.wR - c.wB;
    c.yScale = static_cast<float>(yScale / whole);
    c.yOffset = static_cast<float>(yOffset + 0.5);
    // The mean's blue less its luma, times whole and four: (whole - wB) b - wR r - wG g.
    c.uR = -c.wR;
    c.uG = -c.wG;
    c.uB = whole - c.wB;
    c.vR = whole - c.wR;
    c.vG = -c.wG;
    c.vB = -c.wB;
    c.uScale = static_cast<float>(cScale / (2.0 * (1.0 - kb)) / (4.0 * whole));
    c.vScale = static_cast<float>(cScale / (2.0 * (1.0 - kr)) / (4.0 * whole));
    c.cOffset = 128.5f;
    c.lY = static_cast<float>(1.0 / yScale);
    c.lOffset = static_cast<float>(-yOffset / yScale + 0.5);
    c.bU = static_cast<float>(2.0 * (1.0 - kb) / cScale);
    c.rV = static_cast<float>(2.0 * (1.0 - kr) / cScale);
    c.gU = static_cast<float>(-2.0 * (1.0 - kb) * kb / (cScale * kg));
    c.gV = static_cast<float>(-2.0 * (1.0 - kr) * kr / (cScale * kg));
    return c;
}

const Coefficients& CoefficientsFor(ColourMatrix matrix, ColourRange range)
{
    static const Coefficients kAll[2][2] = {
        {MakeCoefficients(ColourMatrix::Bt601, ColourRange::Limited),
         MakeCoefficients(ColourMatrix::Bt601, ColourRange::Full)},
        {MakeCoefficients(ColourMatrix::Bt709, ColourRange::Limited),
         MakeCoefficients(ColourMatrix::Bt709, ColourRange::Full)},
    };
    return kAll[matrix == ColourMatrix::Bt709][range == ColourRange::Full];
}

/// A value already offset by one half, rounded and clamped to the byte range.
/// Values stay within a few hundred, so the conversion to int cannot
/// overflow; truncation is the floor for the values that are not clamped.
COLOUR_INLINE uint32_t ToByte(float value)
{
    return static_cast<uint32_t>(std::min(std::max(static_cast<int32_t>(value), 0), 255));
}

/// The step from a chroma value toward its near neighbour: an eighth of
/// (near - far), limited so that neither pixel of the pair passes a
/// neighbour's value, and none where the value is a peak or a dip. Sharp
/// edges between saturated colours then stay inside what pixels can hold.
/// In integers of eight times the values' unit, so nothing is rounded.
COLOUR_INLINE int32_t LimitedStep(int32_t centre, int32_t nearValue, int32_t farValue)
{
    const int32_t toNear = nearValue - centre;
    const int32_t toFar = farValue - centre;
    const int32_t limit = 8 * std::min(std::abs(toNear), std::abs(toFar));
    const int32_t step = std::min(std::max(nearValue - farValue, -limit), limit);
    // Monotonic: near and far lie on opposite sides of centre.
    return (toNear ^ toFar) < 0 ? step : 0;
}

/// One row of chroma at a luma row's height, in eighths: the sample of this
/// row plus its step toward the chroma row on the luma row's side. Writes
/// count + 2 values, the first and last repeating the edge so the step
/// across needs no test.
COLOUR_VECTORIZE void BlendChromaRows(const uint8_t* __restrict centre, const uint8_t* __restrict nearRow,
                                      const uint8_t* __restrict farRow, int32_t* __restrict out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i + 1] = 8 * centre[i] + LimitedStep(centre[i], nearRow[i], farRow[i]);
    out[0] = out[1];
    out[count + 1] = out[count];
}

/// The same across a row, from eighths to sixty-fourths: sample i of padded
/// (padded[i + 1]) gives pixel 2i, nearer its left neighbour, and pixel
/// 2i + 1, nearer its right one.
COLOUR_VECTORIZE void SpreadChromaRow(const int32_t* __restrict padded, int32_t* __restrict full, int count)
{
    for (int i = 0; i < count; ++i) {
        const int32_t d = LimitedStep(padded[i + 1], padded[i], padded[i + 2]);
        full[2 * i] = 8 * padded[i + 1] + d;
        full[2 * i + 1] = 8 * padded[i + 1] - d;
    }
}

/// Luma bytes widened to 32 bits, so the pixel loop works on one lane width
/// throughout (mixed widths make the compiler's vector code spill).
COLOUR_VECTORIZE void WidenRow(const uint8_t* __restrict bytes, int32_t* __restrict out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = bytes[i];
}

COLOUR_VECTORIZE void PixelsFromRow(const int32_t* __restrict y, const int32_t* __restrict u,
                                    const int32_t* __restrict v, uint32_t* __restrict out, int width,
                                    const Coefficients& c)
{
    // Chroma arrives in sixty-fourths; the weights take the factor.
    const float lY = c.lY, lOffset = c.lOffset;
    const float bU = c.bU / 64.0f, gU = c.gU / 64.0f, gV = c.gV / 64.0f, rV = c.rV / 64.0f;
    for (int x = 0; x < width; ++x) {
        const float light = lY * static_cast<float>(y[x]) + lOffset;
        const float cb = static_cast<float>(u[x] - 128 * 64);
        const float cr = static_cast<float>(v[x] - 128 * 64);
        const uint32_t b = ToByte(light + bU * cb);
        const uint32_t g = ToByte(light + gU * cb + gV * cr);
        const uint32_t r = ToByte(light + rV * cr);
        out[x] = b | (g << 8) | (r << 16);
    }
}

COLOUR_VECTORIZE void LumaFromRow(const uint32_t* __restrict pixels, uint8_t* __restrict y, int width,
                                  const Coefficients& c)
{
    // The weighted sum in single precision: every product and partial sum is
    // a whole number below 2^24, so it is exact, as the integer sum of the
    // vector paths is, and vectorises on any processor.
    const float wR = static_cast<float>(c.wR), wG = static_cast<float>(c.wG), wB = static_cast<float>(c.wB);
    const float scale = c.yScale, offset = c.yOffset;
    for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[x];
        const float b = static_cast<float>(p & 0xFF);
        const float g = static_cast<float>((p >> 8) & 0xFF);
        const float r = static_cast<float>((p >> 16) & 0xFF);
        y[x] = static_cast<uint8_t>(ToByte((wR * r + wG * g + wB * b) * scale + offset));
    }
}

/// Chroma of count 2 x 2 blocks from two rows of whole pixel pairs.
COLOUR_VECTORIZE void ChromaFromRows(const uint32_t* __restrict upper, const uint32_t* __restrict lower,
                                     uint8_t* __restrict u, uint8_t* __restrict v, int count, const Coefficients& c)
{
    // Exact weighted sums in single precision, as in LumaFromRow (at most
    // 10000 x 4 x 255 in magnitude).
    const float uR = static_cast<float>(c.uR), uG = static_cast<float>(c.uG), uB = static_cast<float>(c.uB);
    const float vR = static_cast<float>(c.vR), vG = static_cast<float>(c.vG), vB = static_cast<float>(c.vB);
    const float uScale = c.uScale, vScale = c.vScale, offset = c.cOffset;
    for (int i = 0; i < count; ++i) {
        const uint32_t p0 = upper[2 * i], p1 = upper[2 * i + 1], p2 = lower[2 * i], p3 = lower[2 * i + 1];
        const float b = static_cast<float>((p0 & 0xFF) + (p1 & 0xFF) + (p2 & 0xFF) + (p3 & 0xFF));
        const float g = static_cast<float>(((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF) + ((p2 >> 8) & 0xFF) +
                                           ((p3 >> 8) & 0xFF));
        const float r = static_cast<float>(((p0 >> 16) & 0xFF) + ((p1 >> 16) & 0xFF) + ((p2 >> 16) & 0xFF) +
                                           ((p3 >> 16) & 0xFF));
        u[i] = static_cast<uint8_t>(ToByte((uR * r + uG * g + uB * b) * uScale + offset));
        v[i] = static_cast<uint8_t>(ToByte((vR * r + vG * g + vB * b) * vScale + offset));
    }
}

/// Row memory that stays with the thread, so converting picture after
/// picture of one size allocates nothing.
struct RowScratch {
    std::vector<int32_t> paddedU, paddedV, fullU, fullV, luma;
    std::vector<uint32_t> upper, lower;
    // Chroma of the two luma rows of a chroma row, in eighths, padded as above.
    std::vector<int16_t> upperU, lowerU, upperV, lowerV;
};

RowScratch& Scratch()
{
    thread_local RowScratch scratch;
    return scratch;
}

template <typename T>
T* Sized(std::vector<T>& buffer, size_t count)
{
    if (buffer.size() < count)
        buffer.resize(count);
    return buffer.data();
}

template <typename T>
T* RowAt(T* first, int stride, int row)
{
    return first + static_cast<std::ptrdiff_t>(stride) * row;
}

/// Row memory of the plain conversion to pixels.
struct PlainPixelRows {
    int32_t* paddedU;
    int32_t* paddedV;
    int32_t* fullU;
    int32_t* fullV;
    int32_t* luma;
};

PlainPixelRows PlainPixelScratch(int width)
{
    const int chromaWidth = (width + 1) / 2;
    RowScratch& s = Scratch();
    return {Sized(s.paddedU, static_cast<size_t>(chromaWidth) + 2), Sized(s.paddedV, static_cast<size_t>(chromaWidth) + 2),
            Sized(s.fullU, 2 * static_cast<size_t>(chromaWidth)), Sized(s.fullV, 2 * static_cast<size_t>(chromaWidth)),
            Sized(s.luma, static_cast<size_t>(width))};
}

/// Row row of the picture as pixels, by the plain steps, into pixels (width words).
void PlainPixelRow(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                   int width, int height, int row, uint32_t* pixels, const PlainPixelRows& rows,
                   const Coefficients& c)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int j = row / 2;
    // The upper row of a pair leans toward the chroma row above, the lower one toward the row below.
    const int nearRow = row % 2 == 0 ? std::max(j - 1, 0) : std::min(j + 1, chromaHeight - 1);
    const int farRow = row % 2 == 0 ? std::min(j + 1, chromaHeight - 1) : std::max(j - 1, 0);
    BlendChromaRows(RowAt(u, uStride, j), RowAt(u, uStride, nearRow), RowAt(u, uStride, farRow), rows.paddedU,
                    chromaWidth);
    BlendChromaRows(RowAt(v, vStride, j), RowAt(v, vStride, nearRow), RowAt(v, vStride, farRow), rows.paddedV,
                    chromaWidth);
    SpreadChromaRow(rows.paddedU, rows.fullU, chromaWidth);
    SpreadChromaRow(rows.paddedV, rows.fullV, chromaWidth);
    WidenRow(RowAt(y, yStride, row), rows.luma, width);
    PixelsFromRow(rows.luma, rows.fullU, rows.fullV, pixels, width, c);
}

/// The plain conversion, one pass per step and row: any width, any processor.
void Yuv420ToBgrxPlain(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                       int width, int height, uint8_t* bgrx, int bgrxStride, const Coefficients& c)
{
    const PlainPixelRows rows = PlainPixelScratch(width);
    // Pixels are built as 32-bit words; an output row that is not aligned for
    // them goes through a row of its own.
    uint32_t* aligned = Sized(Scratch().upper, static_cast<size_t>(width));
    for (int row = 0; row < height; ++row) {
        uint8_t* out = RowAt(bgrx, bgrxStride, row);
        const bool direct = reinterpret_cast<uintptr_t>(out) % alignof(uint32_t) == 0;
        uint32_t* pixels = direct ? reinterpret_cast<uint32_t*>(out) : aligned;
        PlainPixelRow(y, yStride, u, uStride, v, vStride, width, height, row, pixels, rows, c);
        if (!direct)
            std::memcpy(out, pixels, static_cast<size_t>(width) * 4);
    }
}

void BgrxToYuv420Plain(const uint8_t* bgrx, int bgrxStride, int width, int height, uint8_t* y, int yStride,
                       uint8_t* u, int uStride, uint8_t* v, int vStride, const Coefficients& c)
{
    const int chromaWidth = (width + 1) / 2;
    RowScratch& s = Scratch();
    // Rows are copied into words, with an odd last pixel repeated so that
    // every chroma sample has a whole pair; the copy also takes care of
    // alignment and of the pixels' fourth bytes.
    const size_t paddedWidth = 2 * static_cast<size_t>(chromaWidth);
    uint32_t* upper = Sized(s.upper, paddedWidth);
    uint32_t* lower = Sized(s.lower, paddedWidth);
    auto load = [&](int row, uint32_t* words) {
        std::memcpy(words, RowAt(bgrx, bgrxStride, row), static_cast<size_t>(width) * 4);
        if (paddedWidth > static_cast<size_t>(width))
            words[width] = words[width - 1];
    };
    for (int row = 0; row < height; row += 2) {
        load(row, upper);
        LumaFromRow(upper, RowAt(y, yStride, row), width, c);
        const uint32_t* second = upper;
        if (row + 1 < height) {
            load(row + 1, lower);
            LumaFromRow(lower, RowAt(y, yStride, row + 1), width, c);
            second = lower;
        }
        ChromaFromRows(upper, second, RowAt(u, uStride, row / 2), RowAt(v, vStride, row / 2), chromaWidth, c);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define COLOUR_AVX2_PATH 1

// The AVX2 path: every row touched once, chroma resampled in 16-bit lanes,
// the pixels' weighted sums formed exactly in integers, and otherwise the same
// single-precision operations in the same order as the plain path
// (multiplications and additions kept apart, no fused multiply-add), so both
// give the same bytes.
// Lambdas do not take their function's target attribute, so the whole
// section is compiled for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define COLOUR_AVX2 __attribute__((target("avx2")))

/// The narrowest pictures the AVX2 path takes; narrower ones are all edge.
constexpr int kAvx2PixelsFromYuvWidth = 32;
constexpr int kAvx2YuvFromPixelsWidth = 16;

bool HasAvx2()
{
    static const bool has = [] {
        // The module may be loaded before anything else asked about the processor.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

/// Calls block(x) for blocks of size pixels from x = 0 across a row of at
/// least size pixels, in one place so that the block is inlined. A last block
/// that does not fit overlaps the one before (blocks are pure, so pixels done
/// twice come out the same), starting at an even column so that it holds
/// whole chroma samples; an odd last pixel is left to the caller.
template <typename Block>
inline __attribute__((always_inline)) void ForEachBlock(int width, int size, Block&& block)
{
    const int last = (width - size) & ~1;
    for (int x = 0;; x += size) {
        x = std::min(x, last);
        block(x);
        if (x == last)
            break;
    }
}

/// A 16-bit weight pair in every word, low then high, for the multiply-adds.
inline int32_t WeightPair(int32_t low, int32_t high)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                static_cast<uint16_t>(low));
}

COLOUR_AVX2 inline __m256i WeightPairs256(int32_t low, int32_t high)
{
    return _mm256_set1_epi32(WeightPair(low, high));
}

/// LimitedStep in sixteen 16-bit lanes. Values are at most 8 x 255, so
/// eight times a difference still fits.
COLOUR_AVX2 inline __m256i LimitedSteps(__m256i centre, __m256i nearValue, __m256i farValue)
{
    const __m256i toNear = _mm256_sub_epi16(nearValue, centre);
    const __m256i toFar = _mm256_sub_epi16(farValue, centre);
    const __m256i limit =
        _mm256_slli_epi16(_mm256_min_epi16(_mm256_abs_epi16(toNear), _mm256_abs_epi16(toFar)), 3);
    const __m256i step = _mm256_max_epi16(_mm256_min_epi16(_mm256_sub_epi16(nearValue, farValue), limit),
                                          _mm256_sub_epi16(_mm256_setzero_si256(), limit));
    const __m256i opposite = _mm256_srai_epi16(_mm256_xor_si256(toNear, toFar), 15);
    return _mm256_and_si256(step, opposite);
}

/// BlendChromaRows for both luma rows of a chroma row at once: the lower row
/// leans the other way, so its step is the upper row's negated.
COLOUR_AVX2 void BlendChromaRowPair(const uint8_t* __restrict centre, const uint8_t* __restrict above,
                                    const uint8_t* __restrict below, int16_t* __restrict upper,
                                    int16_t* __restrict lower, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i)));
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i)));
        const __m256i step = LimitedSteps(c, a, b);
        const __m256i eighths = _mm256_slli_epi16(c, 3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper + i + 1), _mm256_add_epi16(eighths, step));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower + i + 1), _mm256_sub_epi16(eighths, step));
    }
    for (; i < count; ++i) {
        const int32_t step = LimitedStep(centre[i], above[i], below[i]);
        upper[i + 1] = static_cast<int16_t>(8 * centre[i] + step);
        lower[i + 1] = static_cast<int16_t>(8 * centre[i] - step);
    }
    upper[0] = upper[1];
    upper[count + 1] = upper[count];
    lower[0] = lower[1];
    lower[count + 1] = lower[count];
}

/// One row of pixels (width at least kAvx2PixelsFromYuvWidth) from its luma
/// and its two blended chroma rows, 32 pixels at a time; a last block that
/// does not fit overlaps the one before, and an odd last pixel is done alone.
COLOUR_AVX2 void PixelRowAvx2(const uint8_t* y, const int16_t* paddedU, const int16_t* paddedV, uint8_t* out,
                              int width, const Coefficients& c)
{
    const __m256 lY = _mm256_set1_ps(c.lY), lOffset = _mm256_set1_ps(c.lOffset);
    const __m256 bU = _mm256_set1_ps(c.bU / 64.0f), gU = _mm256_set1_ps(c.gU / 64.0f);
    const __m256 gV = _mm256_set1_ps(c.gV / 64.0f), rV = _mm256_set1_ps(c.rV / 64.0f);
    const __m256i neutral = _mm256_set1_epi16(128 * 64);
    // After packing, a lane holds blue, green, red, zero bytes of four pixels in turn.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12,
                                                1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    // Sixty-fourths less the neutral value of sixteen samples' 32 pixels:
    // pixels 0-7 and 16-23 in low, 8-15 and 24-31 in high.
    auto spread = [&](const int16_t* padded, __m256i& low, __m256i& high) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded));
        const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded + 1));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded + 2));
        const __m256i step = LimitedSteps(centre, left, right);
        const __m256i base = _mm256_sub_epi16(_mm256_slli_epi16(centre, 3), neutral);
        const __m256i even = _mm256_add_epi16(base, step);
        const __m256i odd = _mm256_sub_epi16(base, step);
        low = _mm256_unpacklo_epi16(even, odd);
        high = _mm256_unpackhi_epi16(even, odd);
    };
    auto eight = [&](const uint8_t* luma, __m128i cb, __m128i cr, uint8_t* pixels) {
        const __m256 yf =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma))));
        const __m256 cbf = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(cb));
        const __m256 crf = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(cr));
        const __m256 light = _mm256_add_ps(_mm256_mul_ps(lY, yf), lOffset);
        const __m256i b = _mm256_cvttps_epi32(_mm256_add_ps(light, _mm256_mul_ps(bU, cbf)));
        const __m256i g = _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_add_ps(light, _mm256_mul_ps(gU, cbf)), _mm256_mul_ps(gV, crf)));
        const __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(light, _mm256_mul_ps(rV, crf)));
        // Saturating packs clamp to 0..255 as ToByte does.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), _mm256_shuffle_epi8(bytes, interleave));
    };
    auto block = [&](int x) {
        __m256i uLow, uHigh, vLow, vHigh;
        spread(paddedU + x / 2, uLow, uHigh);
        spread(paddedV + x / 2, vLow, vHigh);
        eight(y + x, _mm256_castsi256_si128(uLow), _mm256_castsi256_si128(vLow), out + 4 * x);
        eight(y + x + 8, _mm256_castsi256_si128(uHigh), _mm256_castsi256_si128(vHigh), out + 4 * (x + 8));
        eight(y + x + 16, _mm256_extracti128_si256(uLow, 1), _mm256_extracti128_si256(vLow, 1), out + 4 * (x + 16));
        eight(y + x + 24, _mm256_extracti128_si256(uHigh, 1), _mm256_extracti128_si256(vHigh, 1),
              out + 4 * (x + 24));
    };
    ForEachBlock(width, 32, block);
    if (width % 2 != 0) {
        const int i = width / 2;
        const int32_t luma = y[width - 1];
        const int32_t cb = 8 * paddedU[i + 1] + LimitedStep(paddedU[i + 1], paddedU[i], paddedU[i + 2]);
        const int32_t cr = 8 * paddedV[i + 1] + LimitedStep(paddedV[i + 1], paddedV[i], paddedV[i + 2]);
        uint32_t pixel = 0;
        PixelsFromRow(&luma, &cb, &cr, &pixel, 1, c);
        std::memcpy(out + 4 * (width - 1), &pixel, 4);
    }
}

/// One row of pixels from its luma and its two blended chroma rows.
using PixelRowFunction = void (*)(const uint8_t* y, const int16_t* paddedU, const int16_t* paddedV, uint8_t* out,
                                  int width, const Coefficients& c);

/// Pixel rows 2j and 2j + 1 (when there is one) of the picture, through one of the vector
/// paths' pixel rows, into upper and lower.
COLOUR_AVX2 void PixelRowPairVector(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                                    int vStride, int width, int height, int j, uint8_t* upper, uint8_t* lower,
                                    const Coefficients& c, PixelRowFunction pixelRow)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    RowScratch& s = Scratch();
    const size_t padded = static_cast<size_t>(chromaWidth) + 2;
    int16_t* upperU = Sized(s.upperU, padded);
    int16_t* lowerU = Sized(s.lowerU, padded);
    int16_t* upperV = Sized(s.upperV, padded);
    int16_t* lowerV = Sized(s.lowerV, padded);
    const int above = std::max(j - 1, 0);
    const int below = std::min(j + 1, chromaHeight - 1);
    BlendChromaRowPair(RowAt(u, uStride, j), RowAt(u, uStride, above), RowAt(u, uStride, below), upperU, lowerU,
                       chromaWidth);
    BlendChromaRowPair(RowAt(v, vStride, j), RowAt(v, vStride, above), RowAt(v, vStride, below), upperV, lowerV,
                       chromaWidth);
    pixelRow(RowAt(y, yStride, 2 * j), upperU, upperV, upper, width, c);
    if (2 * j + 1 < height)
        pixelRow(RowAt(y, yStride, 2 * j + 1), lowerU, lowerV, lower, width, c);
}

/// The picture row pair by row pair through one of the vector paths' pixel rows.
COLOUR_AVX2 void Yuv420ToBgrxVector(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                                    int vStride, int width, int height, uint8_t* bgrx, int bgrxStride,
                                    const Coefficients& c, PixelRowFunction pixelRow)
{
    const int chromaHeight = (height + 1) / 2;
    const int rowBytes = width * 4;
    for (int j = 0; j < chromaHeight; ++j) {
        // Rows a stride apart, often stored bottom row first, defeat the hardware's
        // prefetching: the lines of the next two target rows are claimed during these.
        for (int next = 2 * j + 2; next < 2 * j + 4 && next < height; ++next) {
            uint8_t* ahead = RowAt(bgrx, bgrxStride, next);
            for (int offset = 0; offset < rowBytes; offset += 64)
                __builtin_prefetch(ahead + offset, 1, 3);
        }
        uint8_t* lower = 2 * j + 1 < height ? RowAt(bgrx, bgrxStride, 2 * j + 1) : nullptr;
        PixelRowPairVector(y, yStride, u, uStride, v, vStride, width, height, j, RowAt(bgrx, bgrxStride, 2 * j), lower,
                           c, pixelRow);
    }
}

/// Luma of two rows of pixels and chroma of their 2 x 2 blocks (width at
/// least kAvx2YuvFromPixelsWidth), 16 pixels at a time, the last block
/// overlapping as above. An odd last row comes as lower = upper with no
/// lowerLuma.
COLOUR_AVX2 void YuvFromRowPairAvx2(const uint8_t* upper, const uint8_t* lower, uint8_t* upperLuma,
                                    uint8_t* lowerLuma, uint8_t* u, uint8_t* v, int width, const Coefficients& c)
{
    const __m256i lumaBlueRed = WeightPairs256(c.wB, c.wR), lumaGreen = WeightPairs256(c.wG, 0);
    const __m256i blueBlueRed = WeightPairs256(c.uB, c.uR), redBlueRed = WeightPairs256(c.vB, c.vR);
    // Green weighs the same in both differences (uG = vG).
    const __m256i chromaGreen = WeightPairs256(c.uG, 0);
    const __m256 yScale = _mm256_set1_ps(c.yScale), yOffset = _mm256_set1_ps(c.yOffset);
    const __m256 uScale = _mm256_set1_ps(c.uScale), vScale = _mm256_set1_ps(c.vScale);
    const __m256 cOffset = _mm256_set1_ps(c.cOffset);
    const __m256i evenBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i rowOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Eight pixels as 16-bit blue and red (even) and green and the fourth byte (odd).
    struct Halves {
        __m256i even, odd;
    };
    auto split = [&](const uint8_t* pixels) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
        return Halves{_mm256_and_si256(words, evenBytes), _mm256_srli_epi16(words, 8)};
    };
    auto scaled = [&](__m256i sum, __m256 scale, __m256 offset) {
        return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), scale), offset));
    };
    auto luma = [&](const Halves& p) {
        return scaled(_mm256_add_epi32(_mm256_madd_epi16(p.even, lumaBlueRed), _mm256_madd_epi16(p.odd, lumaGreen)),
                      yScale, yOffset);
    };
    auto block = [&](int x) {
        const Halves upper0 = split(upper + 4 * x), upper1 = split(upper + 4 * x + 32);
        const Halves lower0 = split(lower + 4 * x), lower1 = split(lower + 4 * x + 32);
        const __m256i upperY = _mm256_packs_epi32(luma(upper0), luma(upper1));
        const __m256i lowerY = lowerLuma ? _mm256_packs_epi32(luma(lower0), luma(lower1)) : upperY;
        const __m256i bothY = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(upperY, lowerY), rowOrder);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(upperLuma + x), _mm256_castsi256_si128(bothY));
        if (lowerLuma)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lowerLuma + x), _mm256_extracti128_si256(bothY, 1));
        // Sums of the 2 x 2 blocks, two to a word (each at most 4 x 255, so
        // the halves never carry), in the order 0, 1, 4, 5 | 2, 3, 6, 7.
        const __m256i even = _mm256_hadd_epi32(_mm256_add_epi16(upper0.even, lower0.even),
                                               _mm256_add_epi16(upper1.even, lower1.even));
        const __m256i odd = _mm256_hadd_epi32(_mm256_add_epi16(upper0.odd, lower0.odd),
                                              _mm256_add_epi16(upper1.odd, lower1.odd));
        const __m256i green = _mm256_madd_epi16(odd, chromaGreen);
        const __m256i cb = scaled(_mm256_add_epi32(_mm256_madd_epi16(even, blueBlueRed), green), uScale, cOffset);
        const __m256i cr = scaled(_mm256_add_epi32(_mm256_madd_epi16(even, redBlueRed), green), vScale, cOffset);
        // Bytes cb 0 1 4 5, cr 0 1 4 5 in the low lane, 2 3 6 7 in the high one.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(cb, cr), _mm256_setzero_si256());
        const __m128i ordered =
            _mm_unpacklo_epi16(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), ordered);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_srli_si128(ordered, 8));
    };
    ForEachBlock(width, 16, block);
    if (width % 2 != 0) {
        // The odd last pixel counts twice in its chroma sample.
        uint32_t upperPair[2], lowerPair[2];
        std::memcpy(&upperPair[0], upper + 4 * (width - 1), 4);
        std::memcpy(&lowerPair[0], lower + 4 * (width - 1), 4);
        upperPair[1] = upperPair[0];
        lowerPair[1] = lowerPair[0];
        LumaFromRow(upperPair, upperLuma + width - 1, 1, c);
        if (lowerLuma)
            LumaFromRow(lowerPair, lowerLuma + width - 1, 1, c);
        ChromaFromRows(upperPair, lowerPair, u + width / 2, v + width / 2, 1, c);
    }
}

/// Luma of two rows of pixels and chroma of their 2 x 2 blocks.
using YuvRowPairFunction = void (*)(const uint8_t* upper, const uint8_t* lower, uint8_t* upperLuma,
                                    uint8_t* lowerLuma, uint8_t* u, uint8_t* v, int width, const Coefficients& c);

/// The picture two rows at a time through one of the vector paths' row pairs.
COLOUR_AVX2 void BgrxToYuv420Vector(const uint8_t* bgrx, int bgrxStride, int width, int height, uint8_t* y,
                                    int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride,
                                    const Coefficients& c, YuvRowPairFunction rowPair)
{
    const int rowBytes = width * 4;
    for (int row = 0; row < height; row += 2) {
        const bool pair = row + 1 < height;
        const uint8_t* upper = RowAt(bgrx, bgrxStride, row);
        // The pictures come from another core's cache or from memory, and rows a stride
        // apart defeat the hardware's prefetching: the next pair is fetched during this one.
        for (int next = row + 2; next < row + 4 && next < height; ++next) {
            const uint8_t* ahead = RowAt(bgrx, bgrxStride, next);
            for (int offset = 0; offset < rowBytes; offset += 64)
                _mm_prefetch(reinterpret_cast<const char*>(ahead + offset), _MM_HINT_T0);
        }
        rowPair(upper, pair ? RowAt(bgrx, bgrxStride, row + 1) : upper, RowAt(y, yStride, row),
                pair ? RowAt(y, yStride, row + 1) : nullptr, RowAt(u, uStride, row / 2), RowAt(v, vStride, row / 2),
                width, c);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The AVX-512 path: the AVX2 path's steps on twice the lanes, the same
// operations in the same order.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// GCC 12 takes the intrinsics' deliberately undefined results for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

constexpr int kAvx512PixelsFromYuvWidth = 64;
constexpr int kAvx512YuvFromPixelsWidth = 32;

bool HasAvx512()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return has;
}

inline __m512i WeightPairs512(int32_t low, int32_t high)
{
    return _mm512_set1_epi32(WeightPair(low, high));
}

/// LimitedSteps in thirty-two 16-bit lanes.
inline __m512i LimitedSteps512(__m512i centre, __m512i nearValue, __m512i farValue)
{
    const __m512i toNear = _mm512_sub_epi16(nearValue, centre);
    const __m512i toFar = _mm512_sub_epi16(farValue, centre);
    const __m512i limit =
        _mm512_slli_epi16(_mm512_min_epi16(_mm512_abs_epi16(toNear), _mm512_abs_epi16(toFar)), 3);
    const __m512i step = _mm512_max_epi16(_mm512_min_epi16(_mm512_sub_epi16(nearValue, farValue), limit),
                                          _mm512_sub_epi16(_mm512_setzero_si512(), limit));
    const __m512i opposite = _mm512_srai_epi16(_mm512_xor_si512(toNear, toFar), 15);
    return _mm512_and_si512(step, opposite);
}

/// PixelRowAvx2 64 pixels at a time (width at least kAvx512PixelsFromYuvWidth).
void PixelRowAvx512(const uint8_t* y, const int16_t* paddedU, const int16_t* paddedV, uint8_t* out, int width,
                    const Coefficients& c)
{
    const __m512 lY = _mm512_set1_ps(c.lY), lOffset = _mm512_set1_ps(c.lOffset);
    const __m512 bU = _mm512_set1_ps(c.bU / 64.0f), gU = _mm512_set1_ps(c.gU / 64.0f);
    const __m512 gV = _mm512_set1_ps(c.gV / 64.0f), rV = _mm512_set1_ps(c.rV / 64.0f);
    const __m512i neutral = _mm512_set1_epi16(128 * 64);
    const __m512i interleave = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m512i zero = _mm512_setzero_si512();
    // Lane k of the result takes even[k / 2] for even k, odd[k / 2] for odd k
    // (index 32 and up selects the second source).
    alignas(64) static const int16_t kFirstHalf[32] = {0,  32, 1,  33, 2,  34, 3,  35, 4,  36, 5,
                                                       37, 6,  38, 7,  39, 8,  40, 9,  41, 10, 42,
                                                       11, 43, 12, 44, 13, 45, 14, 46, 15, 47};
    alignas(64) static const int16_t kSecondHalf[32] = {16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21,
                                                        53, 22, 54, 23, 55, 24, 56, 25, 57, 26, 58,
                                                        27, 59, 28, 60, 29, 61, 30, 62, 31, 63};
    const __m512i firstHalf = _mm512_load_si512(kFirstHalf);
    const __m512i secondHalf = _mm512_load_si512(kSecondHalf);
    // Sixty-fourths less the neutral value of 32 samples' 64 pixels, in order.
    auto spread = [&](const int16_t* padded, __m512i& first, __m512i& second) {
        const __m512i left = _mm512_loadu_si512(padded);
        const __m512i centre = _mm512_loadu_si512(padded + 1);
        const __m512i right = _mm512_loadu_si512(padded + 2);
        const __m512i step = LimitedSteps512(centre, left, right);
        const __m512i base = _mm512_sub_epi16(_mm512_slli_epi16(centre, 3), neutral);
        const __m512i even = _mm512_add_epi16(base, step);
        const __m512i odd = _mm512_sub_epi16(base, step);
        first = _mm512_permutex2var_epi16(even, firstHalf, odd);
        second = _mm512_permutex2var_epi16(even, secondHalf, odd);
    };
    auto sixteen = [&](const uint8_t* luma, __m256i cb, __m256i cr, uint8_t* pixels) {
        const __m512 yf =
            _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma))));
        const __m512 cbf = _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(cb));
        const __m512 crf = _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(cr));
        const __m512 light = _mm512_add_ps(_mm512_mul_ps(lY, yf), lOffset);
        const __m512i b = _mm512_cvttps_epi32(_mm512_add_ps(light, _mm512_mul_ps(bU, cbf)));
        const __m512i g = _mm512_cvttps_epi32(
            _mm512_add_ps(_mm512_add_ps(light, _mm512_mul_ps(gU, cbf)), _mm512_mul_ps(gV, crf)));
        const __m512i r = _mm512_cvttps_epi32(_mm512_add_ps(light, _mm512_mul_ps(rV, crf)));
        const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(b, g), _mm512_packs_epi32(r, zero));
        _mm512_storeu_si512(pixels, _mm512_shuffle_epi8(bytes, interleave));
    };
    auto block = [&](int x) {
        __m512i uFirst, uSecond, vFirst, vSecond;
        spread(paddedU + x / 2, uFirst, uSecond);
        spread(paddedV + x / 2, vFirst, vSecond);
        sixteen(y + x, _mm512_castsi512_si256(uFirst), _mm512_castsi512_si256(vFirst), out + 4 * x);
        sixteen(y + x + 16, _mm512_extracti64x4_epi64(uFirst, 1), _mm512_extracti64x4_epi64(vFirst, 1),
                out + 4 * (x + 16));
        sixteen(y + x + 32, _mm512_castsi512_si256(uSecond), _mm512_castsi512_si256(vSecond), out + 4 * (x + 32));
        sixteen(y + x + 48, _mm512_extracti64x4_epi64(uSecond, 1), _mm512_extracti64x4_epi64(vSecond, 1),
                out + 4 * (x + 48));
    };
    ForEachBlock(width, 64, block);
    if (width % 2 != 0) {
        const int i = width / 2;
        const int32_t luma = y[width - 1];
        const int32_t cb = 8 * paddedU[i + 1] + LimitedStep(paddedU[i + 1], paddedU[i], paddedU[i + 2]);
        const int32_t cr = 8 * paddedV[i + 1] + LimitedStep(paddedV[i + 1], paddedV[i], paddedV[i + 2]);
        uint32_t pixel = 0;
        PixelsFromRow(&luma, &cb, &cr, &pixel, 1, c);
        std::memcpy(out + 4 * (width - 1), &pixel, 4);
    }
}

/// YuvFromRowPairAvx2 32 pixels at a time (width at least kAvx512YuvFromPixelsWidth).
void YuvFromRowPairAvx512(const uint8_t* upper, const uint8_t* lower, uint8_t* upperLuma, uint8_t* lowerLuma,
                          uint8_t* u, uint8_t* v, int width, const Coefficients& c)
{
    const __m512i lumaBlueRed = WeightPairs512(c.wB, c.wR), lumaGreen = WeightPairs512(c.wG, 0);
    const __m512i blueBlueRed = WeightPairs512(c.uB, c.uR), redBlueRed = WeightPairs512(c.vB, c.vR);
    // Green weighs the same in both differences (uG = vG).
    const __m512i chromaGreen = WeightPairs512(c.uG, 0);
    const __m512 yScale = _mm512_set1_ps(c.yScale), yOffset = _mm512_set1_ps(c.yOffset);
    const __m512 uScale = _mm512_set1_ps(c.uScale), vScale = _mm512_set1_ps(c.vScale);
    const __m512 cOffset = _mm512_set1_ps(c.cOffset);
    const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
    // After packing, lane l holds four pixels of each row vector: upper 0, upper 1, lower 0, lower 1.
    const __m512i rowOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i evenLanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i oddLanes = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i zero = _mm512_setzero_si512();
    struct Halves {
        __m512i even, odd;
    };
    auto split = [&](const uint8_t* pixels) {
        const __m512i words = _mm512_loadu_si512(pixels);
        return Halves{_mm512_and_si512(words, evenBytes), _mm512_srli_epi16(words, 8)};
    };
    auto scaled = [&](__m512i sum, __m512 scale, __m512 offset) {
        return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(sum), scale), offset));
    };
    auto luma = [&](const Halves& p) {
        return scaled(_mm512_add_epi32(_mm512_madd_epi16(p.even, lumaBlueRed), _mm512_madd_epi16(p.odd, lumaGreen)),
                      yScale, yOffset);
    };
    // Pairs of neighbouring words added, sixteen pixels from each of a and b.
    auto pairs = [&](__m512i a, __m512i b) {
        return _mm512_add_epi32(_mm512_permutex2var_epi32(a, evenLanes, b), _mm512_permutex2var_epi32(a, oddLanes, b));
    };
    // Clamped below, then narrowed with saturation above: ToByte.
    auto bytes = [&](__m512i value) { return _mm512_cvtusepi32_epi8(_mm512_max_epi32(value, zero)); };
    auto block = [&](int x) {
        const Halves upper0 = split(upper + 4 * x), upper1 = split(upper + 4 * x + 64);
        const Halves lower0 = split(lower + 4 * x), lower1 = split(lower + 4 * x + 64);
        const __m512i upperY = _mm512_packs_epi32(luma(upper0), luma(upper1));
        const __m512i lowerY = lowerLuma ? _mm512_packs_epi32(luma(lower0), luma(lower1)) : upperY;
        const __m512i bothY = _mm512_permutexvar_epi32(rowOrder, _mm512_packus_epi16(upperY, lowerY));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(upperLuma + x), _mm512_castsi512_si256(bothY));
        if (lowerLuma)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lowerLuma + x), _mm512_extracti64x4_epi64(bothY, 1));
        const __m512i even = pairs(_mm512_add_epi16(upper0.even, lower0.even), _mm512_add_epi16(upper1.even, lower1.even));
        const __m512i odd = pairs(_mm512_add_epi16(upper0.odd, lower0.odd), _mm512_add_epi16(upper1.odd, lower1.odd));
        const __m512i green = _mm512_madd_epi16(odd, chromaGreen);
        const __m512i cb = scaled(_mm512_add_epi32(_mm512_madd_epi16(even, blueBlueRed), green), uScale, cOffset);
        const __m512i cr = scaled(_mm512_add_epi32(_mm512_madd_epi16(even, redBlueRed), green), vScale, cOffset);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), bytes(cb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), bytes(cr));
    };
    ForEachBlock(width, 32, block);
    if (width % 2 != 0) {
        uint32_t upperPair[2], lowerPair[2];
        std::memcpy(&upperPair[0], upper + 4 * (width - 1), 4);
        std::memcpy(&lowerPair[0], lower + 4 * (width - 1), 4);
        upperPair[1] = upperPair[0];
        lowerPair[1] = lowerPair[0];
        LumaFromRow(upperPair, upperLuma + width - 1, 1, c);
        if (lowerLuma)
            LumaFromRow(lowerPair, lowerLuma + width - 1, 1, c);
        ChromaFromRows(upperPair, lowerPair, u + width / 2, v + width / 2, 1, c);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
#endif

} // namespace

void ConvertYuv420ToBgrx(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                         int width, int height, uint8_t* bgrx, int bgrxStride, ColourMatrix matrix, ColourRange range)
{
    if (width < 1 || height < 1)
        return;
    const Coefficients& c = CoefficientsFor(matrix, range);
#ifdef COLOUR_AVX2_PATH
    if (width >= kAvx512PixelsFromYuvWidth && HasAvx512()) {
        Yuv420ToBgrxVector(y, yStride, u, uStride, v, vStride, width, height, bgrx, bgrxStride, c, PixelRowAvx512);
        return;
    }
    if (width >= kAvx2PixelsFromYuvWidth && HasAvx2()) {
        Yuv420ToBgrxVector(y, yStride, u, uStride, v, vStride, width, height, bgrx, bgrxStride, c, PixelRowAvx2);
        return;
    }
#endif
    Yuv420ToBgrxPlain(y, yStride, u, uStride, v, vStride, width, height, bgrx, bgrxStride, c);
}

void ConvertBgrxToYuv420(const uint8_t* bgrx, int bgrxStride, int width, int height, uint8_t* y, int yStride,
                         uint8_t* u, int uStride, uint8_t* v, int vStride, ColourMatrix matrix, ColourRange range)
{
    if (width < 1 || height < 1)
        return;
    const Coefficients& c = CoefficientsFor(matrix, range);
#ifdef COLOUR_AVX2_PATH
    if (width >= kAvx512YuvFromPixelsWidth && HasAvx512()) {
        BgrxToYuv420Vector(bgrx, bgrxStride, width, height, y, yStride, u, uStride, v, vStride, c,
                           YuvFromRowPairAvx512);
        return;
    }
    if (width >= kAvx2YuvFromPixelsWidth && HasAvx2()) {
        BgrxToYuv420Vector(bgrx, bgrxStride, width, height, y, yStride, u, uStride, v, vStride, c,
                           YuvFromRowPairAvx2);
        return;
    }
#endif
    BgrxToYuv420Plain(bgrx, bgrxStride, width, height, y, yStride, u, uStride, v, vStride, c);
}

void ConvertYuv420ThroughPixels(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                                int vStride, int width, int height, ColourMatrix fromMatrix, ColourRange fromRange,
                                uint8_t* targetY, int targetYStride, uint8_t* targetU, int targetUStride,
                                uint8_t* targetV, int targetVStride, ColourMatrix toMatrix, ColourRange toRange)
{
    if (width < 1 || height < 1)
        return;
    const Coefficients& from = CoefficientsFor(fromMatrix, fromRange);
    const Coefficients& to = CoefficientsFor(toMatrix, toRange);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // Two rows of pixels, each with room for an odd last pixel repeated.
    thread_local std::vector<uint32_t> pixelRows;
    const size_t paddedWidth = 2 * static_cast<size_t>(chromaWidth);
    if (pixelRows.size() < 2 * paddedWidth)
        pixelRows.resize(2 * paddedWidth);
    uint32_t* const upper = pixelRows.data();
    uint32_t* const lower = upper + paddedWidth;
    const auto* upperBytes = reinterpret_cast<const uint8_t*>(upper);
    const auto* lowerBytes = reinterpret_cast<const uint8_t*>(lower);
    // Each direction takes the path its own conversion takes at this width; all give the same bytes.
#ifdef COLOUR_AVX2_PATH
    PixelRowFunction pixelRow = nullptr;
    YuvRowPairFunction rowPair = nullptr;
    if (width >= kAvx512PixelsFromYuvWidth && HasAvx512())
        pixelRow = PixelRowAvx512;
    else if (width >= kAvx2PixelsFromYuvWidth && HasAvx2())
        pixelRow = PixelRowAvx2;
    if (width >= kAvx512YuvFromPixelsWidth && HasAvx512())
        rowPair = YuvFromRowPairAvx512;
    else if (width >= kAvx2YuvFromPixelsWidth && HasAvx2())
        rowPair = YuvFromRowPairAvx2;
    const bool vectorPixels = pixelRow != nullptr;
#else
    const bool vectorPixels = false;
#endif
    PlainPixelRows plain{};
    if (!vectorPixels)
        plain = PlainPixelScratch(width);
    for (int j = 0; j < chromaHeight; ++j) {
        const int row = 2 * j;
        const bool pair = row + 1 < height;
        if (vectorPixels) {
#ifdef COLOUR_AVX2_PATH
            PixelRowPairVector(y, yStride, u, uStride, v, vStride, width, height, j, reinterpret_cast<uint8_t*>(upper),
                               reinterpret_cast<uint8_t*>(lower), from, pixelRow);
#endif
        } else {
            PlainPixelRow(y, yStride, u, uStride, v, vStride, width, height, row, upper, plain, from);
            if (pair)
                PlainPixelRow(y, yStride, u, uStride, v, vStride, width, height, row + 1, lower, plain, from);
        }
        uint8_t* const lumaRow = RowAt(targetY, targetYStride, row);
        uint8_t* const nextLumaRow = pair ? RowAt(targetY, targetYStride, row + 1) : nullptr;
        uint8_t* const uRow = RowAt(targetU, targetUStride, j);
        uint8_t* const vRow = RowAt(targetV, targetVStride, j);
#ifdef COLOUR_AVX2_PATH
        if (rowPair) {
            rowPair(upperBytes, pair ? lowerBytes : upperBytes, lumaRow, nextLumaRow, uRow, vRow, width, to);
            continue;
        }
#endif
        if (paddedWidth > static_cast<size_t>(width)) {
            upper[width] = upper[width - 1];
            lower[width] = lower[width - 1];
        }
        LumaFromRow(upper, lumaRow, width, to);
        if (pair)
            LumaFromRow(lower, nextLumaRow, width, to);
        ChromaFromRows(upper, pair ? lower : upper, uRow, vRow, chromaWidth, to);
    }
}

namespace {

/// One Y'CbCr to Y'CbCr conversion: luma from the source's luma and centred chroma, chroma
/// from the source's centred chroma alone (luma cancels out of the colour differences),
/// each plus an offset that also rounds to nearest.
struct ColourTransform {
    float yFromY, yFromU, yFromV, yOffset;
    float uFromU, uFromV, vFromU, vFromV;
};

ColourTransform MakeColourTransform(ColourMatrix fromMatrix, ColourRange fromRange, ColourMatrix toMatrix,
                                    ColourRange toRange)
{
    struct Weights {
        double kr, kb, yScale, yOffset, cScale;
    };
    const auto weights = [](ColourMatrix matrix, ColourRange range) {
        const bool limited = range == ColourRange::Limited;
        return Weights{matrix == ColourMatrix::Bt709 ? 0.2126 : 0.299, matrix == ColourMatrix::Bt709 ? 0.0722 : 0.114,
                       limited ? 219.0 : 255.0, limited ? 16.0 : 0.0, limited ? 224.0 : 255.0};
    };
    const Weights from = weights(fromMatrix, fromRange);
    const Weights to = weights(toMatrix, toRange);
    // Light and the two differences (0 to 1, and -1/2 to 1/2) in the target's matrix from
    // those in the source's, through red, green and blue.
    struct Yuv {
        double y, u, v;
    };
    const auto convert = [&](Yuv in) {
        const double r = in.y + 2.0 * (1.0 - from.kr) * in.v;
        const double b = in.y + 2.0 * (1.0 - from.kb) * in.u;
        const double g = (in.y - from.kr * r - from.kb * b) / (1.0 - from.kr - from.kb);
        const double y = to.kr * r + (1.0 - to.kr - to.kb) * g + to.kb * b;
        return Yuv{y, (b - y) / (2.0 * (1.0 - to.kb)), (r - y) / (2.0 * (1.0 - to.kr))};
    };
    const Yuv ofU = convert({0.0, 1.0, 0.0});
    const Yuv ofV = convert({0.0, 0.0, 1.0});
    ColourTransform t{};
    // In codes: light = (Y - yOffset) / yScale, a difference = (C - 128) / cScale.
    t.yFromY = static_cast<float>(to.yScale / from.yScale);
    t.yFromU = static_cast<float>(ofU.y * to.yScale / from.cScale);
    t.yFromV = static_cast<float>(ofV.y * to.yScale / from.cScale);
    t.yOffset = static_cast<float>(to.yOffset - from.yOffset * to.yScale / from.yScale + 0.5);
    t.uFromU = static_cast<float>(ofU.u * to.cScale / from.cScale);
    t.uFromV = static_cast<float>(ofV.u * to.cScale / from.cScale);
    t.vFromU = static_cast<float>(ofU.v * to.cScale / from.cScale);
    t.vFromV = static_cast<float>(ofV.v * to.cScale / from.cScale);
    return t;
}

COLOUR_INLINE uint8_t CodeOf(float value)
{
    return static_cast<uint8_t>(std::min(std::max(value, 0.0f), 255.0f));
}

/// The centred chroma at each luma sample of a row, between the chroma row nearest it and the
/// next nearest (three parts to one), and in the row between the nearest two samples likewise:
/// chroma sits between its luma rows and columns, and the luma of a matrix change takes
/// it where the luma is, as the pixel path's resampling does.
COLOUR_VECTORIZE void SpreadCentredRow(const uint8_t* __restrict nearRow, const uint8_t* __restrict farRow,
                                       float* __restrict blended, float* __restrict spread, int width)
{
    const int chromaWidth = (width + 1) / 2;
    for (int x = 0; x < chromaWidth; ++x)
        blended[x] = 0.75f * static_cast<float>(nearRow[x]) + 0.25f * static_cast<float>(farRow[x]) - 128.0f;
    for (int x = 0; x < width; ++x) {
        const int sample = x / 2;
        const int other = x % 2 == 0 ? std::max(sample - 1, 0) : std::min(sample + 1, chromaWidth - 1);
        spread[x] = 0.75f * blended[sample] + 0.25f * blended[other];
    }
}

COLOUR_VECTORIZE void LumaColoursRow(const uint8_t* __restrict y, const float* __restrict cu,
                                     const float* __restrict cv, uint8_t* __restrict out, int width,
                                     const ColourTransform& t)
{
    for (int x = 0; x < width; ++x)
        out[x] = CodeOf(static_cast<float>(y[x]) * t.yFromY + cu[x] * t.yFromU + cv[x] * t.yFromV + t.yOffset);
}

COLOUR_VECTORIZE void ChromaColoursRow(const uint8_t* __restrict u, const uint8_t* __restrict v,
                                       uint8_t* __restrict outU, uint8_t* __restrict outV, int width,
                                       const ColourTransform& t)
{
    for (int x = 0; x < width; ++x) {
        const float cu = static_cast<float>(u[x]) - 128.0f;
        const float cv = static_cast<float>(v[x]) - 128.0f;
        outU[x] = CodeOf(cu * t.uFromU + cv * t.uFromV + 128.5f);
        outV[x] = CodeOf(cu * t.vFromU + cv * t.vFromV + 128.5f);
    }
}

} // namespace

void ConvertYuv420Colours(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                          int width, int height, ColourMatrix fromMatrix, ColourRange fromRange, uint8_t* targetY,
                          int targetYStride, uint8_t* targetU, int targetUStride, uint8_t* targetV,
                          int targetVStride, ColourMatrix toMatrix, ColourRange toRange)
{
    if (width < 1 || height < 1)
        return;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (fromMatrix == toMatrix && fromRange == toRange) {
        for (int row = 0; row < height; ++row)
            std::memcpy(RowAt(targetY, targetYStride, row), RowAt(y, yStride, row), static_cast<size_t>(width));
        for (int row = 0; row < chromaHeight; ++row) {
            std::memcpy(RowAt(targetU, targetUStride, row), RowAt(u, uStride, row), static_cast<size_t>(chromaWidth));
            std::memcpy(RowAt(targetV, targetVStride, row), RowAt(v, vStride, row), static_cast<size_t>(chromaWidth));
        }
        return;
    }
    const ColourTransform t = MakeColourTransform(fromMatrix, fromRange, toMatrix, toRange);
    thread_local std::vector<float> rows;
    const size_t count = static_cast<size_t>(width);
    if (rows.size() < 3 * count)
        rows.resize(3 * count);
    float* const cu = rows.data();
    float* const cv = cu + count;
    float* const blended = cv + count;
    for (int row = 0; row < height; ++row) {
        const int nearest = row / 2;
        const int next = row % 2 == 0 ? std::max(nearest - 1, 0) : std::min(nearest + 1, chromaHeight - 1);
        SpreadCentredRow(RowAt(u, uStride, nearest), RowAt(u, uStride, next), blended, cu, width);
        SpreadCentredRow(RowAt(v, vStride, nearest), RowAt(v, vStride, next), blended, cv, width);
        LumaColoursRow(RowAt(y, yStride, row), cu, cv, RowAt(targetY, targetYStride, row), width, t);
    }
    for (int block = 0; block < chromaHeight; ++block)
        ChromaColoursRow(RowAt(u, uStride, block), RowAt(v, vStride, block), RowAt(targetU, targetUStride, block),
                         RowAt(targetV, targetVStride, block), chromaWidth, t);
}
