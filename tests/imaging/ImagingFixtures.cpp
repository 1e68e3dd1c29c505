/*
 * Brings pictures from several sources into one comparable form, red-green-blue bytes with the top
 * row first. ReadPnm produces it from a reference file. LoadPicture lets a TFullDib decode a file
 * and passes it on to PictureOf, so the two results can be compared byte by byte. IndexAt and
 * IndicesTopDown bypass the colours and read the stored indices. Row 0 of a dib is the bottom
 * line, so both ways flip y.
 */
#include "ImagingFixtures.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

int DirectRead::Run(TFullDib& dib, const std::string& path, int (TFullDib::*reader)())
{
    dib.File = std::fopen(path.c_str(), "rb");
    // Returns -1 when the file cannot be opened, otherwise whatever the reader returns.
    if (!dib.File)
        return -1;
    int result = (dib.*reader)();
    std::fclose(dib.File);
    // The handle is closed by now, so the dib must not keep it.
    dib.File = nullptr;
    return result;
}

RgbImage ReadPnm(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    RgbImage image;
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6")
        return image;
    int width = std::atoi(token().c_str());
    int height = std::atoi(token().c_str());
    int maxval = std::atoi(token().c_str());
    // Exactly one whitespace byte ends the header. Another token() call would also swallow pixel
    // bytes that happen to equal a space or line feed.
    ++pos;
    int channels = magic == "P6" ? 3 : 1;
    std::size_t need = static_cast<std::size_t>(width) * height * channels;
    // The size is stored only after this check, so a refused file leaves width at 0, which callers
    // can test.
    if (maxval < 1 || maxval > 255 || bytes.size() < pos + need)
        return image;
    image.width = width;
    image.height = height;
    // Adding maxval / 2 rounds to nearest: with maxval 31, a 16 becomes (4080 + 15) / 31 = 132.
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        for (int c = 0; c < 3; ++c)
            image.rgb.push_back(static_cast<uint8_t>(
                (bytes[pos + i * channels + (channels == 3 ? c : 0)] * 255 + maxval / 2) / maxval));
    return image;
}

RgbImage PictureOf(TFullDib& dib)
{
    RgbImage image;
    // This changes the dib itself, so indices have to be read before the picture is taken.
    if (!dib.ConvertDepth(32))
        return image;
    image.width = dib.Width;
    image.height = dib.Height;
    for (int y = dib.Height - 1; y >= 0; --y) {
        const uint8_t* p = dib.Row(y);
        for (int x = 0; x < dib.Width; ++x, p += 4) {
            image.rgb.push_back(p[2]);
            image.rgb.push_back(p[1]);
            image.rgb.push_back(p[0]);
        }
    }
    return image;
}

RgbImage LoadPicture(TFullDib& dib, const std::string& path, int* result)
{
    int loaded = dib.Load(path.c_str());
    if (result)
        *result = loaded;
    return loaded ? PictureOf(dib) : RgbImage{};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int> IndicesTopDown(TBaseDib& dib)
{
    std::vector<int> out;
    for (int y = 0; y < dib.Height; ++y)
        for (int x = 0; x < dib.Width; ++x)
            out.push_back(IndexAt(dib, x, y));
    return out;
}

int IndexAt(TBaseDib& dib, int x, int y)
{
    const uint8_t* row = dib.Row(dib.Height - 1 - y);
    switch (dib.BitsPerPixel) {
    case 1:
        // The leftmost pixel is the highest bit: 0xA0 gives 1, 0, 1 for x = 0, 1, 2.
        return row[x / 8] >> (7 - x % 8) & 1;
    case 4:
        // The left pixel of a pair is the high half: 0x12 gives 1, then 2.
        return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    default:
        return row[x];
    }
}
