// Conversions between 4:2:0 Y'CbCr pictures and 32-bit blue-green-red-x
// pixels, rounded to nearest, with a chroma resampling pair chosen so that a
// 4:2:0 picture converted to pixels and back comes out as it went in (up to
// the rounding of the pixels themselves).
//
// Chroma samples sit between their two luma columns and rows, as in MPEG-1,
// JPEG and FFmpeg's scaler. Going down, each chroma sample is the mean of its
// 2 x 2 pixels: the area average. Going up, in each direction the two pixels
// of a sample take the sample plus and minus one step, an eighth of the
// difference of its two neighbours (weights 1/8, 1, -1/8), limited so that no
// pixel passes a neighbouring sample's value: smooth chroma follows its curve,
// a sharp edge stays sharp without overshoot, and every 2 x 2 mean equals the
// sample it came from, so the two directions are exact inverses before
// rounding.
//
// Pure functions: no state survives a call except reusable per-thread row
// memory, so any thread may convert at any time.
#pragma once

#include <cstdint>

/// Weights of red, green and blue in luma.
enum class ColourMatrix {
    Bt601,  ///< Standard-definition television (Kr 0.299, Kb 0.114).
    Bt709,  ///< High-definition television (Kr 0.2126, Kb 0.0722).
};

/// Code values the Y'CbCr samples use.
enum class ColourRange {
    Limited,  ///< Luma 16 to 235, chroma 16 to 240 (MPEG video).
    Full,     ///< All of 0 to 255 (JPEG).
};

/// Converts a width x height 4:2:0 picture (chroma planes (width + 1) / 2 x
/// (height + 1) / 2) into 32-bit pixels, blue, green, red, then 0, rows in
/// the planes' order. Strides are in bytes and may be negative to turn the
/// picture over. Nothing happens for a size below 1.
void ConvertYuv420ToBgrx(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                         int width, int height, uint8_t* bgrx, int bgrxStride, ColourMatrix matrix,
                         ColourRange range);

/// Converts width x height 32-bit pixels (blue, green, red, ignored) into a
/// 4:2:0 picture. An odd last column or row counts twice in its chroma
/// sample's mean. Strides as above.
void ConvertBgrxToYuv420(const uint8_t* bgrx, int bgrxStride, int width, int height, uint8_t* y, int yStride,
                         uint8_t* u, int uStride, uint8_t* v, int vStride, ColourMatrix matrix, ColourRange range);

/// Brings a width x height 4:2:0 picture from one matrix and range into another as
/// ConvertYuv420ToBgrx and then ConvertBgrxToYuv420 would, to the same bytes, but two rows
/// at a time, without a picture of pixels: colours outside the pixels' gamut are held to it
/// as the pixels hold them. Strides positive.
void ConvertYuv420ThroughPixels(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                                int vStride, int width, int height, ColourMatrix fromMatrix, ColourRange fromRange,
                                uint8_t* targetY, int targetYStride, uint8_t* targetU, int targetUStride,
                                uint8_t* targetV, int targetVStride, ColourMatrix toMatrix, ColourRange toRange);

/// Brings a width x height 4:2:0 picture from one matrix and range into another, plane
/// by plane into the target planes (same layout, strides positive): the colours the pixel
/// round trip gives them, without its rounding to pixels, and without holding colours
/// outside the pixels' gamut to it (only to the code values): each luma takes the chroma
/// where it lies (bilinear between the samples around it, the chroma sitting between its
/// luma rows and columns), and chroma depends on chroma alone. The same matrix and range
/// copy the planes.
void ConvertYuv420Colours(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                          int width, int height, ColourMatrix fromMatrix, ColourRange fromRange, uint8_t* targetY,
                          int targetYStride, uint8_t* targetU, int targetUStride, uint8_t* targetV,
                          int targetVStride, ColourMatrix toMatrix, ColourRange toRange);
