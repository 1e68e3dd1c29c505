/*
 * Keeps a 24-bit bitmap the size of a pane and fills it with black or with a scaled 32-bit
 * picture. The constructor must set the dimensions before it creates the bitmap. paintNow is still
 * empty then, so the first clear paints nothing; later changes end by calling it when it is set.
 */
#include "frame/TPreviewDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TPreviewDib::TPreviewDib(void* ownerWindow, const PaneRect& paneRect) : owner(ownerWindow), pane(paneRect)
{
    Width = pane.right - pane.left;
    Height = pane.bottom - pane.top;
    BitsPerPixel = 24;
    CreateBitmap();
    ClearPane();
}

void TPreviewDib::ClearPane()
{
    Format = kFormatNone;
    if (!Bits)
        return;
    std::memset(Bits, 0, static_cast<size_t>(Stride) * static_cast<size_t>(Height));
    if (paintNow)
        paintNow(*this);
}

bool TPreviewDib::ShowPicture(const TBaseDib& picture)
{
    if (!Bits || !picture.Bits || picture.BitsPerPixel != 32 || picture.Width <= 0 || picture.Height <= 0)
        return false;
    // The largest size of the picture's shape that the pane holds.
    const double sx = static_cast<double>(Width) / picture.Width;
    const double sy = static_cast<double>(Height) / picture.Height;
    // The smaller ratio fits both sides: 640 x 480 in a 200 x 200 pane gives 0.3125, so 200 x 150
    // with 25 black rows below and above.
    const double s = std::min(sx, sy);
    // A very thin picture could round to 0; keeping one pixel avoids dividing by zero below.
    const int shownWidth = std::clamp(static_cast<int>(std::lround(picture.Width * s)), 1, Width);
    const int shownHeight = std::clamp(static_cast<int>(std::lround(picture.Height * s)), 1, Height);
    const int left = (Width - shownWidth) / 2;
    const int bottom = (Height - shownHeight) / 2;
    std::memset(Bits, 0, static_cast<size_t>(Stride) * static_cast<size_t>(Height));
    // Each pane pixel takes the picture pixel under its centre. Both images store their
    // bottom row first, so rows map in storage order.
    for (int y = 0; y < shownHeight; ++y) {
        // Rows 0 and 149 of 150 take rows 1 and 478 of 480, so the index stays below the picture's
        // height.
        const int sourceRow = static_cast<int>((static_cast<int64_t>(2 * y + 1) * picture.Height) / (2 * shownHeight));
        const uint8_t* source = picture.Bits + static_cast<size_t>(sourceRow) * picture.Stride;
        uint8_t* target = Bits + static_cast<size_t>(bottom + y) * Stride + static_cast<size_t>(left) * 3;
        for (int x = 0; x < shownWidth; ++x) {
            const int sourceColumn =
                static_cast<int>((static_cast<int64_t>(2 * x + 1) * picture.Width) / (2 * shownWidth));
            const uint8_t* pixel = source + static_cast<size_t>(sourceColumn) * 4;
            target[0] = pixel[0];
            target[1] = pixel[1];
            target[2] = pixel[2];
            target += 3;
        }
    }
    if (paintNow)
        paintNow(*this);
    return true;
}
