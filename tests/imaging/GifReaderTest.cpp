// Hand-made GIF files: the LZW corner cases, interlacing, placement on the
// logical screen, transparency, early ends and hostile indices.
#include "ImagingFixtures.h"

#include <gtest/gtest.h>

namespace {

/// Packs codes least significant bit first, widening them as a decoder's table grows.
std::vector<uint8_t> PackCodes(int minCodeSize, const std::vector<int>& codes)
{
    int clear = 1 << minCodeSize;
    int size = minCodeSize + 1;
    int next = clear + 2;
    int limit = 2 * clear;
    bool first = true;
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += size;
        for (; bits >= 8; bits -= 8, buffer >>= 8)
            out.push_back(static_cast<uint8_t>(buffer));
        if (code == clear) {
            size = minCodeSize + 1;
            next = clear + 2;
            limit = 2 * clear;
            first = true;
        } else if (code != clear + 1 && first) {
            first = false;
        } else if (code != clear + 1 && next < 4096 && ++next >= limit && size < 12) {
            ++size;
            limit *= 2;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(buffer));
    return out;
}

/// Codes that spell the indices literally: clear, each index, end.
std::vector<int> Literal(int minCodeSize, const std::vector<int>& indices)
{
    std::vector<int> codes{1 << minCodeSize};
    codes.insert(codes.end(), indices.begin(), indices.end());
    codes.push_back((1 << minCodeSize) + 1);
    return codes;
}

/// Data split into sub-blocks of at most chunk bytes, with the terminator.
std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, std::size_t chunk = 255, bool terminate = true)
{
    std::vector<uint8_t> out;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        std::size_t n = std::min(chunk, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    }
    if (terminate)
        out.push_back(0);
    return out;
}

/// count red-green-blue entries; entry i is (i, 100 + i, 200 + i) modulo 256.
std::vector<uint8_t> ColorTableBytes(int count)
{
    ByteWriter w;
    for (int i = 0; i < count; ++i)
        w.U8(i).U8(100 + i).U8(200 + i);
    return w.data;
}

struct GifImage {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    /// Size bits of a local colour table; -1 for none.
    int localBits = -1;
    int minCodeSize = 2;
    std::vector<int> codes;
    /// Image data bytes instead of packed codes, when not empty.
    std::vector<uint8_t> rawData;
};

struct GifFile {
    int width = 1;
    int height = 1;
    /// Size bits of the global colour table (2 << bits entries); -1 for none.
    int globalBits = 1;
    int background = 0;
    /// Blocks written before the first image (extensions).
    std::vector<uint8_t> before;
    std::vector<GifImage> images;
};

std::vector<uint8_t> MakeGif(const GifFile& g)
{
    ByteWriter w;
    for (char c : std::string("GIF89a"))
        w.U8(c);
    w.U16(g.width).U16(g.height).U8(g.globalBits >= 0 ? 0x80 | g.globalBits : 0).U8(g.background).U8(0);
    if (g.globalBits >= 0)
        w.Bytes(ColorTableBytes(2 << g.globalBits));
    w.Bytes(g.before);
    for (const GifImage& image : g.images) {
        int packed = (image.localBits >= 0 ? 0x80 | image.localBits : 0) | (image.interlaced ? 0x40 : 0);
        w.U8(0x2C).U16(image.left).U16(image.top).U16(image.width).U16(image.height).U8(packed);
        if (image.localBits >= 0)
            w.Bytes(ColorTableBytes(2 << image.localBits));
        w.U8(image.minCodeSize);
        w.Bytes(image.rawData.empty() ? SubBlocks(PackCodes(image.minCodeSize, image.codes)) : image.rawData);
    }
    return w.U8(0x3B).data;
}

/// A graphic control extension that marks index as transparent.
std::vector<uint8_t> Transparent(int index)
{
    return ByteWriter().U8(0x21).U8(0xF9).U8(4).U8(1).U16(0).U8(index).U8(0).data;
}

class GifReader : public ::testing::Test {
protected:
    int Load(const GifFile& gif, std::size_t keep = 0)
    {
        std::vector<uint8_t> bytes = MakeGif(gif);
        if (keep)
            bytes.resize(keep);
        std::string path = folder.File("test.gif");
        WriteBytes(path, bytes);
        dib.ErrorText[0] = '\0';
        return dib.Load(path.c_str());
    }
    std::vector<int> Indices() { return IndicesTopDown(dib); }

    TempFolder folder;
    TFullDib dib{nullptr};
};

struct PlacementCase {
    const char* name;
    GifFile gif;
    int bits;
    /// Indices of the picture, top row first.
    std::vector<int> expected;
};

GifFile OneImage(int width, int height, int globalBits, GifImage image)
{
    GifFile g;
    g.width = width;
    g.height = height;
    g.globalBits = globalBits;
    g.images.push_back(image);
    return g;
}

GifImage Image(int left, int top, int width, int height, int minCodeSize, std::vector<int> codes)
{
    GifImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.minCodeSize = minCodeSize;
    image.codes = std::move(codes);
    return image;
}

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlacementCase> PlacementCases()
{
    std::vector<PlacementCase> cases;
    {
        // Decoded lines 0..9 land on rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        GifImage image = Image(0, 0, 1, 10, 4, Literal(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        image.interlaced = true;
        cases.push_back({"InterlacedTenLines", OneImage(1, 10, 3, image), 4, {0, 5, 3, 6, 2, 7, 4, 8, 1, 9}});
    }
    {
        GifFile g = OneImage(4, 3, 1, Image(1, 1, 2, 1, 2, Literal(2, {1, 3})));
        g.background = 2;
        cases.push_back({"ImageOnBackground", g, 8, {2, 2, 2, 2, 2, 1, 3, 2, 2, 2, 2, 2}});
    }
    {
        // Without a global table there is no background: a fresh block stays 0.
        GifImage image = Image(1, 1, 2, 1, 2, Literal(2, {1, 3}));
        image.localBits = 1;
        GifFile g = OneImage(4, 2, -1, image);
        g.background = 2;
        cases.push_back({"LocalColorsNoBackground", g, 8, {0, 0, 0, 0, 0, 1, 3, 0}});
    }
    {
        GifFile g = OneImage(4, 1, 1, Image(0, 0, 4, 1, 2, Literal(2, {1, 3, 3, 0})));
        g.background = 2;
        g.before = Transparent(3);
        cases.push_back({"TransparentKeepsBackground", g, 8, {1, 2, 2, 0}});
    }
    {
        GifFile g = OneImage(3, 1, 1, Image(0, 0, 3, 1, 2, Literal(2, {1, 2, 3})));
        g.images.push_back(Image(0, 0, 3, 1, 2, Literal(2, {0, 0, 0})));
        cases.push_back({"FirstOfTwoImages", g, 8, {1, 2, 3}});
    }
    {
        GifFile g = OneImage(2, 1, 1, Image(0, 0, 2, 1, 2, Literal(2, {3, 1})));
        ByteWriter ext;
        ext.U8(0x21).U8(0xFE).U8(5).Fill(5, 'x').U8(0);                       // comment
        ext.U8(0x21).U8(0xFF).U8(11).Fill(11, 'N').U8(3).U8(1).U16(0).U8(0); // application
        g.before = ext.data;
        cases.push_back({"ExtensionsSkipped", g, 8, {3, 1}});
    }
    // Code 6 arrives as the next free code: the previous string plus its own first byte.
    cases.push_back({"CodeEqualToNextCode", OneImage(7, 1, 1, Image(0, 0, 7, 1, 2, {4, 2, 6, 1, 7, 5})), 8,
                     {2, 2, 2, 1, 2, 2, 1}});
    // Code 7 is beyond the table: decoded as the previous string plus its first
    // byte, and remembered as 0, so that code 7 later reads "0 1".
    cases.push_back({"CodeBeyondNextCode", OneImage(6, 1, 1, Image(0, 0, 6, 1, 2, {4, 2, 7, 1, 7, 5})), 8,
                     {2, 2, 2, 1, 0, 1}});
    // The end code before the last pixel: the rest of the image is index 0.
    cases.push_back({"EndCodeEarly", OneImage(4, 1, 1, Image(0, 0, 4, 1, 2, Literal(2, {3, 2}))), 8, {3, 2, 0, 0}});
    // Indices beyond a 1- or 4-bit depth are cut to it and leave their neighbours alone.
    cases.push_back({"IndexBeyondOneBit", OneImage(4, 1, 0, Image(0, 0, 4, 1, 2, Literal(2, {3, 0, 2, 1}))), 1,
                     {1, 0, 0, 1}});
    cases.push_back({"IndexBeyondFourBits", OneImage(3, 1, 3, Image(0, 0, 3, 1, 5, Literal(5, {17, 2, 31}))), 4,
                     {1, 2, 15}});
    return cases;
}

class GifPlacement : public GifReader, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(GifPlacement, PlacesIndicesOnTheScreen)
{
    const PlacementCase& c = GetParam();
    ASSERT_EQ(Load(c.gif), 1) << dib.ErrorText;
    EXPECT_STREQ(dib.ErrorText, "");
    EXPECT_EQ(dib.BitsPerPixel, c.bits);
    EXPECT_EQ(Indices(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Gif, GifPlacement, ::testing::ValuesIn(PlacementCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifReader, ColorTablesBecomeTheBlocksTable)
{
    GifImage image = Image(0, 0, 1, 1, 2, Literal(2, {3}));
    image.localBits = 1;
    GifFile g = OneImage(1, 1, 2, image);
    ASSERT_EQ(Load(g), 1);
    RgbQuad entry = dib.ColorTable()[3];
    EXPECT_EQ(entry.red, 3);
    EXPECT_EQ(entry.green, 103);
    EXPECT_EQ(entry.blue, 203);
    EXPECT_EQ(dib.ColorCount, 4);
}

struct RefusedGif {
    const char* name;
    GifFile gif;
    std::size_t keep;
    const char* message;
};

void PrintTo(const RefusedGif& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedGif> RefusedCases()
{
    GifFile trailerOnly;
    GifFile outside = OneImage(4, 4, 1, Image(3, 0, 2, 1, 2, Literal(2, {1, 1})));
    GifFile codeSize1 = OneImage(1, 1, 1, Image(0, 0, 1, 1, 1, {2, 1, 3}));
    GifFile codeSize12 = OneImage(1, 1, 1, Image(0, 0, 1, 1, 12, Literal(11, {1})));
    GifFile zeroScreen = OneImage(0, 0, 1, Image(0, 0, 0, 0, 2, Literal(2, {})));
    GifFile fine = OneImage(2, 2, 1, Image(0, 0, 2, 2, 2, Literal(2, {1, 1, 1, 1})));
    return {
        {"TrailerBeforeImage", trailerOnly, 0, "Not enough images in GIF file"},
        {"ImageOutsideScreen", outside, 0, "Unsupported image header"},
        {"CodeSizeOne", codeSize1, 0, "Invalid GIF codesize"},
        {"CodeSizeTwelve", codeSize12, 0, "Invalid GIF codesize"},
        {"EmptyScreen", zeroScreen, 0, "Unsupported image header"},
        {"CutInScreenDescriptor", fine, 10, "Premature end of file"},
        {"CutInColorTable", fine, 15, "Premature end of file"},
        {"CutInImageDescriptor", fine, 13 + 12 + 4, "Premature end of file"},
        // The data's first sub-block count is missing: no line was placed.
        {"CutBeforeImageData", fine, 13 + 12 + 10 + 1, "Premature end of file"},
    };
}

class GifRefused : public GifReader, public ::testing::WithParamInterface<RefusedGif> {};

TEST_P(GifRefused, FailsWithItsMessage)
{
    const RefusedGif& c = GetParam();
    EXPECT_EQ(Load(c.gif, c.keep), 0);
    EXPECT_STREQ(dib.ErrorText, c.message);
}

INSTANTIATE_TEST_SUITE_P(Gif, GifRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifReader, FileEndingInsideTheDataKeepsTheLinesPlaced)
{
    std::vector<int> pixels(16 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<int>(i % 4);
    GifImage image = Image(0, 0, 16, 8, 2, Literal(2, pixels));
    // Small sub-blocks with no terminator, and the file cut after the first two.
    image.rawData = SubBlocks(PackCodes(2, image.codes), 12, false);
    image.rawData.resize(2 * 13);
    GifFile g = OneImage(16, 8, 1, image);
    g.background = 1;
    std::vector<uint8_t> bytes = MakeGif(g);
    bytes.pop_back(); // the trailer
    std::string path = folder.File("cut.gif");
    WriteBytes(path, bytes);
    dib.ErrorText[0] = '\0';
    EXPECT_EQ(dib.Load(path.c_str()), 1);
    EXPECT_STREQ(dib.ErrorText, "Premature end of file");
    EXPECT_EQ(IndexAt(dib, 3, 0), 3);
    // The last line was never reached and shows the background.
    EXPECT_EQ(IndexAt(dib, 0, 7), 1);
}

TEST_F(GifReader, EarlyEndCodeFailsOnlyWhenTheFileEndsBeforeTheDataTerminator)
{
    struct Case {
        const char* name;
        std::vector<int> pixels;  ///< Spelled before the end code, of 4 x 2.
        bool terminated;          ///< The data's terminator and the trailer follow.
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"TerminatedAfterOneLine", {1, 2, 3, 1}, true, 1, ""},
        {"CutAfterOneLine", {1, 2, 3, 1}, false, 1, "Premature end of file"},
        {"CutInTheFirstLine", {1, 2}, false, 0, "Premature end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifImage image = Image(0, 0, 4, 2, 2, Literal(2, c.pixels));
        image.rawData = SubBlocks(PackCodes(2, image.codes), 255, c.terminated);
        GifFile g = OneImage(4, 2, 1, image);
        EXPECT_EQ(Load(g, c.terminated ? 0 : MakeGif(g).size() - 1), c.result);
        EXPECT_STREQ(dib.ErrorText, c.message);
        if (c.result != 0) {
            EXPECT_EQ(IndexAt(dib, 2, 0), 3);
        }
    }
}

} // namespace
