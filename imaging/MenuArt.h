// Drawing a disc menu's picture and its button overlays with Cairo, the text
// laid out by Pango (every script, fonts named by family through fontconfig).
// The picture is drawn in the disc's frame pixels, which a television shows
// stretched to the disc's display aspect: text and shapes are drawn narrower
// or wider by that stretch, so that they look right once shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A picture of 32-bit pixels (blue, green, red, unused), top row first, width * 4 bytes a row.
struct ArtPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

/// A rectangle in frame pixels, the ends inclusive.
struct ArtBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

/// One thing on the menu: an entry (a thumbnail in picture and its label under it) or, without
/// a thumbnail, a caption written on a plate filling box.
struct ArtItem {
    ArtBox box;
    ArtBox picture;
    /// The thumbnail; null for a caption.
    const ArtPicture* thumbnail = nullptr;
    /// Width over height the thumbnail is shown at; 0: that of its pixels.
    double thumbnailAspect = 0;
    std::string text;
};

struct MenuArt {
    int width = 720;
    int height = 576;
    /// Frame pixels per square unit across: below 1 when the frame is shown wider than it is.
    double scaleX = 1.0;
    /// A picture to fill the frame with (scaled to cover its display shape); null: a gradient.
    const ArtPicture* background = nullptr;
    std::string heading;
    ArtBox headingBox;
    std::vector<ArtItem> items;
};

/// The font family every text is set in.
inline constexpr const char* kMenuFontFamily = "DejaVu Sans";

/// Draws art into picture. False, with the library's reason in failure, when it cannot.
bool RenderMenuArt(const MenuArt& art, ArtPicture& picture, std::string& failure);

/// Writes the PNG overlay spumux takes for one state of the buttons: a frame of one colour
/// (red, green, blue) round each box, nothing else; no smoothing, so the picture holds that
/// colour and transparency only.
bool WriteButtonOverlay(const std::string& path, int width, int height, const std::vector<ArtBox>& boxes,
                        uint32_t rgb, std::string& failure);
