/*
 * Checks how a TBaseDib takes in 32-bit surfaces, either copied by CaptureSurface or shown in
 * place by ShowSurface. Two builders fill memory with known bytes, one top row first at a chosen
 * pitch, the other bottom row first behind header room, and describe it by pointer. The tests
 * compare that memory with the dib's storage rows, which run bottom row first. A builder owns its
 * bytes, so it has to outlive a dib that shows them in place.
 */
#include "DibFixtures.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

/// A top-down 32-bit surface whose rows are pitch bytes apart; the bytes
/// between rows are filled with a marker that must never be copied.
struct FakeSurface {
    static constexpr uint8_t kPadding = 0xEE;
    int width;
    int height;
    int pitch;
    std::vector<uint8_t> memory;

    FakeSurface(int w, int h, int p) : width(w), height(h), pitch(p), memory(static_cast<size_t>(p) * h, kPadding)
    {
        // Row, column and channel each add their own step, so a misplaced neighbour shows: row 1,
        // pixel 2, channel 3 holds 31 + 14 + 9 + 1 = 55.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    memory[static_cast<size_t>(y) * p + 4 * x + c] = static_cast<uint8_t>(y * 31 + x * 7 + c * 3 + 1);
    }
    SurfaceDesc Desc() { return {uint32_t(width), uint32_t(height), pitch, memory.data()}; }
    const uint8_t* TopRow(int y) const { return memory.data() + static_cast<size_t>(y) * pitch; }
};

TEST(SurfaceCapture, CopiesEveryRowUpsideDownWithAllFourBytes)
{
    struct Case {
        int width, height, pitch;
    };
    // The pitches cover rows without padding (20 = 4 * 5), padded rows, and one of 29 that is not
    // a multiple of 4.
    for (Case c : {Case{5, 4, 20}, Case{5, 4, 36}, Case{1, 3, 16}, Case{7, 1, 29}, Case{720, 576, 2880 + 64}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " pitch " + std::to_string(c.pitch));
        FakeSurface surface(c.width, c.height, c.pitch);
        TBaseDib dib;
        ASSERT_TRUE(dib.CaptureSurface(surface.Desc()));
        EXPECT_EQ(dib.Width, c.width);
        EXPECT_EQ(dib.Height, c.height);
        EXPECT_EQ(dib.BitsPerPixel, 32);
        EXPECT_EQ(dib.SourceBitsPerPixel, 32);
        EXPECT_EQ(dib.Stride, 4 * c.width);
        // A 40-byte header precedes the pixels: 5x4 gives 40 + 80 = 120, with no trace of the
        // surface's padding.
        EXPECT_EQ(dib.BlockSize, 40 + 4 * c.width * c.height);
        for (int i = 0; i < c.height; ++i)
            ASSERT_EQ(std::memcmp(dib.Row(i), surface.TopRow(c.height - 1 - i), 4 * c.width), 0) << "storage row " << i;
    }
}

TEST(SurfaceCapture, SameSizeReusesTheBlockAndNewSizeReplacesIt)
{
    FakeSurface first(16, 9, 64);
    // Only the pitch differs from the first surface; the block depends on width and height, so it
    // must be kept.
    FakeSurface second(16, 9, 80);
    TBaseDib dib;
    ASSERT_TRUE(dib.CaptureSurface(first.Desc()));
    uint8_t* block = dib.Handle;
    ASSERT_TRUE(dib.CaptureSurface(second.Desc()));
    EXPECT_EQ(dib.Handle, block);
    FakeSurface third(8, 9, 32);
    ASSERT_TRUE(dib.CaptureSurface(third.Desc()));
    // The address is not compared here, since an allocator may hand out the same one again; size
    // and content show the change.
    EXPECT_EQ(dib.Width, 8);
    EXPECT_EQ(std::memcmp(dib.Row(8), third.TopRow(0), 32), 0);
}

TEST(SurfaceCapture, UnusableDescriptionsFailAndKeepTheFrame)
{
    FakeSurface good(6, 4, 24);
    TBaseDib dib;
    ASSERT_TRUE(dib.CaptureSurface(good.Desc()));
    const plain::Picture before = Take32(dib);
    // These 64 bytes are fewer than four rows of 24, so a description using them has to be refused
    // before pixels are read.
    uint8_t row[64] = {};
    struct Case {
        const char* name;
        SurfaceDesc desc;
        const char* message;
    };
    // A row of 6 pixels needs 24 bytes, so a pitch of 20 makes rows overlap. A height of
    // 0x80000000 is one more than INT_MAX. The same width needs more bytes per row than even a
    // pitch of INT_MAX gives, hence the surface message.
    const Case cases[] = {
        {"no pixels", {6, 4, 24, nullptr}, kInvalidSurface},
        {"rows overlap", {6, 4, 20, row}, kInvalidSurface},
        {"no rows apart", {6, 4, 0, row}, kInvalidSurface},
        {"zero width", {0, 4, 24, row}, kInsufficientMemory},
        {"zero height", {6, 0, 24, row}, kInsufficientMemory},
        {"height beyond int", {1, 0x80000000u, 4, row}, kInsufficientMemory},
        {"width beyond int", {0x80000000u, 1, INT_MAX, row}, kInvalidSurface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the message of the case before cannot satisfy the check.
        std::strcpy(dib.ErrorText, "");
        EXPECT_FALSE(dib.CaptureSurface(c.desc));
        EXPECT_STREQ(dib.ErrorText, c.message);
        EXPECT_EQ(dib.Width, 6);
        EXPECT_EQ(dib.Height, 4);
        EXPECT_EQ(dib.SourceBitsPerPixel, 32);
        EXPECT_EQ(Take32(dib).bytes, before.bytes);
    }
}

/// A surface that lends its memory: header room, then the rows bottom row first, 4 x width
/// bytes each, as a decoding stream delivers them.
struct LendingSurface {
    int width;
    int height;
    std::vector<uint8_t> memory;

    LendingSurface(int w, int h) : width(w), height(h), memory(kSurfaceHeaderRoom + static_cast<size_t>(w) * h * 4)
    {
        // The pattern starts after the header room, which the vector leaves zero.
        for (size_t i = kSurfaceHeaderRoom; i < memory.size(); ++i)
            memory[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    uint8_t* Rows() { return memory.data() + kSurfaceHeaderRoom; }
    SurfaceDesc Desc()
    {
        // The description names the top row, which lies last in memory, and a negative pitch leads
        // down the picture: for 16x9 the pitch is -64 and the top row starts 8 * 64 = 512 bytes
        // into the rows.
        SurfaceDesc desc{uint32_t(width), uint32_t(height), -4 * width, Rows() + static_cast<size_t>(height - 1) * width * 4};
        desc.lpBlock = memory.data();
        return desc;
    }
    std::vector<uint8_t> Pixels() const { return {memory.begin() + kSurfaceHeaderRoom, memory.end()}; }
};

TEST(SurfaceCapture, LentRowsAreShownInPlaceAndNeverWritten)
{
    LendingSurface lent(16, 9);
    const std::vector<uint8_t> pixels = lent.Pixels();
    TBaseDib dib;
    FakeSurface owned(16, 9, 64);
    // Gives the dib a block of its own first, so that showing the lent one has something to
    // replace.
    ASSERT_TRUE(dib.CaptureSurface(owned.Desc()));
    ASSERT_TRUE(dib.ShowSurface(lent.Desc()));
    EXPECT_EQ(dib.Bits, lent.Rows()) << "the picture is shown where it lies";
    EXPECT_EQ(dib.Width, 16);
    EXPECT_EQ(dib.Height, 9);
    EXPECT_EQ(dib.Stride, 64);
    EXPECT_EQ(dib.Info->width, 16);
    EXPECT_EQ(dib.Info->height, 9);
    EXPECT_EQ(dib.Info->bitCount, 32);

    // Operations that change pixels in place work on a copy; the lent rows stay as they were.
    dib.Deinterlace();
    EXPECT_NE(dib.Bits, lent.Rows());
    EXPECT_EQ(lent.Pixels(), pixels);
    // Lent again, because Deinterlace left the dib with its own copy. The capture that follows has
    // the same size, the case in which an own block would be reused.
    ASSERT_TRUE(dib.ShowSurface(lent.Desc()));
    FakeSurface sameSize(16, 9, 64);
    ASSERT_TRUE(dib.CaptureSurface(sameSize.Desc()));
    EXPECT_NE(dib.Bits, lent.Rows()) << "a lent block is never filled with another picture";
    EXPECT_EQ(lent.Pixels(), pixels);
    EXPECT_EQ(std::memcmp(dib.Row(0), sameSize.TopRow(8), 64), 0);

    // Given back, the block is forgotten, not released (the vector still owns it).
    ASSERT_TRUE(dib.ShowSurface(lent.Desc()));
    dib.ReturnSurface();
    EXPECT_EQ(dib.Handle, nullptr);
    EXPECT_EQ(dib.Bits, nullptr);
    // After the return the dib holds no block, and a capture has to give it one of its own.
    ASSERT_TRUE(dib.CaptureSurface(owned.Desc()));
    uint8_t* own = dib.Handle;
    dib.ReturnSurface();
    EXPECT_EQ(dib.Handle, own) << "an own block stays";
}

TEST(SurfaceCapture, RowsNotLaidOutAsTheBlocksAreCopied)
{
    struct Case {
        const char* name;
        int pitchChange;
        int surfaceOffset;
        bool block;
    };
    // Each case breaks one condition for showing in place. A pitch of -36 puts the bottom row at 4
    // * 32 - 4 * 36 = -16 bytes from Rows(), so the header room must be at least 16 bytes.
    for (const Case c : {Case{"padded rows", -4, 0, true}, Case{"top row elsewhere", 0, 4, true},
                         Case{"no block lent", 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        LendingSurface lent(8, 5);
        SurfaceDesc desc = lent.Desc();
        desc.lPitch += c.pitchChange;
        desc.lpSurface = static_cast<uint8_t*>(desc.lpSurface) - c.surfaceOffset;
        if (!c.block)
            desc.lpBlock = nullptr;
        TBaseDib dib;
        ASSERT_TRUE(dib.ShowSurface(desc));
        EXPECT_NE(dib.Bits, lent.Rows());
        EXPECT_EQ(dib.Stride, 32);
        // Storage row 0 is the bottom row, four pitches from the top one; the pitch is negative,
        // so the product steps back in memory.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(std::memcmp(dib.Row(i), static_cast<const uint8_t*>(desc.lpSurface) + (4 - i) * desc.lPitch, 32),
                      0) << "storage row " << i;
    }
}

}  // namespace
