#include "platform/ColourConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

// The pixel loops are written to be vectorised; GCC only does that at -O2 when
// asked, and on x86-64 a second copy for AVX2 is chosen at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define COLOUR_VECTORIZE __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize")))
#elif defined(__GNUC__) && !defined(__clang__)
#define COLOUR_VECTORIZE __attribute__((optimize("tree-vectorize")))
#else
#define COLOUR_VECTORIZE
#endif

namespace {

/// Everything the two directions need for one matrix and range, in single
/// precision: samples are small integers (or multiples of 1/64), so every
/// result lands within a few hundred-thousandths of the exact one.
struct Coefficients {
    // Pixels to Y'CbCr: luma = yR r + yG g + yB b + yOffset; the chroma
    // weights apply to sums of four pixels.
    float yR, yG, yB, yOffset;
    float uR, uG, uB, vR, vG, vB, cOffset;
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
    c.yR = static_cast<float>(yScale * kr);
    c.yG = static_cast<float>(yScale * kg);
    c.yB = static_cast<float>(yScale * kb);
    c.yOffset = static_cast<float>(yOffset + 0.5);
    const double u = cScale / (2.0 * (1.0 - kb)) / 4.0;
    const double v = cScale / (2.0 * (1.0 - kr)) / 4.0;
    c.uR = static_cast<float>(-kr * u);
    c.uG = static_cast<float>(-kg * u);
    c.uB = static_cast<float>((1.0 - kb) * u);
    c.vR = static_cast<float>((1.0 - kr) * v);
    c.vG = static_cast<float>(-kg * v);
    c.vB = static_cast<float>(-kb * v);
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
inline uint32_t ToByte(float value)
{
    return static_cast<uint32_t>(std::min(std::max(static_cast<int32_t>(value), 0), 255));
}

/// The step from a chroma value toward its near neighbour: an eighth of
/// (near - far), limited so that neither pixel of the pair passes a
/// neighbour's value, and none where the value is a peak or a dip. Sharp
/// edges between saturated colours then stay inside what pixels can hold.
/// In integers of eight times the values' unit, so nothing is rounded.
inline int32_t LimitedStep(int32_t centre, int32_t nearValue, int32_t farValue)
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
    const float yR = c.yR, yG = c.yG, yB = c.yB, yOffset = c.yOffset;
    for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[x];
        const float b = static_cast<float>(p & 0xFF);
        const float g = static_cast<float>((p >> 8) & 0xFF);
        const float r = static_cast<float>((p >> 16) & 0xFF);
        y[x] = static_cast<uint8_t>(ToByte(yR * r + yG * g + yB * b + yOffset));
    }
}

/// Chroma of count 2 x 2 blocks from two rows of whole pixel pairs.
COLOUR_VECTORIZE void ChromaFromRows(const uint32_t* __restrict upper, const uint32_t* __restrict lower,
                                     uint8_t* __restrict u, uint8_t* __restrict v, int count, const Coefficients& c)
{
    const float uR = c.uR, uG = c.uG, uB = c.uB, vR = c.vR, vG = c.vG, vB = c.vB, offset = c.cOffset;
    for (int i = 0; i < count; ++i) {
        const uint32_t p0 = upper[2 * i], p1 = upper[2 * i + 1], p2 = lower[2 * i], p3 = lower[2 * i + 1];
        const float b = static_cast<float>((p0 & 0xFF) + (p1 & 0xFF) + (p2 & 0xFF) + (p3 & 0xFF));
        const float g = static_cast<float>(((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF) + ((p2 >> 8) & 0xFF) +
                                           ((p3 >> 8) & 0xFF));
        const float r = static_cast<float>(((p0 >> 16) & 0xFF) + ((p1 >> 16) & 0xFF) + ((p2 >> 16) & 0xFF) +
                                           ((p3 >> 16) & 0xFF));
        u[i] = static_cast<uint8_t>(ToByte(uR * r + uG * g + uB * b + offset));
        v[i] = static_cast<uint8_t>(ToByte(vR * r + vG * g + vB * b + offset));
    }
}

/// Row memory that stays with the thread, so converting picture after
/// picture of one size allocates nothing.
struct RowScratch {
    std::vector<int32_t> paddedU, paddedV, fullU, fullV, luma;
    std::vector<uint32_t> upper, lower;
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

} // namespace

void ConvertYuv420ToBgrx(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                         int width, int height, uint8_t* bgrx, int bgrxStride, ColourMatrix matrix, ColourRange range)
{
    if (width < 1 || height < 1)
        return;
    const Coefficients& c = CoefficientsFor(matrix, range);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    RowScratch& s = Scratch();
    int32_t* paddedU = Sized(s.paddedU, static_cast<size_t>(chromaWidth) + 2);
    int32_t* paddedV = Sized(s.paddedV, static_cast<size_t>(chromaWidth) + 2);
    int32_t* fullU = Sized(s.fullU, 2 * static_cast<size_t>(chromaWidth));
    int32_t* fullV = Sized(s.fullV, 2 * static_cast<size_t>(chromaWidth));
    int32_t* luma = Sized(s.luma, static_cast<size_t>(width));
    // Pixels are built as 32-bit words; an output row that is not aligned for
    // them goes through a row of its own.
    uint32_t* aligned = Sized(s.upper, static_cast<size_t>(width));
    for (int row = 0; row < height; ++row) {
        const int j = row / 2;
        // The upper row of a pair leans toward the chroma row above, the lower one toward the row below.
        const int nearRow = row % 2 == 0 ? std::max(j - 1, 0) : std::min(j + 1, chromaHeight - 1);
        const int farRow = row % 2 == 0 ? std::min(j + 1, chromaHeight - 1) : std::max(j - 1, 0);
        BlendChromaRows(RowAt(u, uStride, j), RowAt(u, uStride, nearRow), RowAt(u, uStride, farRow), paddedU,
                        chromaWidth);
        BlendChromaRows(RowAt(v, vStride, j), RowAt(v, vStride, nearRow), RowAt(v, vStride, farRow), paddedV,
                        chromaWidth);
        SpreadChromaRow(paddedU, fullU, chromaWidth);
        SpreadChromaRow(paddedV, fullV, chromaWidth);
        uint8_t* out = RowAt(bgrx, bgrxStride, row);
        const bool direct = reinterpret_cast<uintptr_t>(out) % alignof(uint32_t) == 0;
        uint32_t* pixels = direct ? reinterpret_cast<uint32_t*>(out) : aligned;
        WidenRow(RowAt(y, yStride, row), luma, width);
        PixelsFromRow(luma, fullU, fullV, pixels, width, c);
        if (!direct)
            std::memcpy(out, pixels, static_cast<size_t>(width) * 4);
    }
}

void ConvertBgrxToYuv420(const uint8_t* bgrx, int bgrxStride, int width, int height, uint8_t* y, int yStride,
                         uint8_t* u, int uStride, uint8_t* v, int vStride, ColourMatrix matrix, ColourRange range)
{
    if (width < 1 || height < 1)
        return;
    const Coefficients& c = CoefficientsFor(matrix, range);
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
