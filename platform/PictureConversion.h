// The one place where a decoded picture becomes the 32-bit blue-green-red-x
// picture the program works on: colour matrix and range as the stream declares
// them, scaled to the size announced when the stream was opened.
#pragma once

#include "platform/AvOwners.h"

#include <cstdint>

class PictureConverter {
public:
    /// Converts frame into width x height pixels of 4 bytes at target, pitch bytes per row.
    /// The matrix is the one the frame declares, else BT.709 for HD pictures (wider than 1024
    /// or taller than 576) and BT.601 for others; the range is the declared one, else the
    /// limited video range. 4:2:0 pictures at the target size in BT.601 or BT.709 go through
    /// the exact conversion the encoder module inverts; others through the library's scaler.
    /// False when the library cannot make the conversion.
    bool Convert(const AVFrame* frame, uint8_t* target, int pitch, int width, int height);

private:
    SwsContextPtr scaler;
    /// What the scaler was made for.
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourceFormat = -1;
    int sourceSpace = -1;
    int sourceRange = -1;
    int targetWidth = 0;
    int targetHeight = 0;
};
