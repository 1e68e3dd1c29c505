#include "frame/TPreviewDib.h"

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
