/*
 * Checks resampling, resizing, centring, cropping, deinterlacing and flipping against hand-worked
 * values, plain reference arithmetic or pictures whose pixels encode their own position. A test
 * loads a picture, runs the operation on the same object, and reads the result back from it, since
 * the operations replace the image in place. Storage row 0 is the bottom of the picture, while
 * crop requests count rows from the top, so the crop test converts between the two. Resize, crop
 * and centring deliver 32-bit images with black borders and a zero fourth byte.
 */
#include "DibFixtures.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

/// A 32-bit picture whose pixel (x, storage row y) is Code(x, y), fourth byte 0x80.
uint32_t Code(int x, int y)
{
    // Code(3, 5) is 0x80080503. The pattern repeats every 256 columns or rows, so a shift by any
    // other distance along one axis changes the value. The 0x80 on top makes a fourth byte that
    // was copied instead of cleared show up.
    return static_cast<uint32_t>((x & 0xFF) | ((y & 0xFF) << 8) | (((x + y) & 0xFF) << 16)) | 0x80000000u;
}

void PutCoded(TBaseDib& dib, int width, int height)
{
    MakeImage(dib, width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The value is copied as it lies in memory; on a little-endian machine x lands in the
            // blue byte, which is where PixelAt looks for the lowest byte.
            const uint32_t v = Code(x, y);
            std::memcpy(dib.Row(y) + 4 * x, &v, 4);
        }
}

/// The pixel a crop or centring copies: colours kept, fourth byte cleared.
uint32_t Copied(int x, int y)
{
    return Code(x, y) & 0x00FFFFFFu;
}

// One row of grey levels before and after resampling. The lengths of the two vectors are the
// source and target widths.
struct RowCase {
    std::vector<int> source;
    std::vector<int> expected;
};

TEST(FrameGeometryResampleRow, WorkedExamples)
{
    // When widening, pixel i is read at position i * n / m between its two neighbours, and
    // positions past the last source pixel repeat it: 2 to 4 reads at 0, 0.5, 1 and 1.5, giving 0,
    // 50, 100, 100. When narrowing, each target pixel averages the stretch it covers, with partial
    // pixels weighted: 3 to 2 covers 1.5 pixels, so the first is (0 + 90 / 2) / 1.5 = 30 and the
    // second (90 / 2 + 30) / 1.5 = 50. Halves go to even: 10.5 becomes 10 and 11.5 becomes 12.
    const RowCase cases[] = {
        {{0, 100}, {0, 50, 100, 100}},
        {{10, 20, 30, 40}, {15, 35}},
        {{0, 90, 30}, {30, 50}},
        {{77}, {77, 77, 77}},
        // Weighted sums round to nearest, rising or falling; exact halves go to even.
        {{200, 100, 0}, {200, 162, 125, 88, 50, 12, 0, 0}},
        {{0, 100, 200}, {0, 38, 75, 112, 150, 188, 200, 200}},
        {{10, 11}, {10}},
        {{11, 12}, {12}},
        {{10, 10, 11}, {10, 11}},
        {{0, 0, 0, 0, 0, 0, 0, 255}, {0, 0, 0, 128}},
        {{9, 9, 9}, {9}},
    };
    TBaseDib dib;
    for (const RowCase& c : cases) {
        const int n = static_cast<int>(c.source.size());
        const int m = static_cast<int>(c.expected.size());
        std::vector<uint8_t> source, target(4 * m, 0xCC);
        for (int v : c.source)
            source.insert(source.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 0x55});
        dib.ResampleRow(source.data(), target.data(), n, m);
        for (int i = 0; i < m; ++i) {
            SCOPED_TRACE(std::to_string(n) + " to " + std::to_string(m) + ", pixel " + std::to_string(i));
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(target[4 * i + ch], c.expected[i]);
            // The source held 0x55 here and the target 0xCC, so zero proves that the byte was
            // written and not carried over.
            EXPECT_EQ(target[4 * i + 3], 0);
        }
    }
    // Same width copies all four bytes.
    const uint8_t same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    // Equal widths are the exception to the cleared fourth byte: 4 and 8 must arrive unchanged.
    dib.ResampleRow(same, out, 2, 2);
    EXPECT_EQ(std::memcmp(same, out, 8), 0);
}

TEST(FrameGeometryResampleRow, FastPathMatchesThePlainArithmetic)
{
    std::mt19937 random(3);
    TBaseDib dib;
    // The list has both directions, single pixels, and near-equal widths such as 1000 and 999,
    // where the sampling position drifts slowly against the pixels.
    std::vector<std::pair<int, int>> widths = {{1, 1}, {1, 2}, {2, 1}, {1, 720}, {720, 1}, {640, 720}, {720, 352},
                                               {720, 480}, {352, 720}, {7, 3}, {3, 7}, {1000, 999}, {999, 1000},
                                               // Widths past the fixed-point limits take the general path.
                                               {2, 70000}, {65536, 65537}, {70000, 3}, {70000, 69999}, {5000, 1}};
    for (int i = 0; i < 200; ++i)
        widths.emplace_back(1 + random() % 1500, 1 + random() % 1500);
    for (auto [n, m] : widths) {
        SCOPED_TRACE(std::to_string(n) + " to " + std::to_string(m));
        const plain::Picture row = RandomPicture(n, 1, random);
        // The two buffers start with different fillers, so a byte that either side fails to write
        // shows up as a difference.
        std::vector<uint8_t> fast(4 * m, 0xCC), expected(4 * m, 0xDD);
        dib.ResampleRow(row.bytes.data(), fast.data(), n, m);
        plain::ResampleRow(row.bytes.data(), expected.data(), n, m);
        ASSERT_EQ(fast, expected);
    }
}

TEST(FrameGeometryResize, FastPathMatchesThePlainArithmetic)
{
    std::mt19937 random(4);
    std::vector<std::array<int, 4>> sizes = {
        {1, 1, 1, 3}, {1, 1, 5, 1}, {1, 3, 1, 1}, {3, 1, 1, 1}, {640, 480, 720, 540}, {720, 576, 352, 288},
        {720, 576, 480, 384}, {352, 240, 720, 480}, {17, 9, 17, 9}, {17, 9, 17, 30}, {17, 30, 17, 9},
        {2, 300, 3, 7}, {300, 2, 7, 299},
        // Heights past the fixed-point limits take the general path.
        {3, 3000, 2, 2}, {2, 9000, 3, 1}, {1, 2, 2, 70000}, {2, 70001, 1, 70000},
    };
    for (int i = 0; i < 60; ++i)
        sizes.push_back({int(1 + random() % 300), int(1 + random() % 300), int(1 + random() % 300), int(1 + random() % 300)});
    // One object serves all sizes in turn, so a resize also has to cope with whatever the
    // previous, differently sized picture left behind.
    TBaseDib dib;
    for (auto [w, h, nw, nh] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " to " + std::to_string(nw) + "x" + std::to_string(nh));
        const plain::Picture picture = RandomPicture(w, h, random);
        Put32(dib, picture);
        // The frame equals the new size, so there is no border and the whole image can be compared
        // with the reference, fourth bytes included.
        ASSERT_TRUE(dib.Resize(nw, nh, nw, nh));
        ASSERT_EQ(dib.Width, nw);
        ASSERT_EQ(dib.Height, nh);
        ASSERT_EQ(Take32(dib).bytes, plain::Resize(picture, nw, nh).bytes);
    }
}

// Truncated sums darkened every resized picture by about half a level per
// pass; rounded ones keep its mean.
TEST(FrameGeometryResize, KeepsTheMeanOfANoisePicture)
{
    const std::array<int, 4> sizes[] = {
        {720, 576, 352, 288}, {1280, 720, 720, 405}, {640, 480, 352, 264}, {352, 288, 720, 576}, {640, 480, 720, 540},
    };
    std::mt19937 random(12);
    TBaseDib dib;
    for (auto [w, h, nw, nh] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " to " + std::to_string(nw) + "x" + std::to_string(nh));
        const plain::Picture picture = RandomPicture(w, h, random);
        // Averages the colour bytes only. The fourth bytes are random in the source but zero after
        // a resize, so counting them would shift the mean.
        auto mean = [](const std::vector<uint8_t>& bytes) {
            double sum = 0;
            for (size_t k = 0; k < bytes.size(); ++k)
                if (k % 4 != 3)
                    sum += bytes[k];
            return sum / (bytes.size() / 4 * 3);
        };
        Put32(dib, picture);
        ASSERT_TRUE(dib.Resize(nw, nh, nw, nh));
        // The tolerance is well below the half level that truncation would take away, so a return
        // to truncated sums fails here.
        EXPECT_NEAR(mean(Take32(dib).bytes), mean(picture.bytes), 0.1);
    }
}

TEST(FrameGeometryResize, OneRowBecomesThreeEqualRows)
{
    TBaseDib dib;
    // With a single source row there is no second row to blend with, so each of the three result
    // rows must repeat it. The fourth byte is cleared even though the width stays the same.
    PutCoded(dib, 4, 1);
    ASSERT_TRUE(dib.Resize(4, 3, 4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(dib, x, y), Copied(x, 0)) << x << "," << y;
}

TEST(FrameGeometryResize, ConvertsDepthFirstAndCentresInTheFrame)
{
    TBaseDib dib;
    MakeImage(dib, 2, 2, 24);
    for (int y = 0; y < 2; ++y)
        std::memset(dib.Row(y), 0x40, 6);
    // The first pair is the size of the scaled picture and the second that of the frame around it.
    // 4x4 in 8x6 leaves 2 black columns on either side and 1 black row above and below.
    ASSERT_TRUE(dib.Resize(4, 4, 8, 6));
    EXPECT_EQ(dib.BitsPerPixel, 32);
    EXPECT_EQ(dib.Width, 8);
    EXPECT_EQ(dib.Height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
            EXPECT_EQ(PixelAt(dib, x, y), inside ? 0x404040u : 0u) << x << "," << y;
        }
}

// left and bottom are the black columns and rows before the picture in storage order, and stay 0
// where the frame is smaller than the picture.
struct CentreCase {
    int width, height, frameWidth, frameHeight;
    int left, bottom;
};

TEST(FrameGeometryCenterInFrame, SmallerHalfOfTheSurplusGoesLeftAndBottom)
{
    // The surplus is halved and rounded down: 351 in 352 leaves 0 on the left and 1 on the right,
    // and 3 in 8 leaves 2 and 3. The axes are independent, so 10x3 in 7x9 is cut in width and
    // centred in height.
    const CentreCase cases[] = {
        {350, 240, 352, 240, 1, 0}, {351, 240, 352, 240, 0, 0}, {352, 264, 352, 288, 0, 12},
        {3, 3, 8, 8, 2, 2},         {1, 1, 2, 3, 0, 1},         {5, 5, 5, 5, 0, 0},
        // A frame smaller than the picture keeps the picture's bottom-left part.
        {10, 8, 4, 3, 0, 0},        {10, 3, 7, 9, 0, 3},        {3, 10, 9, 7, 3, 0},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.frameWidth) + "x" +
                     std::to_string(c.frameHeight));
        TBaseDib dib;
        PutCoded(dib, c.width, c.height);
        ASSERT_TRUE(dib.CenterInFrame(c.frameWidth, c.frameHeight));
        ASSERT_EQ(dib.Width, c.frameWidth);
        ASSERT_EQ(dib.Height, c.frameHeight);
        for (int y = 0; y < c.frameHeight; ++y)
            for (int x = 0; x < c.frameWidth; ++x) {
                // Maps a frame pixel back to the picture. For 350 in 352, column 1 is picture
                // column 0, and column 351 gives 350, just outside, so it must be black.
                const int sx = x - c.left;
                const int sy = y - c.bottom;
                const bool inside = sx >= 0 && sx < c.width && sy >= 0 && sy < c.height;
                ASSERT_EQ(PixelAt(dib, x, y), inside ? Copied(sx, sy) : 0u) << x << "," << y;
            }
    }
}

struct CropCase {
    int width, height;          // picture
    int x, y, cropW, cropH;     // request
    int left, bottom;           // black columns on the left, black rows at the bottom
    int fromX, fromTopRow;      // picture column and row (from the top) of the first copied pixel
    int copiedW, copiedH;       // size of the copied part
};

TEST(FrameGeometryCrop, CutsInsideAndCentresWhatIsAvailable)
{
    // What the picture can supply is centred in the requested size. A 100x100 cut at 600,400 of a
    // 640x480 picture finds 40x80, leaving 30 columns on the left and 10 rows at the bottom. A
    // corner beyond the right or lower edge finds nothing, and the crop still succeeds with a
    // black image. With INT_MAX as the corner, a plain x + width would overflow int.
    const CropCase cases[] = {
        {640, 480, 0, 0, 720, 576, 40, 48, 0, 0, 640, 480},
        {640, 480, 600, 400, 100, 100, 30, 10, 600, 400, 40, 80},
        {640, 480, 10, 20, 100, 50, 0, 0, 10, 20, 100, 50},
        {720, 576, 0, 0, 352, 288, 0, 0, 0, 0, 352, 288},
        {5, 5, 2, 1, 4, 5, 0, 0, 2, 1, 3, 4},  // surplus of 1: none left or bottom
        {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1},
        {1, 1, 0, 0, 3, 2, 1, 0, 0, 0, 1, 1},
        // Corners outside the picture move to its nearest edge.
        {8, 6, -3, -2, 4, 4, 0, 0, 0, 0, 4, 4},
        {8, 6, -100, 2, 10, 2, 1, 0, 0, 2, 8, 2},
        {8, 6, 8, 0, 4, 4, 0, 0, 0, 0, 0, 0},
        {8, 6, 50, 60, 4, 4, 0, 0, 0, 0, 0, 0},
        {8, 6, INT_MAX, INT_MIN, 3, 3, 0, 0, 0, 0, 0, 0},
        {8, 6, 0, 6, 2, 2, 0, 0, 0, 0, 0, 0},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " crop " + std::to_string(c.cropW) + "x" +
                     std::to_string(c.cropH) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        TBaseDib dib;
        PutCoded(dib, c.width, c.height);
        ASSERT_TRUE(dib.Crop(c.x, c.y, c.cropW, c.cropH));
        ASSERT_EQ(dib.Width, c.cropW);
        ASSERT_EQ(dib.Height, c.cropH);
        // Picture coordinates from the top: result row r (from the top) is storage row cropH - 1 - r.
        for (int r = 0; r < c.cropH; ++r)
            for (int x = 0; x < c.cropW; ++x) {
                // The rounding remainder goes to the top: for the 4x5 cut with 4 rows available,
                // this is 5 - 0 - 4 = 1 black row.
                const int top = c.cropH - c.bottom - c.copiedH;  // black rows above the copied part
                const int sx = x - c.left;
                const int sr = r - top;
                const bool inside = sx >= 0 && sx < c.copiedW && sr >= 0 && sr < c.copiedH;
                // The picture row is counted from the top and turned into a storage row for
                // Copied. In the first case result row 48 is the picture's top row, stored as row
                // 479.
                const uint32_t expected =
                    inside ? Copied(c.fromX + sx, c.height - 1 - (c.fromTopRow + sr)) : 0u;
                ASSERT_EQ(PixelAt(dib, x, c.cropH - 1 - r), expected) << "column " << x << ", row from top " << r;
            }
    }
}

TEST(FrameGeometryCrop, RecycledBlocksStillGiveBlackBordersAndZeroFourthBytes)
{
    // Frames of the same sizes follow each other; the second one's work image
    // comes from a block that held bright pixels.
    TBaseDib dib;
    for (int frame = 0; frame < 3; ++frame) {
        PutCoded(dib, 6, 4);
        ASSERT_TRUE(dib.Crop(0, 0, 10, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x < 8 && y >= 2 && y < 6;
                ASSERT_EQ(PixelAt(dib, x, y), inside ? Copied(x - 2, y - 2) : 0u);
            }
        // Fills borders and fourth bytes as well as pixels, so the following step can only produce
        // black borders and zero fourth bytes by writing them itself.
        std::memset(dib.Bits, 0xFF, static_cast<size_t>(dib.Stride) * dib.Height);
        ASSERT_TRUE(dib.CenterInFrame(12, 10));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= 1 && x < 11 && y >= 1 && y < 9;
                ASSERT_EQ(PixelAt(dib, x, y), inside ? 0x00FFFFFFu : 0u);
            }
        // Leaves bright bytes in the 12x10 image before the next round replaces it, so leftovers
        // would show there too.
        std::memset(dib.Bits, 0xFF, static_cast<size_t>(dib.Stride) * dib.Height);
    }
}

TEST(FrameGeometryCrop, ConvertsAPictureThatIsNotThirtyTwoBits)
{
    TBaseDib dib;
    MakeImage(dib, 3, 2, 8);
    dib.ColorTable()[5] = {10, 20, 30, 0};
    std::memset(dib.Row(0), 5, 3);
    std::memset(dib.Row(1), 5, 3);
    // Starting at column 1, two of the four requested columns exist, so one black column lies on
    // each side. Colour 5 comes out as 0x1E140A: red 30, green 20, blue 10.
    ASSERT_TRUE(dib.Crop(1, 0, 4, 2));
    EXPECT_EQ(dib.BitsPerPixel, 32);
    EXPECT_EQ(PixelAt(dib, 0, 0), 0u);
    EXPECT_EQ(PixelAt(dib, 1, 1), 0x1E140Au);
    EXPECT_EQ(PixelAt(dib, 2, 1), 0x1E140Au);
    EXPECT_EQ(PixelAt(dib, 3, 1), 0u);
}

TEST(FrameGeometryDeinterlace, AveragesEvenInnerRowsOnly)
{
    for (int height : {1, 2, 3, 4, 5, 8}) {
        SCOPED_TRACE(std::to_string(height) + " rows");
        TBaseDib dib;
        MakeImage(dib, 3, height, 24);  // 9 bytes of pixels and 3 of padding per row
        std::mt19937 random(height);
        for (int k = 0; k < dib.Stride * height; ++k)
            dib.Bits[k] = static_cast<uint8_t>(random());
        const std::vector<uint8_t> before(dib.Bits, dib.Bits + dib.Stride * height);
        dib.Deinterlace();
        for (int i = 0; i < height; ++i)
            for (int k = 0; k < dib.Stride; ++k) {
                // Only an even row with a row on both sides changes: none at heights 1 to 3, row 2
                // at heights 4 and 5, and rows 2, 4 and 6 at height 8. The neighbours are odd
                // rows, which stay as they were, so working in place cannot feed one average into
                // another.
                const bool averaged = i % 2 == 0 && i >= 2 && i + 1 < height;
                // The average is cut down, not rounded: 5 and 8 give 6. Padding bytes are averaged
                // like pixels, which is why k runs over the full stride of 12.
                const int expected = averaged ? (before[(i - 1) * 12 + k] + before[(i + 1) * 12 + k]) >> 1 : before[i * 12 + k];
                ASSERT_EQ(dib.Row(i)[k], expected) << "row " << i << " byte " << k;
            }
    }
}

TEST(FrameGeometryFlip, ReversesRowsAndKeepsTheColourTableAtEveryDepthAndWidth)
{
    for (int depth : {1, 4, 8, 15, 16, 24, 32}) {
        for (int width : {1, 3, 32, 33}) {
            SCOPED_TRACE(std::to_string(width) + " pixels at " + std::to_string(depth) + " bits");
            TBaseDib dib;
            MakeImage(dib, width, 5, depth);
            std::mt19937 random(depth * 100 + width);
            const int colors = dib.NumClrs;
            // Random bytes go everywhere after the 40-byte header, so the colour table and the row
            // padding are checked along with the pixels.
            for (int k = 0; k < dib.BlockSize - 40; ++k)
                dib.Handle[40 + k] = static_cast<uint8_t>(random());
            const std::vector<uint8_t> table(dib.Handle + 40, dib.Handle + 40 + 4 * colors);
            const std::vector<uint8_t> before(dib.Bits, dib.Bits + dib.Stride * 5);
            const int stride = dib.Stride;
            ASSERT_TRUE(dib.FlipVertical());
            EXPECT_EQ(dib.BitsPerPixel, depth);
            EXPECT_EQ(dib.Info->bitCount, depth == 15 ? 16 : depth);
            EXPECT_EQ(dib.Stride, stride);
            EXPECT_EQ(dib.BlockSize, 40 + 4 * colors + 5 * stride);
            EXPECT_EQ(std::vector<uint8_t>(dib.Handle + 40, dib.Handle + 40 + 4 * colors), table);
            // Whole strides are compared, so pixels narrower than a byte keep their order within
            // the row and only the rows change places. Of five rows, row 2 stays where it is.
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(std::memcmp(dib.Row(i), before.data() + (4 - i) * stride, stride), 0) << "row " << i;
        }
    }
}

TEST(FrameGeometryOverrun, OddAndTinySizesStayInsideTheirBlocks)
{
    // Run under AddressSanitizer, these catch any read or write past a block.
    std::mt19937 random(5);
    for (int w : {1, 2, 3, 7}) {
        for (int h : {1, 2, 3, 5}) {
            for (auto [nw, nh] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 4}, std::pair{9, 11}, std::pair{2, 2}}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " to " + std::to_string(nw) + "x" + std::to_string(nh));
                TBaseDib dib;
                const plain::Picture picture = RandomPicture(w, h, random);
                Put32(dib, picture);
                dib.Deinterlace();
                ASSERT_TRUE(dib.FlipVertical());
                ASSERT_TRUE(dib.Crop(w / 2, h / 2, nw, nh));
                // The picture is now nw x nh, but the request still follows the original size, so
                // it can be larger or smaller than what is there. The corner at -1, -1 also has to
                // be moved inside.
                ASSERT_TRUE(dib.Crop(-1, -1, w + 2, h + 3));
                // A frame one column wider and two rows higher gives both an uneven and an even
                // surplus to centre.
                ASSERT_TRUE(dib.Resize(nw, nh, nw + 1, nh + 2));
                ASSERT_TRUE(dib.CenterInFrame(1, 1));
                EXPECT_EQ(dib.Width, 1);
                EXPECT_EQ(dib.Height, 1);
            }
        }
    }
}

TEST(FrameGeometryOverrun, NothingHappensWithoutAPictureOrWithEmptyRows)
{
    // No block was ever created, so the operations that return a result must report failure before
    // touching pixels, and Handle must still be null at the end.
    TBaseDib empty;
    empty.Width = 4;  // a size without a block, as a failed reader leaves it
    empty.Height = 4;
    empty.BitsPerPixel = 32;
    empty.Deinterlace();
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.Crop(0, 0, 2, 2));
    EXPECT_FALSE(empty.CenterInFrame(8, 8));
    EXPECT_FALSE(empty.Resize(2, 2, 2, 2));
    EXPECT_FALSE(empty.ConvertDepth(24));
    EXPECT_EQ(empty.Handle, nullptr);

    uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t target[8] = {};
    // A width of zero or less on either side must write nothing. ResampleRow works on the buffers
    // it is handed, so it can be called on an object without a picture.
    for (auto [n, m] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 2}, std::pair{2, -5}}) {
        empty.ResampleRow(source, target, n, m);
        EXPECT_EQ(std::count(target, target + 8, 0), 8);
    }
}

}  // namespace
