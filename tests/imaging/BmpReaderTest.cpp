// Hand-made bitmap files for what encoders do not write: odd headers, bit
// fields, run-length corner cases, truncation and hostile sizes.
#include "ImagingFixtures.h"
#include "imaging/ReaderSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Builds bitmap files byte by byte and checks what TFullDib's Load makes of them: pixels, colour
// table, return value and ErrorText. A test fills a BmpFile, MakeBmp turns it into bytes, and
// these go to a temporary folder to be loaded into the fixture's dib. Fields are written as given,
// so a header can contradict the data behind it. Load returns 0 on refusal, but a nonzero result
// can still come with a message when the data ended early. Row(0) is the bottom row, while Indices
// and PictureOf give the top row first.
struct BmpFile {
    int headerSize = 40;
    int width = 1;
    int height = 1;
    int bits = 24;
    int planes = 1;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    /// Masks or colour table, written after the info header.
    std::vector<uint8_t> tables;
    std::vector<uint8_t> pixels;
};

std::vector<uint8_t> MakeBmp(const BmpFile& s)
{
    ByteWriter w;
    // File size, reserved words and pixel offset stay 0, so the pixels can only be found by
    // reading on from the tables.
    w.U8('B').U8('M').U32(0).U32(0).U32(0);
    w.U32(static_cast<uint32_t>(s.headerSize));
    if (s.headerSize == 12) {
        w.U16(s.width).U16(s.height).U16(s.planes).U16(s.bits);
    } else {
        // The casts keep the bit pattern of negative sizes: a height of -2 is written as
        // 0xFFFFFFFE.
        w.U32(static_cast<uint32_t>(s.width)).U32(static_cast<uint32_t>(s.height)).U16(s.planes).U16(s.bits);
        w.U32(s.compression).U32(0).U32(0).U32(0).U32(s.colorsUsed).U32(0);
        // Pads up to the announced size; a size below 40, such as 8, still gets the full 40-byte
        // layout.
        if (s.headerSize > 40)
            w.Fill(static_cast<std::size_t>(s.headerSize - 40), 0);
    }
    return w.Bytes(s.tables).Bytes(s.pixels).data;
}

/// A grey colour table of count 4-byte entries.
std::vector<uint8_t> GreyTable(int count)
{
    ByteWriter w;
    for (int i = 0; i < count; ++i)
        w.U8(i).U8(i).U8(i).U8(0);
    return w.data;
}

class BmpReader : public ::testing::Test {
protected:
    int Load(const BmpFile& bmp)
    {
        std::string path = folder.File("test.bmp");
        WriteBytes(path, MakeBmp(bmp));
        // Cleared so that a message found afterwards comes from this load.
        dib.ErrorText[0] = '\0';
        return dib.Load(path.c_str());
    }
    std::vector<int> Indices() { return IndicesTopDown(dib); }

    TempFolder folder;
    TFullDib dib{nullptr};
};

struct RefusedBmp {
    const char* name;
    BmpFile bmp;
    /// Bytes of the file kept (0: all of it).
    std::size_t keep;
    const char* message;
};

void PrintTo(const RefusedBmp& c, std::ostream* os) { *os << c.name; }

BmpFile Bmp(int headerSize, int width, int height, int bits, uint32_t compression = 0, int planes = 1)
{
    BmpFile s;
    s.headerSize = headerSize;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.compression = compression;
    s.planes = planes;
    // A 2 x 2 picture of 24 bits needs only 16 bytes, so a bad header is not mistaken for a short
    // file. In the cut cases these bytes also take the place of the masks or colour table.
    s.pixels.assign(64, 0);
    return s;
}

// A negative height means rows stored top down, and INT_MIN has no positive counterpart in an int.
// 70000 x 70000 at 24 bits needs 14,700,000,000 bytes, more than 32 bits can count. The cuts fall
// inside the 14-byte file header, 16 bytes into the info header, halfway through the second mask
// and halfway through the eighth colour entry.
const RefusedBmp kRefused[] = {
    {"V4Header", Bmp(108, 2, 2, 24), 0, "Unsupported image header"},
    {"V5Header", Bmp(124, 2, 2, 24), 0, "Unsupported image header"},
    {"HeaderOf50Bytes", Bmp(50, 2, 2, 24), 0, "Unsupported image header"},
    {"HeaderOf8Bytes", Bmp(8, 2, 2, 24), 0, "Unsupported image header"},
    {"RunLengthTopDown", Bmp(40, 2, -2, 8, 1), 0, "Unsupported image header"},
    {"RunLength24Bit", Bmp(40, 2, 2, 24, 1), 0, "Unsupported image header"},
    {"TwoBitDepth", Bmp(40, 2, 2, 2), 0, "Unsupported color depth"},
    {"TwoPlanes", Bmp(40, 2, 2, 24, 0, 2), 0, "Unsupported number of bit planes"},
    {"ZeroWidth", Bmp(40, 0, 2, 24), 0, "Unsupported image header"},
    {"NegativeWidth", Bmp(40, -5, 2, 24), 0, "Unsupported image header"},
    {"MostNegativeHeight", Bmp(40, 2, INT_MIN, 24), 0, "Unsupported image header"},
    {"BlockTooLarge", Bmp(40, 70000, 70000, 24), 0, "Insufficient memory to load image"},
    {"CutInFileHeader", Bmp(40, 2, 2, 24), 10, "Premature end of file"},
    {"CutInInfoHeader", Bmp(40, 2, 2, 24), 30, "Premature end of file"},
    {"CutInMasks", Bmp(40, 2, 2, 16, 3), 14 + 40 + 6, "Premature end of file"},
    {"CutInColorTable", Bmp(40, 2, 2, 8), 14 + 40 + 30, "Premature end of file"},
};

class BmpRefused : public BmpReader, public ::testing::WithParamInterface<RefusedBmp> {};

TEST_P(BmpRefused, FailsWithItsMessage)
{
    const RefusedBmp& c = GetParam();
    // Load cannot shorten a file, so the bytes are built and cut here.
    std::vector<uint8_t> bytes = MakeBmp(c.bmp);
    if (c.keep)
        bytes.resize(c.keep);
    std::string path = folder.File("refused.bmp");
    WriteBytes(path, bytes);
    EXPECT_EQ(dib.Load(path.c_str()), 0);
    EXPECT_STREQ(dib.ErrorText, c.message);
}

INSTANTIATE_TEST_SUITE_P(Headers, BmpRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// With height -2 the file begins with the top row. Pixels are stored blue, green, red, so 0, 0,
// 255 is red and must come out first; read as a bottom-up file, the picture would start with blue.
TEST_F(BmpReader, TopDownRowsAreStoredUpright)
{
    BmpFile s = Bmp(40, 1, -2, 24);
    // Top row red, bottom row blue; each row padded to 4 bytes.
    s.pixels = {0, 0, 255, 0, 255, 0, 0, 0};
    ASSERT_NE(Load(s), 0);
    RgbImage picture = PictureOf(dib);
    EXPECT_EQ(picture.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));
}

struct SixteenBitCase {
    const char* name;
    uint32_t compression;
    std::vector<uint8_t> masks;
    std::vector<uint16_t> words;
    std::vector<uint16_t> expected;
};

void PrintTo(const SixteenBitCase& c, std::ostream* os) { *os << c.name; }

// In Fields565, 0x0060 is green 3 of 63; dropping its lowest bit leaves 1, which is 0x0020 in
// 5-5-5. Likewise green 33 becomes 16, while red and blue keep their five bits. In ZeroMasks only
// blue survives: 0x1234 & 0x001F is 0x0014.
const SixteenBitCase kSixteenBit[] = {
    // Without bit fields the words already have the block's layout.
    {"Plain555", 0, {}, {0x7FFF, 0x1234, 0x0001}, {0x7FFF, 0x1234, 0x0001}},
    // 5-6-5: green keeps its top five bits.
    {"Fields565", 3, ByteWriter().U32(0xF800).U32(0x07E0).U32(0x001F).data,
     {0xFFFF, 0x0060, static_cast<uint16_t>(16 << 11 | 33 << 5 | 8)},
     {0x7FFF, 0x0020, static_cast<uint16_t>(16 << 10 | 16 << 5 | 8)}},
    // A mask of 0 gives a channel of 0 and must not stall the reader.
    {"ZeroMasks", 3, ByteWriter().U32(0).U32(0).U32(0x001F).data, {0xFFFF, 0x1234, 0x0001}, {0x001F, 0x0014, 0x0001}},
};

class BmpSixteenBit : public BmpReader, public ::testing::WithParamInterface<SixteenBitCase> {};

TEST_P(BmpSixteenBit, WordsBecome555)
{
    const SixteenBitCase& c = GetParam();
    BmpFile s = Bmp(40, static_cast<int>(c.words.size()), 1, 16, c.compression);
    s.tables = c.masks;
    ByteWriter pixels;
    for (uint16_t w : c.words)
        pixels.U16(w);
    // Each case has three words, 6 bytes, so two more complete the row to a multiple of 4.
    s.pixels = pixels.Fill(2, 0).data;
    ASSERT_NE(Load(s), 0) << dib.ErrorText;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(Le16(dib.Row(0) + 2 * i), c.expected[i]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Masks, BmpSixteenBit, ::testing::ValuesIn(kSixteenBit),
                         [](const auto& info) { return std::string(info.param.name); });

// Each channel loses its two lowest bits: red 0x3FF becomes 0xFF, green 0x200 becomes 0x80 and
// blue 0x0FF becomes 0x3F. The three values differ, so swapped channels would show.
TEST_F(BmpReader, TenBitFieldsKeepTheirTopEightBits)
{
    BmpFile s = Bmp(40, 1, 1, 32, 3);
    s.tables = ByteWriter().U32(0x3FF00000).U32(0x000FFC00).U32(0x000003FF).data;
    s.pixels = ByteWriter().U32(0x3FFu << 20 | 0x200u << 10 | 0x0FF).data;
    ASSERT_NE(Load(s), 0);
    const uint8_t* p = dib.Row(0);
    EXPECT_EQ(p[0], 0x3F); // blue
    EXPECT_EQ(p[1], 0x80); // green
    EXPECT_EQ(p[2], 0xFF); // red
    EXPECT_EQ(p[3], 0);
}

// The pixels follow directly after 20 entries, or 80 bytes. Reading a full table of 256 would
// swallow them. Pixel value 20 lies just past the table and must not make the load fail.
TEST_F(BmpReader, ColorsUsedLimitsTheTableRead)
{
    BmpFile s = Bmp(40, 2, 1, 8);
    s.colorsUsed = 20;
    s.tables = GreyTable(20);
    s.pixels = {19, 20, 0, 0};
    ASSERT_NE(Load(s), 0);
    EXPECT_EQ(IndexAt(dib, 0, 0), 19);
    EXPECT_EQ(dib.ColorTable()[19].green, 19);
    // A fresh block's other entries are black.
    EXPECT_EQ(dib.ColorTable()[20].green, 0);
}

// The 12-byte header has no colour count, so 8 bits means 256 entries. Entry i is blue i, green
// 255 - i, red 7, which makes index 5 read as 7, 250, 5. Taking four bytes per entry would shift
// the later colours.
TEST_F(BmpReader, Os2HeaderHasThreeByteColorEntries)
{
    BmpFile s = Bmp(12, 2, 1, 8);
    ByteWriter table;
    for (int i = 0; i < 256; ++i)
        table.U8(i).U8(255 - i).U8(7);
    s.tables = table.data;
    s.pixels = {5, 200, 0, 0};
    ASSERT_NE(Load(s), 0);
    RgbImage picture = PictureOf(dib);
    EXPECT_EQ(picture.rgb, (std::vector<uint8_t>{7, 250, 5, 7, 55, 200}));
}

struct RleCase {
    const char* name;
    int width;
    int height;
    int bits;
    std::vector<uint8_t> data;
    /// Indices top row first; the picture's rows are the storage rows reversed.
    std::vector<int> expected;
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

// RowEndsAndDelta, from the bottom row: four 7s fill it and 0, 0 ends the line. The literal 1, 2,
// 3 has a pad byte to keep its length even. The run of two 9s takes the last column and the first
// of the top row; the delta skips one column and 5 lands in the third. FourBitRuns alternates the
// two halves of 0x12, then takes five literal half-bytes, leaving the last 0 of 0x70 unused.
// Pixels that no code reaches stay 0.
const RleCase kRle[] = {
    {"EndOfBitmapFirst", 3, 2, 8, {0, 1}, {0, 0, 0, 0, 0, 0}},
    // A run that fills its row leaves the row change to the end-of-line after
    // it; a run that overflows its row carries on in the next; a delta moves.
    {"RowEndsAndDelta", 4, 3, 8,
     {4, 7, 0, 0, 0, 3, 1, 2, 3, 0, 2, 9, 0, 2, 1, 0, 1, 5, 0, 1},
     {9, 0, 5, 0, 1, 2, 3, 9, 7, 7, 7, 7}},
    {"FourBitRuns", 5, 2, 4, {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1},
     {3, 4, 5, 6, 7, 1, 2, 1, 2, 1}},
    // Pixels beyond the last row are dropped.
    {"RunPastLastRow", 2, 1, 8, {255, 3}, {3, 3}},
    // A delta to the width or past it restarts the column; one below the last
    // row ends the picture.
    {"DeltaPastWidth", 4, 2, 8, {0, 2, 200, 0, 1, 6, 0, 2, 0, 200, 1, 9}, {0, 0, 0, 0, 6, 0, 0, 0}},
};

class BmpRunLength : public BmpReader, public ::testing::WithParamInterface<RleCase> {};

TEST_P(BmpRunLength, PlacesRunsAsEncoded)
{
    const RleCase& c = GetParam();
    // Run-length compression is 1 for 8-bit and 2 for 4-bit pictures; the table gets 256 or 16
    // entries to match.
    BmpFile s = Bmp(40, c.width, c.height, c.bits, c.bits == 8 ? 1 : 2);
    s.tables = GreyTable(1 << c.bits);
    s.pixels = c.data;
    ASSERT_EQ(Load(s), 1) << dib.ErrorText;
    EXPECT_EQ(Indices(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rle, BmpRunLength, ::testing::ValuesIn(kRle),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpReader, CutPixelDataKeepsTheRowsRead)
{
    BmpFile s = Bmp(40, 1, 4, 24);
    // Rows take 4 bytes each, so this holds two whole rows and one byte of the third.
    s.pixels = {1, 2, 3, 0, 4, 5, 6, 0, 7};
    EXPECT_NE(Load(s), 0);
    EXPECT_STREQ(dib.ErrorText, "Premature end of file");
    EXPECT_EQ(dib.Row(0)[0], 1);
    EXPECT_EQ(dib.Row(1)[2], 6);
}

// Two bytes do not complete even the first row, so there is nothing to keep and the load is
// refused, unlike the cut after whole rows.
TEST_F(BmpReader, CutBeforeAnyRowFails)
{
    BmpFile s = Bmp(40, 1, 4, 24);
    s.pixels = {1, 2};
    EXPECT_EQ(Load(s), 0);
    EXPECT_STREQ(dib.ErrorText, "Premature end of file");
}

TEST_F(BmpReader, CutRunLengthDataKeepsWhatWasPlaced)
{
    BmpFile s = Bmp(40, 2, 3, 8, 1);
    s.tables = GreyTable(256);
    // One filled row and a line end, then a run count whose value is cut off.
    s.pixels = {2, 4, 0, 0, 1};
    EXPECT_NE(Load(s), 0);
    EXPECT_STREQ(dib.ErrorText, "Premature end of file");
    // Rows count from the top here, so row 2 is the bottom one, where the run was placed.
    EXPECT_EQ(IndexAt(dib, 1, 2), 4);
}

} // namespace
