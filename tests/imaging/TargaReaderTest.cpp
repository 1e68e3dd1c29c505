// Hand-made Targa files: row order, 16- and 32-bit pixels kept as stored,
// packets, colour maps, and the headers the reader refuses.
#include "ImagingFixtures.h"

#include <gtest/gtest.h>

namespace {

struct TgaFile {
    std::string id;
    int colorMapType = 0;
    int imageType = 2;
    int colorMapFirst = 0;
    int colorMapLength = 0;
    int entryBits = 0;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
    std::vector<uint8_t> colorMap;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> MakeTga(const TgaFile& t)
{
    ByteWriter w;
    w.U8(static_cast<int>(t.id.size())).U8(t.colorMapType).U8(t.imageType);
    w.U16(t.colorMapFirst).U16(t.colorMapLength).U8(t.entryBits);
    w.U16(0).U16(0).U16(t.width).U16(t.height).U8(t.depth).U8(t.descriptor);
    for (char c : t.id)
        w.U8(c);
    return w.Bytes(t.colorMap).Bytes(t.data).data;
}

TgaFile Tga(int imageType, int depth, int width, int height, std::vector<uint8_t> data, int descriptor = 0)
{
    TgaFile t;
    t.imageType = imageType;
    t.depth = depth;
    t.width = width;
    t.height = height;
    t.data = std::move(data);
    t.descriptor = descriptor;
    return t;
}

/// A colour-mapped file with a map of count entries of entryBits each.
TgaFile Mapped(int imageType, int count, int entryBits, std::vector<uint8_t> map, int width,
               std::vector<uint8_t> data)
{
    TgaFile t = Tga(imageType, 8, width, 1, std::move(data));
    t.colorMapType = 1;
    t.colorMapLength = count;
    t.entryBits = entryBits;
    t.colorMap = std::move(map);
    return t;
}

class TargaReader : public ::testing::Test {
protected:
    std::string Write(const TgaFile& tga, std::size_t keep = 0)
    {
        std::vector<uint8_t> bytes = MakeTga(tga);
        if (keep)
            bytes.resize(keep);
        std::string path = folder.File("test.tga");
        WriteBytes(path, bytes);
        dib.ErrorText[0] = '\0';
        return path;
    }
    int Load(const TgaFile& tga, std::size_t keep = 0) { return dib.Load(Write(tga, keep).c_str()); }
    /// The stored bytes of each picture row, top row first.
    std::vector<uint8_t> StoredBytes()
    {
        std::vector<uint8_t> out;
        for (int y = dib.Height - 1; y >= 0; --y)
            out.insert(out.end(), dib.Row(y), dib.Row(y) + dib.RowBytes);
        return out;
    }

    TempFolder folder;
    TFullDib dib{nullptr};
};

struct PixelCase {
    const char* name;
    TgaFile tga;
    /// Stored bytes, top row first (empty: not checked).
    std::vector<uint8_t> stored;
    /// Colours after conversion to 32 bits, top row first (empty: not checked).
    std::vector<uint8_t> rgb;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

std::vector<PixelCase> PixelCases()
{
    const std::vector<uint8_t> redThenBlue = {0, 0, 255, 255, 0, 0};
    std::vector<uint8_t> map16 = ByteWriter().U16(0x7FFF).U16(0x0421).data;
    TgaFile withId = Tga(2, 24, 1, 1, {1, 2, 3});
    withId.id = "hello";
    return {
        {"TopFirstRows", Tga(2, 24, 1, 2, redThenBlue, 0x20), {}, {255, 0, 0, 0, 0, 255}},
        {"BottomFirstRows", Tga(2, 24, 1, 2, redThenBlue), {}, {0, 0, 255, 255, 0, 0}},
        // The attribute bit stays; conversion reads the words as 5-5-5.
        {"SixteenBitWordsKept", Tga(2, 16, 2, 1, ByteWriter().U16(0xFC00).U16(0x001F).data),
         {0x00, 0xFC, 0x1F, 0x00}, {248, 0, 0, 0, 0, 248}},
        {"AlphaKept", Tga(2, 32, 1, 1, {1, 2, 3, 0x80}), {1, 2, 3, 0x80}, {}},
        {"RunPacket", Tga(10, 24, 4, 1, {0x83, 7, 8, 9}), {7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}, {}},
        {"RawPacket", Tga(10, 24, 3, 1, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}), {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"RunAcrossRowEnd", Tga(11, 8, 2, 2, {0x83, 9}), {9, 9, 9, 9}, {}},
        {"RawAcrossRowEnd", Tga(11, 8, 2, 2, {0x03, 1, 2, 3, 4}), {3, 4, 1, 2}, {}},
        // Five-bit map channels widen so that 31 is 255 and 1 is 8.
        {"SixteenBitColorMap", Mapped(1, 2, 16, map16, 2, {0, 1}), {0, 1}, {255, 255, 255, 8, 8, 8}},
        {"TwentyFourBitColorMap", Mapped(9, 2, 24, {1, 2, 3, 4, 5, 6}, 3, {0x82, 1}), {1, 1, 1},
         {6, 5, 4, 6, 5, 4, 6, 5, 4}},
        {"GreyRamp", Tga(3, 8, 2, 1, {0, 200}), {0, 200}, {0, 0, 0, 200, 200, 200}},
        {"ImageIdSkipped", withId, {1, 2, 3}, {}},
    };
}

class TargaPixels : public TargaReader, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(TargaPixels, StoresPixelsAsTheFileHoldsThem)
{
    const PixelCase& c = GetParam();
    ASSERT_EQ(Load(c.tga), 1) << dib.ErrorText;
    EXPECT_EQ(dib.Format, kFormatTarga);
    if (!c.stored.empty()) {
        EXPECT_EQ(StoredBytes(), c.stored);
    }
    if (!c.rgb.empty()) {
        EXPECT_EQ(PictureOf(dib).rgb, c.rgb);
    }
}

INSTANTIATE_TEST_SUITE_P(Targa, TargaPixels, ::testing::ValuesIn(PixelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargaReader, ImageIdIsKeptAsText)
{
    TgaFile t = Tga(2, 24, 1, 1, {1, 2, 3});
    t.id = "hello";
    ASSERT_EQ(Load(t), 1);
    EXPECT_STREQ(dib.TargaId, "hello");
}

struct RefusedTga {
    const char* name;
    TgaFile tga;
    std::size_t keep;
    /// Call the reader directly: detection would not take these files for Targa.
    bool direct;
    const char* message;
    int result;
};

void PrintTo(const RefusedTga& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedTga> RefusedCases()
{
    const char* invalid = "Invalid or unsupported Targa file";
    const char* badMap = "Unsupported Targa colormap format";
    const char* premature = "Premature end of file";
    TgaFile mapType2 = Tga(2, 24, 1, 1, {1, 2, 3});
    mapType2.colorMapType = 2;
    TgaFile withId = Tga(2, 24, 1, 1, {1, 2, 3});
    withId.id = "hello";
    TgaFile firstEntry1 = Mapped(1, 2, 24, {1, 2, 3, 4, 5, 6}, 1, {0});
    firstEntry1.colorMapFirst = 1;
    return {
        {"ColorMapType2", mapType2, 0, true, invalid, 0},
        {"Depth40", Tga(2, 40, 1, 1, {}), 0, true, invalid, 0},
        {"ImageType4", Tga(4, 24, 1, 1, {}), 0, true, invalid, 0},
        {"TrueColorAt8Bits", Tga(2, 8, 1, 1, {1}), 0, true, invalid, 0},
        {"MappedWithoutMap", Mapped(1, 0, 24, {}, 1, {0}), 0, true, invalid, 0},
        {"MapOf300Entries", Mapped(1, 300, 24, std::vector<uint8_t>(900, 1), 1, {0}), 0, true, badMap, 0},
        {"MapStartsAtEntry1", firstEntry1, 0, true, badMap, 0},
        {"MapEntriesOf8Bits", Mapped(1, 2, 8, {1, 2}, 1, {0}), 0, false, badMap, 0},
        {"ZeroWidth", Tga(2, 24, 0, 1, {}), 0, false, invalid, 0},
        {"BlockTooLarge", Tga(2, 32, 65535, 65535, {}), 0, false, "Insufficient memory to load image", 0},
        {"CutHeader", Tga(2, 24, 1, 1, {1, 2, 3}), 10, true, premature, 0},
        {"CutId", withId, 20, false, premature, 0},
        {"CutMap", Mapped(1, 2, 24, {1, 2, 3, 4, 5, 6}, 1, {0}), 20, false, premature, 0},
        {"CutBeforeFirstRow", Tga(2, 24, 2, 2, std::vector<uint8_t>(12, 1)), 18 + 5, false, premature, 0},
        {"CutAfterFirstRow", Tga(2, 24, 2, 2, std::vector<uint8_t>(12, 1)), 18 + 8, false, premature, 1},
        {"CutRunLengthAfterFirstRow", Tga(10, 24, 2, 2, {0x81, 1, 2, 3, 0x00}), 0, false, premature, 1},
    };
}

class TargaRefused : public TargaReader, public ::testing::WithParamInterface<RefusedTga> {};

TEST_P(TargaRefused, FailsWithItsMessage)
{
    const RefusedTga& c = GetParam();
    std::string path = Write(c.tga, c.keep);
    int result = c.direct ? DirectRead::Run(dib, path, &TFullDib::ReadTarga) : dib.Load(path.c_str());
    EXPECT_EQ(result != 0, c.result != 0);
    EXPECT_STREQ(dib.ErrorText, c.message);
}

INSTANTIATE_TEST_SUITE_P(Targa, TargaRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargaReader, RunPastTheLastRowStopsThere)
{
    ASSERT_EQ(Load(Tga(10, 24, 2, 1, {0xFF, 4, 5, 6})), 1);
    EXPECT_EQ(StoredBytes(), (std::vector<uint8_t>{4, 5, 6, 4, 5, 6}));
}

} // namespace
