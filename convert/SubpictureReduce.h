// A drawn subtitle reduced to what a DVD subpicture holds: four colours (transparent, fill,
// outline, anti-alias), the same four for every picture of a stream.
#pragma once

#include "convert/SubtitleRender.h"

#include <array>
#include <cstdint>
#include <vector>

/// Indexes of a subpicture's colours.
enum SubpictureColour : uint8_t {
    kSubpictureTransparent = 0,
    kSubpictureFill = 1,
    kSubpictureOutline = 2,
    kSubpictureAntiAlias = 3,
};

/// A stream's four colours, 0xAARRGGBB, by SubpictureColour.
using SubpicturePalette = std::array<uint32_t, 4>;

/// The palette of a stream drawn in colours: the anti-alias colour halfway between fill and outline.
SubpicturePalette PaletteFor(const SubtitleColours& colours);

/// A reduced picture: width x height indexes, top row first, whose top-left lies at (x, y).
struct ReducedSubpicture {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indexes;
};

/// Bytes a DVD player holds of one subpicture unit: a longer unit is not shown, or stops it.
inline constexpr uint64_t kSubpictureUnitMostBytes = 53220;

/// Bytes of the unit reduced is coded in: each field's rows run-length coded as DVD codes them
/// (a run in 4, 8, 12 or 16 bits, a row padded to a byte), the unit's header and its control
/// sequences (kept at their longest).
uint64_t SubpictureUnitBytes(const ReducedSubpicture& reduced);

/// Keeps reduced within kSubpictureUnitMostBytes: a unit too long has its anti-alias pixels
/// drawn in the outline colour, which leaves fewer and longer runs. False when it is still too
/// long; its bytes are then in bytes.
bool FitSubpictureUnit(ReducedSubpicture& reduced, uint64_t& bytes);

/// Reduces canvas to palette's colours, cut to the rows and columns that show something
/// (from an even row, an even number of rows, as the two fields of a frame take them);
/// false when nothing shows.
bool ReduceToSubpicture(const SubtitleCanvas& canvas, const SubpicturePalette& palette, ReducedSubpicture& reduced);
