// The 40-byte header at the start of every image block: a device-independent
// bitmap with a positive height, rows stored bottom-up and padded to 4 bytes.
#pragma once

#include <cstdint>

struct BitmapInfoHeader {
    uint32_t size;          ///< Always 40.
    int32_t width;          ///< Pixels per row.
    int32_t height;         ///< Rows; positive, so the first stored row is the bottom one.
    uint16_t planes;        ///< Always 1.
    uint16_t bitCount;      ///< 1, 4, 8, 16, 24 or 32 (a 15-bit image says 16).
    uint32_t compression;   ///< Always 0: uncompressed RGB.
    uint32_t sizeImage;     ///< Stride times height.
    int32_t xPelsPerMeter;  ///< Always 0.
    int32_t yPelsPerMeter;  ///< Always 0.
    uint32_t clrUsed;       ///< Always 0.
    uint32_t clrImportant;  ///< Always 0.
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the image block header is 40 bytes");

/// One colour-table entry: blue, green, red, 0.
struct RgbQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(RgbQuad) == 4);

/// Colour-usage mode of every block: the colour table holds RGB colours.
inline constexpr int kDibRgbColors = 0;
