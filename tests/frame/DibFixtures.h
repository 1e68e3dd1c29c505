// Small helpers that put known pixels into an image object and read them back.
#pragma once

#include "PlainGeometry.h"
#include "app/AppState.h"
#include "frame/TBaseDib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

/// Gives dib a fresh block of the given size and depth.
inline void MakeImage(TBaseDib& dib, int width, int height, int bitsPerPixel)
{
    dib.Width = width;
    dib.Height = height;
    dib.BitsPerPixel = bitsPerPixel;
    ASSERT_TRUE(dib.CreateBitmap()) << dib.ErrorText;
}

/// A 32-bit picture of random bytes (fourth bytes included).
inline plain::Picture RandomPicture(int width, int height, std::mt19937& random)
{
    plain::Picture picture{width, height, std::vector<uint8_t>(4 * static_cast<size_t>(width) * height)};
    for (uint8_t& byte : picture.bytes)
        byte = static_cast<uint8_t>(random());
    return picture;
}

/// Loads a 32-bit picture into dib, storage row for storage row.
inline void Put32(TBaseDib& dib, const plain::Picture& picture)
{
    MakeImage(dib, picture.width, picture.height, 32);
    std::memcpy(dib.Bits, picture.bytes.data(), picture.bytes.size());
}

/// The current 32-bit image of dib.
inline plain::Picture Take32(TBaseDib& dib)
{
    plain::Picture picture{dib.Width, dib.Height, {}};
    picture.bytes.assign(dib.Bits, dib.Bits + static_cast<size_t>(dib.Stride) * dib.Height);
    return picture;
}

/// Blue, green, red and fourth byte of pixel (x, row) of a 32-bit image.
inline uint32_t PixelAt(TBaseDib& dib, int x, int row)
{
    const uint8_t* p = dib.Row(row) + 4 * x;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

/// Sets stopFlag for the life of the object.
struct StopFlagRaised {
    StopFlagRaised() { stopFlag = true; }
    ~StopFlagRaised() { stopFlag = false; }
};
