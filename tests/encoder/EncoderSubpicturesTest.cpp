// EncoderSubpictures takes only streams a DVD can carry: at most 32, each of pictures in
// order that never overlap, with their pixels. What it refuses leaves the next job without.
#include "encoder/EncoderHarness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Each case hands the same pictures to every stream and checks the result alone: 0 for taken, 1
// for refused.
TEST(EncoderSubpictures, RefusesStreamsADvdCannotCarry)
{
    encodertest::EncoderModule& module = encodertest::LoadEncoderModule();
    ASSERT_NE(module.handle, nullptr) << module.error;
    // Looked up here because EncoderModule holds no pointer for this entry point.
    const auto subpictures =
        reinterpret_cast<EncoderSubpicturesFn>(dlsym(module.handle, "EncoderSubpictures"));
    ASSERT_NE(subpictures, nullptr);
    const uint32_t palette[kSubpicturePaletteColours] = {0xFFFFFF, 0x000000, 0x808080};
    const uint8_t pixels[4] = {1, 2, 3, 0};
    // The first two numbers are start and end. later begins at 10, exactly where first ends, and
    // is accepted, so touching is no overlap; overlapping begins at 5, inside first. empty begins
    // after first has ended, so its zero length is the one thing wrong with it.
    const EncoderSubpicture first{0, 10, 0, 0, 2, 2, pixels, 0};
    const EncoderSubpicture later{10, 20, 4, 4, 2, 2, pixels, 1};
    const EncoderSubpicture overlapping{5, 15, 0, 0, 2, 2, pixels, 0};
    const EncoderSubpicture empty{20, 20, 0, 0, 2, 2, pixels, 0};
    const EncoderSubpicture noPixels{0, 10, 0, 0, 2, 2, nullptr, 0};
    const std::vector<EncoderSubpicture> good = {first, later};
    struct Case {
        const char* about;
        std::vector<EncoderSubpicture> pictures;
        int streams;
        bool withPalette;
        int result;
    };
    // The limit is tried on both sides, and the case without streams shows that a palette is
    // needed only when there are some.
    const Case cases[] = {
        {"two pictures in order", good, 1, true, 0},
        {"32 streams", good, kMaxSubpictureStreams, true, 0},
        {"none", {}, 0, false, 0},
        {"33 streams", good, kMaxSubpictureStreams + 1, true, 1},
        {"a negative count", good, -1, true, 1},
        {"overlapping pictures", {first, overlapping}, 1, true, 1},
        {"a picture that ends where it starts", {first, empty}, 1, true, 1},
        {"a picture without its pixels", {noPixels}, 1, true, 1},
        {"no palette", good, 1, false, 1},
    };
    for (const Case& c : cases) {
        // The extra element keeps data() pointing at a real stream for counts of 0 and -1, so the
        // negative count is refused with a usable array behind it.
        std::vector<EncoderSubpictureStream> streams(std::max(c.streams, 0) + 1);
        for (EncoderSubpictureStream& stream : streams)
            stream = {{0, 0xFFFFFFFF, 0xFF000000, 0xFF808080}, c.pictures.data(), static_cast<int32_t>(c.pictures.size())};
        EXPECT_EQ(subpictures(c.withPalette ? palette : nullptr, streams.data(), c.streams), c.result) << c.about;
    }
    // Nothing is left for a later job.
    EXPECT_EQ(subpictures(palette, nullptr, 0), 0);
}

} // namespace
