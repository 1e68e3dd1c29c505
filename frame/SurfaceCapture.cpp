/*
 * Brings a 32-bit video surface into the image object, by borrowing its memory or by copying its
 * rows. ShowSurface tries to borrow first and falls back on CaptureSurface. The copy gets its
 * block from CreateBitmap, which works from the size and depth fields set just before the call.
 */
#include "frame/TBaseDib.h"

#include <climits>
#include <cstdlib>
#include <cstring>

bool TBaseDib::CaptureSurface(SurfaceDesc surface)
{
    const int64_t rowLength = int64_t{surface.dwWidth} * 4;
    // Rows that overlap would make the last one reach past the surface.
    if (!surface.lpSurface || std::llabs(int64_t{surface.lPitch}) < rowLength) {
        std::strncpy(ErrorText, kInvalidSurface, kDibTextSize - 1);
        return false;
    }
    const int previousSourceBits = SourceBitsPerPixel;
    // A size beyond INT_MAX becomes -1, which CreateBitmap refuses, instead of wrapping to a
    // plausible number.
    Width = surface.dwWidth > INT_MAX ? -1 : static_cast<int>(surface.dwWidth);
    Height = surface.dwHeight > INT_MAX ? -1 : static_cast<int>(surface.dwHeight);
    SourceBitsPerPixel = 32;
    BitsPerPixel = 32;
    if (!CreateBitmap()) {
        SourceBitsPerPixel = previousSourceBits;
        return false;
    }
    const uint8_t* top = static_cast<const uint8_t*>(surface.lpSurface);
    for (int i = 0; i < Height; ++i)
        std::memcpy(Row(i), top + static_cast<std::ptrdiff_t>(Height - 1 - i) * surface.lPitch, static_cast<size_t>(rowLength));
    return true;
}

bool TBaseDib::ShowSurface(const SurfaceDesc& surface)
{
    auto* block = static_cast<uint8_t*>(surface.lpBlock);
    const int64_t rowLength = int64_t{surface.dwWidth} * 4;
    // Lent rows are shown only when they are laid out exactly as this object's own would be.
    const bool lent = block && surface.dwWidth > 0 && surface.dwHeight > 0 && surface.dwWidth <= INT_MAX
        && surface.dwHeight <= INT_MAX && surface.lPitch == -rowLength
        && static_cast<const uint8_t*>(surface.lpSurface)
            == block + kSurfaceHeaderRoom + (int64_t{surface.dwHeight} - 1) * rowLength;
    if (lent && ShowLentBlock(block, static_cast<int>(surface.dwWidth), static_cast<int>(surface.dwHeight)))
        return true;
    return CaptureSurface(surface);
}
