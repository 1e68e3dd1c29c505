// Shared helpers of the image reader tests: PNM reading, hand-made files and
// the program's own decode; the temporary folder and the runner of outside
// tools come from the tests' support.
#pragma once

#include "imaging/TFullDib.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

/// Opens a file for a reader called without Load, as Load would.
struct DirectRead {
    /// Runs reader on the file with dib.File set, and closes the file.
    static int Run(TFullDib& dib, const std::string& path, int (TFullDib::*reader)());
};

/// A picture as red-green-blue bytes, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

/// Reads a binary PGM or PPM, scaled to maxval 255 (grey is spread to three channels).
RgbImage ReadPnm(const std::string& path);

/// The decoded picture of a loaded buffer after conversion to 32 bits.
RgbImage PictureOf(TFullDib& dib);

/// Loads path into dib; the picture is empty when Load fails.
RgbImage LoadPicture(TFullDib& dib, const std::string& path, int* result = nullptr);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

/// Little-endian byte builder for hand-made files.
struct ByteWriter {
    std::vector<uint8_t> data;

    ByteWriter& U8(int v)
    {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter& U16(int v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
    ByteWriter& U32(uint32_t v) { return U16(static_cast<int>(v & 0xFFFF)).U16(static_cast<int>(v >> 16)); }
    ByteWriter& Bytes(const std::vector<uint8_t>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ByteWriter& Fill(std::size_t count, uint8_t value)
    {
        data.insert(data.end(), count, value);
        return *this;
    }
};

/// The colour-table index stored at picture position (x, y), y counted from the top.
int IndexAt(TBaseDib& dib, int x, int y);
/// Every colour-table index of the picture, top row first.
std::vector<int> IndicesTopDown(TBaseDib& dib);
