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
