#include "convert/SubpictureReduce.h"

#include <algorithm>

namespace {

/// Below this opacity a pixel is left transparent: a subpicture's edge shows no faint fringe.
constexpr int kLeastOpacity = 96;
constexpr uint32_t kOpaque = 0xFF000000;

int Channel(uint32_t colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFF);
}

/// The index of the colour of palette nearest to the pixel (fill, outline or anti-alias).
uint8_t NearestColour(const uint8_t* pixel, const SubpicturePalette& palette)
{
    uint8_t best = kSubpictureFill;
    int bestDistance = -1;
    for (uint8_t index = kSubpictureFill; index <= kSubpictureAntiAlias; ++index) {
        const int red = pixel[0] - Channel(palette[index], 16);
        const int green = pixel[1] - Channel(palette[index], 8);
        const int blue = pixel[2] - Channel(palette[index], 0);
        const int distance = red * red + green * green + blue * blue;
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

SubpicturePalette PaletteFor(const SubtitleColours& colours)
{
    const auto half = [&](int shift) {
        return static_cast<uint32_t>((Channel(colours.fill, shift) + Channel(colours.outline, shift)) / 2) << shift;
    };
    return {0, kOpaque | (colours.fill & 0xFFFFFF), kOpaque | (colours.outline & 0xFFFFFF),
            kOpaque | half(16) | half(8) | half(0)};
}

bool ReduceToSubpicture(const SubtitleCanvas& canvas, const SubpicturePalette& palette, ReducedSubpicture& reduced)
{
    int left = canvas.width;
    int right = -1;
    int top = canvas.height;
    int bottom = -1;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.pixels[(static_cast<std::size_t>(y) * canvas.width + x) * 4 + 3] >= kLeastOpacity) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    top &= ~1;
    if ((bottom - top + 1) % 2 != 0 && bottom + 1 < canvas.height)
        ++bottom;
    reduced.x = left;
    reduced.y = top;
    reduced.width = right - left + 1;
    reduced.height = bottom - top + 1;
    reduced.indexes.assign(static_cast<std::size_t>(reduced.width) * reduced.height, kSubpictureTransparent);
    for (int y = 0; y < reduced.height; ++y)
        for (int x = 0; x < reduced.width; ++x) {
            const uint8_t* pixel = &canvas.pixels[(static_cast<std::size_t>(top + y) * canvas.width + left + x) * 4];
            if (pixel[3] >= kLeastOpacity)
                reduced.indexes[static_cast<std::size_t>(y) * reduced.width + x] = NearestColour(pixel, palette);
        }
    return true;
}
