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
        EXPECT_EQ(dib.BlockSize, 40 + 4 * c.width * c.height);
        for (int i = 0; i < c.height; ++i)
            ASSERT_EQ(std::memcmp(dib.Row(i), surface.TopRow(c.height - 1 - i), 4 * c.width), 0) << "storage row " << i;
    }
}

TEST(SurfaceCapture, SameSizeReusesTheBlockAndNewSizeReplacesIt)
{
    FakeSurface first(16, 9, 64);
    FakeSurface second(16, 9, 80);
    TBaseDib dib;
    ASSERT_TRUE(dib.CaptureSurface(first.Desc()));
    uint8_t* block = dib.Handle;
    ASSERT_TRUE(dib.CaptureSurface(second.Desc()));
    EXPECT_EQ(dib.Handle, block);
    FakeSurface third(8, 9, 32);
    ASSERT_TRUE(dib.CaptureSurface(third.Desc()));
    EXPECT_EQ(dib.Width, 8);
    EXPECT_EQ(std::memcmp(dib.Row(8), third.TopRow(0), 32), 0);
}

TEST(SurfaceCapture, UnusableDescriptionsFailAndKeepTheFrame)
{
    FakeSurface good(6, 4, 24);
    TBaseDib dib;
    ASSERT_TRUE(dib.CaptureSurface(good.Desc()));
    const plain::Picture before = Take32(dib);
    uint8_t row[64] = {};
    struct Case {
        const char* name;
        SurfaceDesc desc;
        const char* message;
    };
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
        std::strcpy(dib.ErrorText, "");
        EXPECT_FALSE(dib.CaptureSurface(c.desc));
        EXPECT_STREQ(dib.ErrorText, c.message);
        EXPECT_EQ(dib.Width, 6);
        EXPECT_EQ(dib.Height, 4);
        EXPECT_EQ(dib.SourceBitsPerPixel, 32);
        EXPECT_EQ(Take32(dib).bytes, before.bytes);
    }
}

}  // namespace
