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

namespace {

/// A DVD unit's header (its size and the offset of its control sequences) and the control
/// sequences at their longest: start with forcing, colours, contrast, area, the two fields'
/// offsets, and the stop.
constexpr uint64_t kUnitHeaderBytes = 4;
constexpr uint64_t kUnitControlBytes = 40;
/// A DVD run's longest length but one that reaches the row's end.
constexpr int kLongestRun = 255;

/// Nibbles of the row's runs, padded to a whole byte.
uint64_t RowNibbles(const uint8_t* row, int width)
{
    uint64_t nibbles = 0;
    for (int x = 0; x < width;) {
        int length = 1;
        while (x + length < width && row[x + length] == row[x])
            ++length;
        if (length < 0x4)
            nibbles += 1;
        else if (length < 0x10)
            nibbles += 2;
        else if (length < 0x40)
            nibbles += 3;
        else {
            nibbles += 4;
            if (x + length != width)
                length = std::min(length, kLongestRun);
        }
        x += length;
    }
    return nibbles + (nibbles & 1);
}

} // namespace

uint64_t SubpictureUnitBytes(const ReducedSubpicture& reduced)
{
    uint64_t nibbles = 0;
    for (int y = 0; y < reduced.height; ++y)
        nibbles += RowNibbles(&reduced.indexes[static_cast<std::size_t>(y) * reduced.width], reduced.width);
    return kUnitHeaderBytes + nibbles / 2 + kUnitControlBytes;
}

bool FitSubpictureUnit(ReducedSubpicture& reduced, uint64_t& bytes)
{
    bytes = SubpictureUnitBytes(reduced);
    if (bytes <= kSubpictureUnitMostBytes)
        return true;
    for (uint8_t& index : reduced.indexes)
        if (index == kSubpictureAntiAlias)
            index = kSubpictureOutline;
    bytes = SubpictureUnitBytes(reduced);
    return bytes <= kSubpictureUnitMostBytes;
}
