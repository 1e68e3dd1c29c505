// The one place where a decoded picture becomes the 32-bit blue-green-red-x
// picture the program works on: colour matrix and range as the stream declares
// them, at the size asked for.
#pragma once

#include "platform/AvOwners.h"

#include <cstddef>
#include <cstdint>

/// Where a picture goes as its 4:2:0 planes: Y', Cb, Cr, top row first; on success, the
/// colours they are in (the values of convert/EncodeJob.h's YuvPicture).
struct PlaneTarget {
    uint8_t* data[3] = {};
    int pitch[3] = {};
    int matrix = 0;
    int range = 0;
    /// When set, a picture wanted at its decoded size is not copied: keep takes a reference
    /// to the decoded picture, and data and pitch point into it.
    AVFrame* keep = nullptr;
};

class PictureConverter {
public:
    /// Converts frame into width x height pixels of 4 bytes at target (the top row), pitch bytes
    /// from one row to the row below it (negative for rows stored bottom row first).
    /// The matrix is the one the frame declares, else BT.709 for HD pictures (wider than 1024
    /// or taller than 576) and BT.601 for others; the range is the declared one, else the
    /// limited video range. 4:2:0 pictures in BT.601 or BT.709 go through the exact
    /// conversion the encoder module inverts, after their planes are reduced by area
    /// averaging when the target is smaller; others through the library's scaler, which
    /// also averages areas to reduce. False when the library cannot make the conversion.
    bool Convert(const AVFrame* frame, uint8_t* target, int pitch, int width, int height);

    /// Writes frame as width x height 4:2:0 planes at target, as decoded or reduced by the
    /// area averaging Convert reduces them with, where Convert would take its own
    /// conversion (4:2:0 in BT.601 or BT.709, the same size or smaller); target then says
    /// which matrix and range, as Convert reads them.
    /// False, with nothing written, for every other picture, and when the library cannot
    /// make the reduction.
    bool CopyPlanes(const AVFrame* frame, PlaneTarget& target, int width, int height);

private:
    /// The frame's planes reduced to width x height by area averaging, in planes.
    bool ReducePlanes(const AVFrame* frame, int width, int height);
    /// The frame's planes reduced to width x height by area averaging, into planes (at least
    /// width x height samples of luma).
    bool ReduceInto(const AVFrame* frame, int width, int height, uint8_t* const planes[], const int pitches[]);

    SwsContextPtr scaler;
    /// What the scaler was made for.
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourceFormat = -1;
    int sourceSpace = -1;
    int sourceRange = -1;
    int targetWidth = 0;
    int targetHeight = 0;

    /// Reduces 4:2:0 planes without changing their format.
    SwsContextPtr planeScaler;
    int planeSourceWidth = 0;
    int planeSourceHeight = 0;
    int planeTargetWidth = 0;
    int planeTargetHeight = 0;
    int planeFormat = -1;
    FramePtr planes;

    /// The scaler's picture on its way to a target with rows it cannot write.
    AvMemoryPtr<uint8_t> staging;
    size_t stagingBytes = 0;
};
