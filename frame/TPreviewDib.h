// The bitmap behind one preview pane: 24 bits per pixel, exactly the size of
// the pane, created once and never resized.
#pragma once

#include "frame/TBaseDib.h"

#include <functional>

/// A pane's place in its owner's client area; right and bottom are exclusive.
struct PaneRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class TPreviewDib : public virtual TBaseDib, public virtual TDib {
public:
    /// Creates the pane's bitmap and clears it; IsCreated tells whether that worked.
    TPreviewDib(void* owner, const PaneRect& pane);

    /// True when the bitmap exists (a pane with no area, or no memory, has none).
    bool IsCreated() const { return Handle != nullptr; }
    /// Forgets the loaded format, blackens the bitmap and has it painted at once.
    void ClearPane();
    /// Shows a 32-bit picture scaled into the pane with its aspect kept, centred on black,
    /// and has it painted at once. False (the pane unchanged) for a picture of another depth.
    bool ShowPicture(const TBaseDib& picture);

    /// The window the pane is painted into.
    void* owner = nullptr;
    /// Where in owner the pane lies.
    PaneRect pane;
    /// Paints the whole bitmap into the pane now; set by the window front end
    /// (nothing is painted while it is empty).
    std::function<void(TPreviewDib&)> paintNow;
};
