// Hand-made PCX files: runs, plane layouts, line padding, colour tables,
// truncation and headers with no sound placement.
#include "ImagingFixtures.h"

#include <gtest/gtest.h>

namespace {

struct PcxFile {
    int bitsPerPlane = 8;
    int planes = 1;
    int xMin = 0;
    int width = 1;
    int height = 1;
    int bytesPerLine = 1;
    /// The header's 16-entry colour map (48 bytes); black when empty.
    std::vector<uint8_t> colorMap;
    std::vector<uint8_t> data;
    /// Appended after the data (the 256-colour table of 8-bit files).
    std::vector<uint8_t> trailer;
};

std::vector<uint8_t> MakePcx(const PcxFile& p)
{
    ByteWriter w;
    w.U8(0x0A).U8(5).U8(1).U8(p.bitsPerPlane);
    w.U16(p.xMin).U16(0).U16(p.xMin + p.width - 1).U16(p.height - 1).U16(72).U16(72);
    std::vector<uint8_t> map = p.colorMap;
    map.resize(48, 0);
    w.Bytes(map).U8(0).U8(p.planes).U16(p.bytesPerLine).U16(1);
    w.Fill(128 - w.data.size(), 0);
    return w.Bytes(p.data).Bytes(p.trailer).data;
}

/// The 0x0C marker and 256 entries, entry i = (i, 255 - i, 9).
std::vector<uint8_t> TrailingPalette()
{
    ByteWriter w;
    w.U8(0x0C);
    for (int i = 0; i < 256; ++i)
        w.U8(i).U8(255 - i).U8(9);
    return w.data;
}

PcxFile Pcx(int bitsPerPlane, int planes, int width, int height, int bytesPerLine, std::vector<uint8_t> data)
{
    PcxFile p;
    p.bitsPerPlane = bitsPerPlane;
    p.planes = planes;
    p.width = width;
    p.height = height;
    p.bytesPerLine = bytesPerLine;
    p.data = std::move(data);
    if (bitsPerPlane * planes == 8)
        p.trailer = TrailingPalette();
    return p;
}

class PcxReader : public ::testing::Test {
protected:
    int Load(const PcxFile& pcx, std::size_t keep = 0)
    {
        std::vector<uint8_t> bytes = MakePcx(pcx);
        if (keep)
            bytes.resize(keep);
        std::string path = folder.File("test.pcx");
        WriteBytes(path, bytes);
        std::snprintf(dib.ErrorText, sizeof dib.ErrorText, "unchanged");
        return dib.Load(path.c_str());
    }
    std::vector<int> Indices() { return IndicesTopDown(dib); }

    TempFolder folder;
    TFullDib dib{nullptr};
};

struct PlacementCase {
    const char* name;
    PcxFile pcx;
    int bits;
    /// Indices top row first (none for 24 bits).
    std::vector<int> indices;
    /// Colours of the picture top row first (none when only indices are checked).
    std::vector<uint8_t> rgb;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlacementCase> PlacementCases()
{
    std::vector<PlacementCase> cases;
    // An all-black map on a monochrome file means black and white.
    cases.push_back({"MonoDefaultColors", Pcx(1, 1, 3, 1, 1, {0xA0}), 1, {1, 0, 1},
                     {255, 255, 255, 0, 0, 0, 255, 255, 255}});
    // 0xC3 0x7F is three 0x7F; 0xC1 0xC5 is one 0xC5.
    cases.push_back({"RunBytes", Pcx(8, 1, 4, 1, 4, {0xC3, 0x7F, 0xC1, 0xC5}), 8, {0x7F, 0x7F, 0x7F, 0xC5}, {}});
    // The sixth byte of each line is padding.
    cases.push_back({"LinePaddingDropped", Pcx(8, 1, 5, 2, 6, {1, 2, 3, 4, 5, 99, 6, 7, 8, 9, 10, 99}), 8,
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}});
    cases.push_back({"RunAcrossLines", Pcx(8, 1, 2, 2, 2, {0xC4, 0x11}), 8, {0x11, 0x11, 0x11, 0x11}, {}});
    cases.push_back({"EightBitColors", Pcx(8, 1, 2, 1, 2, {3, 0xC1, 250}), 8, {3, 250}, {3, 252, 9, 250, 5, 9}});
    // Red, green and blue planes become blue-green-red pixels.
    cases.push_back({"ThreePlanes", Pcx(8, 3, 2, 1, 2, {10, 20, 30, 40, 50, 60}), 24, {},
                     {10, 30, 50, 20, 40, 60}});
    // Plane p gives bit p of each pixel.
    cases.push_back({"FourPlanes", Pcx(1, 4, 3, 1, 1, {0xA0, 0x60, 0x20, 0x80}), 4, {9, 2, 7}, {}});
    cases.push_back({"FourBitPacked", Pcx(4, 1, 3, 1, 2, {0x12, 0x30}), 4, {1, 2, 3}, {}});
    {
        PcxFile p = Pcx(1, 4, 1, 1, 1, {0x00, 0x80, 0x00, 0x00});
        p.colorMap = {0, 0, 0, 0, 0, 0, 1, 2, 3};
        cases.push_back({"HeaderColorMap", p, 4, {2}, {1, 2, 3}});
    }
    {
        // Without the marker the colour table is left as it was: black in a fresh block.
        PcxFile p = Pcx(8, 1, 2, 1, 2, {3, 0xC1, 250});
        p.trailer.assign(769, 1);
        cases.push_back({"NoPaletteMarker", p, 8, {3, 250}, {0, 0, 0, 0, 0, 0}});
    }
    return cases;
}

class PcxPlacement : public PcxReader, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PcxPlacement, DecodesTheLines)
{
    const PlacementCase& c = GetParam();
    ASSERT_EQ(Load(c.pcx), 1) << dib.ErrorText;
    EXPECT_EQ(dib.SourceBitsPerPixel, c.bits);
    if (!c.indices.empty()) {
        EXPECT_EQ(Indices(), c.indices);
    }
    if (!c.rgb.empty()) {
        EXPECT_EQ(PictureOf(dib).rgb, c.rgb);
    }
}

INSTANTIATE_TEST_SUITE_P(Pcx, PcxPlacement, ::testing::ValuesIn(PlacementCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxReader, PlanarPictureDecodesTheSameTwice)
{
    PcxFile p = Pcx(1, 4, 9, 2, 2, {0xFF, 0x80, 0x0F, 0x00, 0xAA, 0x80, 0x55, 0x00,
                                    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00});
    ASSERT_EQ(Load(p), 1);
    std::vector<int> first = Indices();
    ASSERT_EQ(Load(p), 1);
    EXPECT_EQ(Indices(), first);
}

struct CutCase {
    const char* name;
    std::size_t dataKept;
    int result;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PcxCut : public PcxReader, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PcxCut, KeepsCompletedRowsAndLeavesTheText)
{
    const CutCase& c = GetParam();
    PcxFile p = Pcx(8, 3, 2, 3, 2, std::vector<uint8_t>(18, 7));
    EXPECT_EQ(Load(p, 128 + c.dataKept), c.result);
    EXPECT_STREQ(dib.ErrorText, "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Pcx, PcxCut,
                         ::testing::Values(CutCase{"InFirstRow", 5, 0}, CutCase{"AfterFirstRow", 6, 1},
                                           CutCase{"InLastRow", 17, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxReader, DataEndsWhereTheFileEnds)
{
    // 1034 bytes of data for a picture of 2000: the second read delivers only
    // ten bytes, and nothing of the earlier buffer may be decoded again.
    std::vector<uint8_t> data(1024, 5);
    data.insert(data.end(), 10, 7);
    PcxFile p = Pcx(8, 1, 100, 20, 100, data);
    p.trailer.clear();
    EXPECT_NE(Load(p), 0);
    EXPECT_EQ(IndexAt(dib, 99, 9), 5);
    EXPECT_EQ(IndexAt(dib, 33, 10), 7);
    EXPECT_EQ(IndexAt(dib, 34, 10), 0);
    EXPECT_EQ(IndexAt(dib, 50, 12), 0);
}

struct RefusedPcx {
    const char* name;
    PcxFile pcx;
    std::size_t keep;
    const char* message;
};

void PrintTo(const RefusedPcx& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedPcx> RefusedCases()
{
    PcxFile backwards = Pcx(8, 1, 1, 1, 1, {1});
    backwards.xMin = 5;
    backwards.width = -3;
    return {
        {"TwoBitPlanes", Pcx(2, 2, 2, 1, 1, {0, 0}), 0, "Unsupported color depth"},
        {"OneTwentyFourBitPlane", Pcx(24, 1, 2, 1, 6, std::vector<uint8_t>(6, 1)), 0, "Unsupported color depth"},
        {"TwoOneBitPlanes", Pcx(1, 2, 2, 1, 1, {0, 0}), 0, "Unsupported color depth"},
        {"EightOneBitPlanes", Pcx(1, 8, 2, 1, 1, std::vector<uint8_t>(8, 0)), 0, "Unsupported color depth"},
        {"ZeroBytesPerLine", Pcx(1, 1, 2, 1, 0, {0}), 0, "Unsupported image header"},
        {"WindowBackwards", backwards, 0, "Unsupported image header"},
        {"BlockTooLarge", Pcx(8, 3, 65535, 65535, 65535, {0}), 0, "Insufficient memory to load image"},
        {"CutHeader", Pcx(8, 1, 1, 1, 1, {1}), 100, "Premature end of file"},
        // The 256-colour table lies before the start of a file this short.
        {"PaletteOutOfReach", Pcx(8, 1, 1, 1, 1, {1}), 140, "Premature end of file"},
    };
}

class PcxRefused : public PcxReader, public ::testing::WithParamInterface<RefusedPcx> {};

TEST_P(PcxRefused, FailsWithItsMessage)
{
    const RefusedPcx& c = GetParam();
    EXPECT_EQ(Load(c.pcx, c.keep), 0);
    EXPECT_STREQ(dib.ErrorText, c.message);
}

INSTANTIATE_TEST_SUITE_P(Pcx, PcxRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
