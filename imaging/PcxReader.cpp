// PCX files: run-length bytes turned into storage rows for monochrome, 16-colour
// (packed or in four planes), 256-colour and 24-bit (three planes) pictures.
#include "imaging/TFullDib.h"
#include "imaging/ReaderSupport.h"

#include <cstring>

namespace {

constexpr uint8_t kPcxManufacturer = 0x0A;
constexpr uint8_t kPaletteMarker = 0x0C;
/// The 256-colour table at the end of the file, marker included.
constexpr long kTrailingPaletteBytes = 1 + 256 * 3;
constexpr long kPcxHeaderSize = 128;
constexpr int kPcxBufferSize = 1024;
/// Bytes at or above this value start a run; their low six bits are its count.
constexpr uint8_t kRunFlag = 0xC0;

/// Colours of 1- and 4-bit files whose header colour map is all black (red, green, blue).
constexpr uint8_t kDefaultPcxPalette[16][3] = {
    {0, 0, 0},     {0, 0, 255},    {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},  {255, 255, 0}, {255, 255, 255},
    {85, 85, 255}, {85, 85, 85},   {0, 170, 0},   {170, 0, 0},
    {85, 255, 255}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

/// The header fields the reader uses.
struct PcxInfo {
    int bitsPerPlane;
    int xMin, yMin, xMax, yMax;
    const uint8_t* colorMap;
    int planes;
    int bytesPerLine;
};

PcxInfo ParsePcxHeader(const uint8_t* h)
{
    return {h[3], Le16(h + 4), Le16(h + 6), Le16(h + 8), Le16(h + 10), h + 16, h[65], Le16(h + 66)};
}

/// How decoded bytes become pixels.
enum class PcxLayout { Packed, FourPlanes, ThreePlanes };

PcxLayout LayoutOf(const PcxInfo& info)
{
    if (info.planes == 4)
        return PcxLayout::FourPlanes;
    if (info.planes == 3)
        return PcxLayout::ThreePlanes;
    return PcxLayout::Packed;
}

} // namespace

bool TFullDib::ReadPcxHeader()
{
    if (!CheckedReader(File).Read(PcxHeader, sizeof PcxHeader))
        return Fail(*this, kPrematureEnd);
    if (PcxHeader[0] != kPcxManufacturer)
        return Fail(*this, kUnsupportedHeader);
    PcxInfo info = ParsePcxHeader(PcxHeader);
    ImageWidth = info.xMax - info.xMin + 1;
    ImageHeight = info.yMax - info.yMin + 1;
    BitsPerPixel = SourceBitsPerPixel = info.planes * info.bitsPerPlane;
    // Only the plane layouts with a defined placement are read; any other way
    // to reach the same depth (two 2-bit planes, one 24-bit plane) is refused.
    bool layoutKnown = (info.planes == 1 && info.bitsPerPlane != 24) ||
                       (info.planes == 4 && info.bitsPerPlane == 1) ||
                       (info.planes == 3 && info.bitsPerPlane == 8);
    switch (layoutKnown ? BitsPerPixel : 0) {
    case 1:
        ColorCount = 2;
        break;
    case 4:
        ColorCount = 16;
        break;
    case 8:
        ColorCount = 256;
        break;
    case 24:
        ColorCount = 0;
        break;
    default:
        return Fail(*this, kUnsupportedColorDepth);
    }
    // Lines of no bytes carry no picture, and no byte would ever end one.
    if (info.bytesPerLine == 0)
        return Fail(*this, kUnsupportedHeader);
    return true;
}

bool TFullDib::NextPcxByte()
{
    if (PcxRunCount >= 2) {
        --PcxRunCount;
        return true;
    }
    // The buffer holds only what the last read delivered: the data ends where
    // the file does, not at the end of a stale buffer.
    auto next = [this](uint8_t& b) {
        if (PcxBufferIndex >= PcxBufferFill) {
            PcxBufferFill = static_cast<int>(CheckedReader(File).ReadSome(PcxBuffer, kPcxBufferSize));
            PcxBufferIndex = 0;
            if (PcxBufferFill == 0)
                return false;
        }
        b = PcxBuffer[PcxBufferIndex++];
        return true;
    };
    uint8_t b;
    if (!next(b))
        return false;
    if (b < kRunFlag) {
        PcxRunValue = b;
        PcxRunCount = 1;
        return true;
    }
    PcxRunCount = b & 0x3F;
    return next(PcxRunValue);
}

bool TFullDib::ReadPcxColorTable()
{
    RgbQuad* table = ColorTable();
    if (BitsPerPixel == 1 || BitsPerPixel == 4) {
        const uint8_t* map = PcxHeader + 16;
        bool allBlack = true;
        for (int i = 0; i < ColorCount * 3; ++i)
            allBlack = allBlack && map[i] == 0;
        for (int i = 0; i < ColorCount; ++i) {
            // A black monochrome map means black and white: default entries 0 and 15.
            const uint8_t* rgb = allBlack ? kDefaultPcxPalette[BitsPerPixel == 1 ? i * 15 : i] : map + 3 * i;
            table[i] = {rgb[2], rgb[1], rgb[0], 0};
        }
    } else if (BitsPerPixel == 8) {
        CheckedReader reader(File);
        uint8_t marker;
        if (!reader.SeekFromEnd(kTrailingPaletteBytes) || !reader.Byte(marker))
            return Fail(*this, kPrematureEnd);
        if (marker == kPaletteMarker) {
            uint8_t rgb[256 * 3];
            if (!reader.Read(rgb, sizeof rgb))
                return Fail(*this, kPrematureEnd);
            for (int i = 0; i < 256; ++i)
                table[i] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
        }
    }
    return true;
}

int TFullDib::ReadPcx()
{
    if (!ReadPcxHeader())
        return 0;
    if (!CheckImageSize(*this, ImageWidth, ImageHeight, BitsPerPixel, kUnsupportedHeader))
        return 0;
    Width = ImageWidth;
    Height = ImageHeight;
    if (!CreateBitmap() || !ReadPcxColorTable())
        return 0;
    if (!CheckedReader(File).SeekTo(kPcxHeaderSize))
        return Fail(*this, kPrematureEnd);

    PcxInfo info = ParsePcxHeader(PcxHeader);
    PcxLayout layout = LayoutOf(info);
    int bytesPerLine = info.bytesPerLine;
    int planes = info.planes;
    // Bytes of one plane that land in the picture; the rest is line padding.
    int usedBytes = layout == PcxLayout::FourPlanes ? (Width + 7) / 8
                    : layout == PcxLayout::ThreePlanes ? Width
                                                        : RowBytes;
    if (usedBytes > bytesPerLine)
        usedBytes = bytesPerLine;
    CurrentRow = 0;
    PcxBufferIndex = kPcxBufferSize;
    PcxBufferFill = 0;
    PcxRunCount = 0;

    for (; CurrentRow < Height; ++CurrentRow) {
        uint8_t* row = Row(Height - 1 - CurrentRow);
        if (layout == PcxLayout::FourPlanes)
            std::memset(row, 0, RowBytes);
        for (int plane = 0; plane < planes; ++plane) {
            for (int b = 0; b < bytesPerLine; ++b) {
                if (!NextPcxByte())
                    return CurrentRow != 0;
                if (b >= usedBytes)
                    continue;
                uint8_t v = PcxRunValue;
                switch (layout) {
                case PcxLayout::Packed:
                    row[b] = v;
                    break;
                case PcxLayout::ThreePlanes:
                    row[3 * b + 2 - plane] = v;
                    break;
                case PcxLayout::FourPlanes:
                    for (int bit = 0; bit < 8 && 8 * b + bit < Width; ++bit) {
                        if (v & (0x80 >> bit)) {
                            int x = 8 * b + bit;
                            row[x / 2] |= static_cast<uint8_t>((1 << plane) << (x % 2 ? 0 : 4));
                        }
                    }
                    break;
                }
            }
        }
    }
    return 1;
}
