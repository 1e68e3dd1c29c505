/*
 * Checks how an image's memory block is laid out, reused, refused and converted to another colour
 * depth, and how two classes built around such images behave. The tests set a size and depth, call
 * CreateBitmap directly or through MakeImage, and read back the header, colour table and rows. A
 * rejected depth drops the block, while an impossible size must leave the old image whole, so the
 * failure tests keep the old address and bytes for comparison. stopFlag and jpegWarningTarget are
 * shared by the whole process, so stopFlag is raised only through StopFlagRaised, which lowers it
 * at the end of its scope.
 */
#include "DibFixtures.h"
#include "imaging/TFullDib.h"
#include "frame/TPreviewDib.h"

#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

// One width and depth with the layout it must give; the height is fixed at 3 in the test.
// headerBitCount is separate from bitsPerPixel because 15-bit images are recorded as 16 in the
// header.
struct LayoutCase {
    int width;
    int bitsPerPixel;
    int rowBytes;
    int stride;
    int headerBitCount;
    int colorCount;
};

TEST(FrameBufferLayout, RowSizesHeaderAndColourTableFollowTheDepth)
{
    // A row takes its bits rounded up to whole bytes, and the stride rounds that up to a multiple
    // of 4. So 33 pixels at 1 bit need 5 bytes and a stride of 8, and 3 pixels at 15 bits use two
    // bytes each, giving 6 and 8.
    const LayoutCase cases[] = {
        {1, 1, 1, 4, 1, 2},     {9, 1, 2, 4, 1, 2},       {33, 1, 5, 8, 1, 2},   {3, 4, 2, 4, 4, 16},
        {5, 8, 5, 8, 8, 256},   {3, 15, 6, 8, 16, 0},     {3, 16, 6, 8, 16, 0},  {3, 24, 9, 12, 24, 0},
        {4, 24, 12, 12, 24, 0}, {3, 32, 12, 12, 32, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " pixels at " + std::to_string(c.bitsPerPixel) + " bits");
        TBaseDib dib;
        MakeImage(dib, c.width, 3, c.bitsPerPixel);
        EXPECT_EQ(dib.RowBytes, c.rowBytes);
        EXPECT_EQ(dib.Stride, c.stride);
        EXPECT_EQ(dib.NumClrs, c.colorCount);
        // Header, colour table and rows share one block in that order. For 5 pixels at 8 bits that
        // is 40 + 1024 + 24 = 1088 bytes, with the pixels starting at offset 1064.
        EXPECT_EQ(dib.BlockSize, 40 + 4 * c.colorCount + 3 * c.stride);
        EXPECT_EQ(dib.Bits, dib.Handle + 40 + 4 * c.colorCount);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(dib.ColorTable()), dib.Handle + 40);
        const BitmapInfoHeader& h = *dib.Info;
        EXPECT_EQ(h.size, 40u);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, 3);
        EXPECT_EQ(h.planes, 1);
        EXPECT_EQ(h.bitCount, c.headerBitCount);
        EXPECT_EQ(h.compression, 0u);
        EXPECT_EQ(h.sizeImage, static_cast<uint32_t>(3 * c.stride));
        EXPECT_EQ(h.xPelsPerMeter | h.yPelsPerMeter, 0);
        EXPECT_EQ(h.clrUsed | h.clrImportant, 0u);
        EXPECT_EQ(dib.Mode, kDibRgbColors);
    }
}

TEST(FrameBufferLayout, SameSizeAndDepthReusesTheBlockWithItsPixels)
{
    TBaseDib dib;
    MakeImage(dib, 7, 5, 24);
    uint8_t* block = dib.Handle;
    // Marks the last pixel byte of the last row: 7 pixels of 3 bytes fill bytes 0 to 20 of a
    // 24-byte stride. Its survival shows that the second call neither moved nor cleared the block.
    dib.Row(4)[20] = 0xAB;
    dib.ColorTable();  // no table at 24 bits; the call must not care
    MakeImage(dib, 7, 5, 24);
    EXPECT_EQ(dib.Handle, block);
    EXPECT_EQ(dib.Row(4)[20], 0xAB);

    // Another depth gets a fresh, zeroed block.
    MakeImage(dib, 7, 5, 32);
    EXPECT_EQ(dib.Row(4)[20], 0);
}

TEST(FrameBufferLayout, FifteenBitImageSaysSixteenAndIsNeverReused)
{
    TBaseDib dib;
    MakeImage(dib, 4, 2, 15);
    EXPECT_EQ(dib.Info->bitCount, 16);
    EXPECT_EQ(dib.BitsPerPixel, 15);
    uint8_t* block = dib.Handle;
    dib.Row(1)[3] = 0x5A;
    MakeImage(dib, 4, 2, 15);
    EXPECT_NE(dib.Handle, block);
    EXPECT_EQ(dib.Row(1)[3], 0);
}

// Unlike an impossible size, an unsupported depth costs the caller the current image, so Handle
// and Bits must both be null afterwards instead of pointing at the old block.
TEST(FrameBufferLayout, UnsupportedDepthReleasesTheBlock)
{
    for (int depth : {0, 2, 7, 12, 48}) {
        TBaseDib dib;
        MakeImage(dib, 4, 4, 8);
        dib.BitsPerPixel = depth;
        EXPECT_FALSE(dib.CreateBitmap());
        EXPECT_STREQ(dib.ErrorText, "Unsupported color depth");
        EXPECT_EQ(dib.Handle, nullptr);
        EXPECT_EQ(dib.Bits, nullptr);
        EXPECT_FALSE(dib.CreateWorkBitmap(4, 4, depth));
        EXPECT_EQ(dib.WorkBlock, nullptr);
    }
}

// A size that must be refused. The table covers more than one way to fail: two negative sides have
// a positive product, so a test of the product alone would miss them, and 1 << 29 pixels at 4
// bytes make 2^31 bytes, one more than INT_MAX.
struct BadSize {
    int width;
    int height;
    int bitsPerPixel;
};

// Sizes from corrupt files or silly settings: negative, zero, or a block that
// no int can describe.
const BadSize kBadSizes[] = {
    {-1, 10, 32}, {10, -5, 32}, {0, 10, 32}, {10, 0, 32}, {INT_MAX, 2, 32}, {70000, 70000, 32},
    {INT_MAX, INT_MAX, 1}, {INT_MIN, INT_MIN, 24}, {INT_MAX, 1, 32}, {1 << 29, 1, 32},
};

TEST(FrameBufferFailure, ImpossibleSizesLeaveTheCurrentImage)
{
    std::mt19937 random(1);
    const plain::Picture before = RandomPicture(6, 5, random);
    for (const BadSize& s : kBadSizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        TBaseDib dib;
        Put32(dib, before);
        uint8_t* block = dib.Handle;

        // The fields carry the request into CreateBitmap, so they hold the bad size when it fails.
        // They must return to 6, 5 and 32, or they would no longer describe the block that was
        // kept.
        dib.Width = s.width;
        dib.Height = s.height;
        dib.BitsPerPixel = s.bitsPerPixel;
        EXPECT_FALSE(dib.CreateBitmap());
        EXPECT_STREQ(dib.ErrorText, "Insufficient memory to load image");
        EXPECT_EQ(dib.Handle, block);
        EXPECT_EQ(dib.Width, 6);
        EXPECT_EQ(dib.Height, 5);
        EXPECT_EQ(dib.BitsPerPixel, 32);

        // Clearing the text first proves that the next call sets the message itself and that it
        // isn't left from the call before.
        std::strcpy(dib.ErrorText, "");
        EXPECT_FALSE(dib.CreateWorkBitmap(s.width, s.height, s.bitsPerPixel));
        EXPECT_STREQ(dib.ErrorText, "Insufficient memory to load image");
        EXPECT_EQ(dib.WorkBlock, nullptr);

        // The three operations run in turn on the same dib, so each depends on the one before
        // having left block and pixels alone.
        const std::pair<const char*, std::function<bool()>> operations[] = {
            {"Crop", [&] { return dib.Crop(0, 0, s.width, s.height); }},
            {"CenterInFrame", [&] { return dib.CenterInFrame(s.width, s.height); }},
            {"Resize", [&] { return dib.Resize(s.width, s.height, s.width, s.height); }},
        };
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            std::strcpy(dib.ErrorText, "");
            EXPECT_FALSE(operation());
            EXPECT_STREQ(dib.ErrorText, "Insufficient memory to load image");
            EXPECT_EQ(dib.Handle, block);
            EXPECT_EQ(Take32(dib).bytes, before.bytes);
        }
    }
}

TEST(FrameBufferDepth, ToThirtyTwoOnThirtyTwoAllocatesNothingAndToSixteenChangesNothing)
{
    TBaseDib dib;
    MakeImage(dib, 5, 3, 32);
    uint8_t* block = dib.Handle;
    // A marker text: neither the conversion that has nothing to do nor the refused targets may
    // overwrite an earlier message.
    std::strcpy(dib.ErrorText, "earlier");
    EXPECT_TRUE(dib.ConvertDepth(32));
    EXPECT_EQ(dib.Handle, block);
    for (int target : {16, 15, 8, 1, 0}) {
        EXPECT_FALSE(dib.ConvertDepth(target));
        EXPECT_EQ(dib.Handle, block);
        EXPECT_EQ(dib.BitsPerPixel, 32);
        EXPECT_EQ(dib.WorkBlock, nullptr);
    }
    EXPECT_STREQ(dib.ErrorText, "earlier");
}

// One source depth with a writer for its raw row and the colours it must turn into. expected needs
// one entry per pixel of width, since the test indexes it by x.
struct DepthCase {
    const char* name;
    int bitsPerPixel;
    int width;
    /// Writes the colour table and storage row 0.
    std::function<void(TBaseDib&)> fill;
    /// Blue, green, red of storage row 0 after conversion.
    std::vector<uint32_t> expected;
};

// Packs a colour with blue in the lowest byte, the order in which the bytes lie in a converted
// row.
uint32_t Bgr(int b, int g, int r)
{
    return static_cast<uint32_t>(b | (g << 8) | (r << 16));
}

TEST(FrameBufferDepth, EverySourceDepthConvertsToTwentyFourAndThirtyTwo)
{
    const DepthCase cases[] = {
        {"1 bit", 1, 10,
         [](TBaseDib& d) {
             d.ColorTable()[0] = {1, 2, 3, 0};
             d.ColorTable()[1] = {200, 100, 50, 0};
             // The highest bit is the leftmost pixel, so 0xA1 selects colour 1 for pixels 0, 2 and
             // 7. The ten pixels end two bits into the next byte, where 0x40 sets pixel 9.
             d.Row(0)[0] = 0xA1;  // 1010 0001
             d.Row(0)[1] = 0x40;  // 01
         },
         {Bgr(200, 100, 50), Bgr(1, 2, 3), Bgr(200, 100, 50), Bgr(1, 2, 3), Bgr(1, 2, 3), Bgr(1, 2, 3), Bgr(1, 2, 3),
          Bgr(200, 100, 50), Bgr(1, 2, 3), Bgr(200, 100, 50)}},
        {"4 bits", 4, 5,
         [](TBaseDib& d) {
             for (int i = 0; i < 16; ++i)
                 d.ColorTable()[i] = {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0};
             // The high half of a byte is the left pixel: 0x1F gives colours 1 and 15. With five
             // pixels, the low half of 0xE0 is unused.
             d.Row(0)[0] = 0x1F;
             d.Row(0)[1] = 0x34;
             d.Row(0)[2] = 0xE0;
         },
         {Bgr(1, 2, 3), Bgr(15, 30, 45), Bgr(3, 6, 9), Bgr(4, 8, 12), Bgr(14, 28, 42)}},
        {"8 bits", 8, 3,
         [](TBaseDib& d) {
             for (int i = 0; i < 256; ++i)
                 d.ColorTable()[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
             d.Row(0)[0] = 0;
             d.Row(0)[1] = 7;
             d.Row(0)[2] = 255;
         },
         {Bgr(0, 255, 0), Bgr(7, 248, 3), Bgr(255, 0, 127)}},
        {"16 bits", 16, 6,
         [](TBaseDib& d) {
             // Five bits per channel, blue lowest, each multiplied by 8: 31 becomes 248, not 255,
             // and 0x0421 holds 1 in each channel and becomes 8, 8, 8. The top bit carries no
             // colour, so 0x8000 is black.
             const uint16_t words[] = {0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x8000, 0x0421};
             std::memcpy(d.Row(0), words, sizeof words);
         },
         {Bgr(248, 248, 248), Bgr(248, 0, 0), Bgr(0, 248, 0), Bgr(0, 0, 248), Bgr(0, 0, 0), Bgr(8, 8, 8)}},
        {"15 bits", 15, 2,
         [](TBaseDib& d) {
             const uint16_t words[] = {0x7FFF, 0x0421};
             std::memcpy(d.Row(0), words, sizeof words);
         },
         {Bgr(248, 248, 248), Bgr(8, 8, 8)}},
        {"24 bits", 24, 3,
         [](TBaseDib& d) {
             const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             std::memcpy(d.Row(0), bytes, sizeof bytes);
         },
         {Bgr(1, 2, 3), Bgr(4, 5, 6), Bgr(7, 8, 9)}},
        {"32 bits", 32, 3,
         [](TBaseDib& d) {
             // The 99s must not reach the result. This case converts to 24 bits only, because the
             // loop skips a target equal to the source depth.
             const uint8_t bytes[] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
             std::memcpy(d.Row(0), bytes, sizeof bytes);
         },
         {Bgr(1, 2, 3), Bgr(4, 5, 6), Bgr(7, 8, 9)}},
    };
    for (const DepthCase& c : cases) {
        for (int target : {24, 32}) {
            if (target == c.bitsPerPixel)
                continue;
            SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(target));
            TBaseDib dib;
            MakeImage(dib, c.width, 2, c.bitsPerPixel);
            c.fill(dib);
            // SourceBitsPerPixel is set by hand and must survive the conversion, while
            // BitsPerPixel moves on to the target.
            dib.SourceBitsPerPixel = c.bitsPerPixel;
            ASSERT_TRUE(dib.ConvertDepth(target));
            EXPECT_EQ(dib.BitsPerPixel, target);
            EXPECT_EQ(dib.SourceBitsPerPixel, c.bitsPerPixel);
            EXPECT_EQ(dib.Info->bitCount, target);
            EXPECT_EQ(dib.NumClrs, 0);
            const int bytes = target / 8;
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = dib.Row(0) + bytes * x;
                EXPECT_EQ(Bgr(p[0], p[1], p[2]), c.expected[x]) << "pixel " << x;
                if (target == 32) {
                    EXPECT_EQ(p[3], 0) << "pixel " << x;
                }
            }
            // Ten pixels at 24 bits use 30 of 32 bytes, so bytes 30 and 31 must be zero. At 32
            // bits there is no padding and the loop does nothing.
            for (int k = dib.RowBytes; k < dib.Stride; ++k)
                EXPECT_EQ(dib.Row(0)[k], 0) << "padding byte " << k;
        }
    }
}

TEST(FrameBufferDepth, StopFlagStopsConversionAndResizeLeavingTheImage)
{
    std::mt19937 random(2);
    TBaseDib dib;
    MakeImage(dib, 9, 4, 24);
    for (int k = 0; k < dib.Stride * 4; ++k)
        dib.Bits[k] = static_cast<uint8_t>(random());
    const std::vector<uint8_t> before(dib.Bits, dib.Bits + dib.Stride * 4);
    uint8_t* block = dib.Handle;
    {
        // The inner scope lowers the flag again before the later ConvertDepth, which has to
        // succeed. Resize is refused here while the image is still at 24 bits.
        StopFlagRaised stop;
        EXPECT_FALSE(dib.ConvertDepth(32));
        EXPECT_FALSE(dib.Resize(18, 8, 18, 8));
    }
    EXPECT_EQ(dib.Handle, block);
    EXPECT_EQ(dib.BitsPerPixel, 24);
    EXPECT_EQ(dib.WorkBlock, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(dib.Bits, dib.Bits + dib.Stride * 4), before);

    // Resize at 32 bits stops in its own loop.
    ASSERT_TRUE(dib.ConvertDepth(32));
    const plain::Picture converted = Take32(dib);
    // The sizes enlarge both sides, shrink both sides, and change the width alone. The flag is
    // raised anew in each pass and lowered at its end.
    for (auto [w, h] : {std::pair{18, 8}, std::pair{4, 2}, std::pair{5, 4}}) {
        StopFlagRaised stop;
        EXPECT_FALSE(dib.Resize(w, h, w, h));
        EXPECT_EQ(Take32(dib).bytes, converted.bytes);
        EXPECT_EQ(dib.Width, 9);
    }
}

TEST(FrameBufferOwners, NewestFullBufferReceivesJpegWarnings)
{
    int window = 0;
    auto first = std::make_unique<TFullDib>(&window);
    EXPECT_EQ(jpegWarningTarget, first.get());
    auto second = std::make_unique<TFullDib>(nullptr);
    EXPECT_EQ(jpegWarningTarget, second.get());
    // Destroying the older buffer must not clear the target, which by now points to the newer one.
    // Only the end of the current target resets it to null.
    first.reset();
    EXPECT_EQ(jpegWarningTarget, second.get());
    second.reset();
    EXPECT_EQ(jpegWarningTarget, nullptr);
}

TEST(FrameBufferOwners, PreviewPaneIsABlackTwentyFourBitBitmapOfThePaneSize)
{
    int dialog = 0;
    // The pane's size is right minus left and bottom minus top: 171 - 10 = 161 and 141 - 20 = 121.
    // A row is then 483 bytes, padded to 484.
    TPreviewDib pane(&dialog, PaneRect{10, 20, 171, 141});
    ASSERT_TRUE(pane.IsCreated());
    EXPECT_EQ(pane.owner, &dialog);
    EXPECT_EQ(pane.Width, 161);
    EXPECT_EQ(pane.Height, 121);
    EXPECT_EQ(pane.BitsPerPixel, 24);
    EXPECT_EQ(pane.Stride, 484);
    EXPECT_EQ(pane.Format, kFormatNone);

    int painted = 0;
    pane.paintNow = [&](TPreviewDib& p) {
        EXPECT_EQ(&p, &pane);
        ++painted;
    };
    // Bright bytes over the whole block, row padding included, make sure that the zeros found
    // later were written by ClearPane.
    std::memset(pane.Bits, 0x77, static_cast<size_t>(pane.Stride) * pane.Height);
    pane.Format = kFormatJpeg;
    pane.ClearPane();
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(pane.Format, kFormatNone);
    for (int k = 0; k < pane.Stride * pane.Height; ++k)
        ASSERT_EQ(pane.Bits[k], 0) << "byte " << k;

    // One pane has no width and the other a height of 4 - 5 = -1. No bitmap is created for them,
    // and ClearPane must still be callable.
    for (PaneRect empty : {PaneRect{5, 5, 5, 50}, PaneRect{5, 5, 50, 4}}) {
        TPreviewDib none(&dialog, empty);
        EXPECT_FALSE(none.IsCreated());
        none.ClearPane();
    }
}

}  // namespace
