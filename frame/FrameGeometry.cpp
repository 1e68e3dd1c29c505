#include "app/AppState.h"
#include "frame/FrameScratch.h"
#include "frame/TBaseDib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

/// Copies blue, green and red of count 32-bit pixels and zeroes the fourth byte.
QUENBAR_VECTORIZE void CopyColors(uint8_t* __restrict target, const uint8_t* __restrict source, int count)
{
    // The fourth byte is the word's top byte on a little-endian machine.
    constexpr uint32_t kColorMask = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
    for (int i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, source + 4 * i, 4);
        pixel &= kColorMask;
        std::memcpy(target + 4 * i, &pixel, 4);
    }
}

/// Each byte of row becomes the floor of the mean of the bytes below and above it.
QUENBAR_VECTORIZE void AverageRows(uint8_t* __restrict row, const uint8_t* __restrict below,
                                   const uint8_t* __restrict above, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        row[k] = static_cast<uint8_t>((below[k] + above[k]) >> 1);
}

/// Writes columns [0, first) and (last, width) black and the columns between
/// from source; first and last may lie outside the row.
void PlaceRow(uint8_t* target, const uint8_t* source, int width, int first, int last)
{
    const int from = std::max(first, 0);
    const int to = std::min(last, width - 1);
    if (from > to) {
        std::memset(target, 0, static_cast<size_t>(width) * 4);
        return;
    }
    std::memset(target, 0, static_cast<size_t>(from) * 4);
    CopyColors(target + static_cast<size_t>(from) * 4, source, to - from + 1);
    std::memset(target + static_cast<size_t>(to + 1) * 4, 0, static_cast<size_t>(width - 1 - to) * 4);
}

}  // namespace

void TBaseDib::Deinterlace()
{
    if (!Bits || !OwnPixels())
        return;
    for (int i = 2; i + 1 < Height; i += 2)
        AverageRows(Row(i), Row(i - 1), Row(i + 1), Stride);
}

bool TBaseDib::FlipVertical()
{
    if (!Bits)
        return false;
    // Every byte of the colour table and the rows is written, so a recycled
    // block needs no clearing. The table goes along: without it a palette
    // picture would turn black.
    if (!AcquireWorkBitmap(Width, Height, BitsPerPixel, false))
        return false;
    std::memcpy(WorkHeader + 1, Info + 1, 4 * static_cast<size_t>(NumClrs));
    for (int i = 0; i < Height; ++i)
        std::memcpy(WorkBits + static_cast<std::ptrdiff_t>(i) * WorkStride, Row(Height - 1 - i), static_cast<size_t>(Stride));
    CommitWorkBitmap();
    return true;
}

bool TBaseDib::Crop(int x, int y, int width, int height)
{
    if (!Bits || !RequireDepth32())
        return false;
    if (!AcquireWorkBitmap(width, height, 32, false))
        return false;
    // A corner outside the picture is moved to its nearest edge: what lies
    // beyond the picture has nothing to offer but black.
    x = std::clamp(x, 0, Width);
    y = std::clamp(y, 0, Height);
    const int available = Width - x;
    const int availableRows = Height - y;
    int left = 0;
    int last = width - 1;
    if (width > available) {
        left = (width - available) >> 1;
        last = available + left - 1;
    }
    int bottom = 0;
    int top = height - 1;
    if (height > availableRows) {
        bottom = (height - availableRows) >> 1;
        top = availableRows + bottom - 1;
    }
    int source = Height - y - 1;
    for (int i = height - 1; i >= 0; --i) {
        uint8_t* target = WorkBits + static_cast<std::ptrdiff_t>(i) * WorkStride;
        if (i < bottom || i > top) {
            std::memset(target, 0, static_cast<size_t>(WorkStride));
            continue;
        }
        PlaceRow(target, Row(source) + static_cast<std::ptrdiff_t>(x) * 4, width, left, last);
        --source;
    }
    CommitWorkBitmap();
    return true;
}

bool TBaseDib::CenterInFrame(int frameWidth, int frameHeight)
{
    if (!Bits || !RequireDepth32())
        return false;
    if (!AcquireWorkBitmap(frameWidth, frameHeight, 32, false))
        return false;
    // A frame smaller than the picture keeps the picture's bottom-left part.
    const int left = (frameWidth - Width) >> 1;
    const int last = Width + left - 1;
    const int bottom = (frameHeight - Height) >> 1;
    const int top = Height + bottom - 1;
    int source = 0;
    for (int i = 0; i < frameHeight; ++i) {
        uint8_t* target = WorkBits + static_cast<std::ptrdiff_t>(i) * WorkStride;
        if (i < bottom || i > top) {
            std::memset(target, 0, static_cast<size_t>(WorkStride));
            continue;
        }
        PlaceRow(target, Row(source), frameWidth, left, last);
        ++source;
    }
    CommitWorkBitmap();
    return true;
}

void TBaseDib::ResampleRow(const uint8_t* source, uint8_t* target, int sourceWidth, int targetWidth)
{
    if (sourceWidth <= 0 || targetWidth <= 0)
        return;
    RowResampler& rows = scratch->rows;
    if (!rows.IsPreparedFor(sourceWidth, targetWidth))
        rows.Prepare(sourceWidth, targetWidth);
    rows.Run(source, target);
}

bool TBaseDib::Resize(int newWidth, int newHeight, int frameWidth, int frameHeight)
{
    if (!Bits || !RequireDepth32())
        return false;
    // A picture that has its size already (reduced while it was decoded) is only placed:
    // resampling it would copy every row unchanged.
    if (newWidth == Width && newHeight == Height) {
        if (stopFlag)
            return false;
        return (Width == frameWidth && Height == frameHeight) || CenterInFrame(frameWidth, frameHeight);
    }
    // Every pixel of the work image is computed, so a recycled block needs no clearing.
    if (!AcquireWorkBitmap(newWidth, newHeight, 32, false))
        return false;

    const size_t rowSize = static_cast<size_t>(WorkStride);
    auto workRow = [this](int i) { return WorkBits + static_cast<std::ptrdiff_t>(i) * WorkStride; };
    bool stopped = false;

    if (Height == newHeight) {
        for (int i = 0; i < Height && !(stopped = stopFlag); ++i)
            ResampleRow(Row(i), workRow(i), Width, newWidth);
    } else if (Height < newHeight) {
        scratch->rowA.resize(rowSize);
        scratch->rowB.resize(rowSize);
        uint8_t* a = scratch->rowA.data();
        uint8_t* b = scratch->rowB.data();
        ResampleRow(Row(0), a, Width, newWidth);
        if (Height > 1)
            ResampleRow(Row(1), b, Width, newWidth);
        else
            b = a;  // never written again: no row is left to resample
        const bool fixedPoint = newHeight <= BlendStep::kLimit;
        const BlendStep step = fixedPoint ? BlendStep::For(newHeight) : BlendStep{};
        int64_t acc = 0;
        int next = 2;
        for (int j = 0; j < newHeight; ++j) {
            if ((stopped = stopFlag))
                break;
            uint8_t* target = workRow(j);
            if (acc == 0) {
                CopyColors(target, a, newWidth);
            } else if (fixedPoint) {
                BlendPixels(a, b, target, newWidth, step.Weight(acc, newHeight), step);
            } else {
                for (int p = 0; p < newWidth * 4; p += 4) {
                    for (int c = 0; c < 3; ++c)
                        target[p + c] = BlendExact(a[p + c], b[p + c], acc, newHeight);
                    target[p + 3] = 0;
                }
            }
            acc += Height;
            if (acc >= newHeight) {
                acc -= newHeight;
                std::swap(a, b);
                if (next < Height) {
                    ResampleRow(Row(next), b, Width, newWidth);
                    ++next;
                } else {
                    b = a;
                }
            }
        }
    } else {
        // Sums in units of 1/newHeight of a source row, rounded once per
        // target row (see AddPixels).
        const bool fixedPoint = static_cast<uint32_t>(Height) <= kReduceLimit;
        scratch->rowA.resize(rowSize);
        if (fixedPoint)
            scratch->pixelSums.assign(static_cast<size_t>(newWidth) * 4, 0);
        else
            scratch->sums.assign(static_cast<size_t>(newWidth) * 3, 0);
        uint8_t* row = scratch->rowA.data();
        const ExactDivider byHeight(static_cast<uint32_t>(Height));
        const uint64_t half = static_cast<uint64_t>(Height) / 2;
        int64_t acc = 0;
        int output = 0;
        for (int i = 0; i < Height; ++i) {
            if ((stopped = stopFlag))
                break;
            ResampleRow(Row(i), row, Width, newWidth);
            acc += newHeight;
            if (acc < Height) {
                if (fixedPoint) {
                    AddPixels(scratch->pixelSums.data(), row, newWidth, static_cast<uint32_t>(newHeight));
                    continue;
                }
                uint64_t* sums = scratch->sums.data();
                for (int p = 0, s = 0; p < newWidth * 4; p += 4, s += 3)
                    for (int c = 0; c < 3; ++c)
                        sums[s + c] += static_cast<uint64_t>(row[p + c]) * static_cast<uint64_t>(newHeight);
                continue;
            }
            acc -= Height;
            if (output >= newHeight)
                break;
            uint8_t* target = workRow(output++);
            const auto part = static_cast<uint32_t>(newHeight - acc);
            const auto rest = static_cast<uint32_t>(acc);
            if (fixedPoint) {
                EmitPixels(scratch->pixelSums.data(), row, target, newWidth, part, rest, static_cast<uint32_t>(Height));
                continue;
            }
            uint64_t* sums = scratch->sums.data();
            for (int p = 0, s = 0; p < newWidth * 4; p += 4, s += 3) {
                for (int c = 0; c < 3; ++c) {
                    const uint64_t sum = sums[s + c] + uint64_t{part} * row[p + c];
                    target[p + c] = static_cast<uint8_t>(
                        RoundedQuotient(sum, static_cast<uint64_t>(Height), byHeight(sum + half)));
                    sums[s + c] = uint64_t{rest} * row[p + c];
                }
                target[p + 3] = 0;
            }
        }
    }

    if (stopped) {
        ReleaseWorkBitmap();
        return false;
    }
    CommitWorkBitmap();
    if (Width == frameWidth && Height == frameHeight)
        return true;
    return CenterInFrame(frameWidth, frameHeight);
}
