#include "gui/FrameIcons.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstddef>

namespace {

/// One PNG image of the icon as the build embedded it.
struct FrameIconImage {
    const unsigned char* data;
    std::size_t size;
};

// kFrameIconImages: the small icon at 16 and 32 pixels, the large one at 48,
// 64, 128 and 256, made from resources/icons when the program is built.
#include "FrameIconData.inc"

}  // namespace

wxIconBundle MakeFrameIcons()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxIconBundle bundle;
    for (const FrameIconImage& image : kFrameIconImages) {
        wxMemoryInputStream stream(image.data, image.size);
        wxImage picture(stream, wxBITMAP_TYPE_PNG);
        if (!picture.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(picture));
        bundle.AddIcon(icon);
    }
    return bundle;
}
