// Frames decoded by the ffmpeg tool: the capture keeps their orientation and
// channel order, resizing agrees with ffmpeg's own scalers to within rounding,
// and the fast paths give exactly the plain arithmetic on real pictures.
#include "DibFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// gtest builds a fresh fixture for each test, so the folder and the file counter start over.
class RealFrame : public ::testing::Test {
protected:

    /// One BGRA frame of ffmpeg's test pattern, top row first, optionally scaled by ffmpeg.
    std::vector<uint8_t> Decode(int width, int height, const std::string& scale = "")
    {
        // The counter keeps the scaled picture from overwriting the unscaled one decoded earlier
        // in the same test.
        const std::string out = (folder / ("frame" + std::to_string(count++) + ".bgra")).string();
        std::vector<std::string> command = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25"};
        // ffmpeg applies options to the file named after them, so the filter goes between the
        // input and the output path.
        if (!scale.empty())
            command.insert(command.end(), {"-vf", scale});
        // Raw video has no header: the file is 4 * width * height bytes, 1658880 for 720x576.
        command.insert(command.end(), {"-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", out});
        EXPECT_EQ(RunProgram(command).exitCode, 0);
        std::ifstream file(out, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    /// Captures a top-down frame through a surface with padded rows.
    void Capture(TBaseDib& dib, const std::vector<uint8_t>& frame, int width, int height)
    {
        // With 48 extra bytes the pitch is 2928 for a width of 720, so a copy that took the pitch
        // for the row length would bring in 0xEE bytes.
        const int pitch = 4 * width + 48;
        std::vector<uint8_t> surface(static_cast<size_t>(pitch) * height, 0xEE);
        for (int y = 0; y < height; ++y)
            std::memcpy(&surface[static_cast<size_t>(y) * pitch], &frame[static_cast<size_t>(y) * 4 * width], 4 * width);
        ASSERT_TRUE(dib.CaptureSurface({uint32_t(width), uint32_t(height), pitch, surface.data()}));
    }

    // Must stay declared before folder, which is initialised from its path.
    TempFolder scratch;
    fs::path folder{scratch.Path()};
    int count = 0;
};

TEST_F(RealFrame, CaptureKeepsTheDecodedPictureUpright)
{
    const std::vector<uint8_t> frame = Decode(720, 576);
    ASSERT_EQ(frame.size(), 720u * 576 * 4);
    TBaseDib dib;
    Capture(dib, frame, 720, 576);
    // Storage runs bottom row first, so picture row 0 is expected in storage row 575, the fourth
    // byte of each pixel included.
    for (int y = 0; y < 576; ++y)
        ASSERT_EQ(std::memcmp(dib.Row(575 - y), &frame[static_cast<size_t>(y) * 2880], 2880), 0) << "picture row " << y;
}

// The picture is scaled to the new size and centred in the frame, which is at least as large.
struct ScaleCase {
    int width, height;   // decoded frame
    int newWidth, newHeight;
    int frameWidth, frameHeight;
    const char* ffmpegFlags;
};

TEST_F(RealFrame, ResizeAgreesWithFfmpegAndWithThePlainArithmetic)
{
    // The first two cases reduce and the last two enlarge, so both schemes of plain::Resize are
    // used. The second and third leave borders of 48 and 18 rows above and below.
    const ScaleCase cases[] = {
        {720, 576, 352, 288, 352, 288, "area"},
        {720, 576, 480, 384, 480, 480, "area"},
        {640, 480, 720, 540, 720, 576, "bilinear"},
        {352, 240, 720, 480, 720, 480, "bilinear"},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.newWidth) + "x" +
                     std::to_string(c.newHeight));
        const std::vector<uint8_t> frame = Decode(c.width, c.height);
        const std::vector<uint8_t> scaled = Decode(c.width, c.height,
                                                   "scale=" + std::to_string(c.newWidth) + ":" + std::to_string(c.newHeight) +
                                                       ":flags=" + c.ffmpegFlags);
        ASSERT_EQ(scaled.size(), 4u * c.newWidth * c.newHeight);
        TBaseDib dib;
        Capture(dib, frame, c.width, c.height);
        // Worked out before dib.Resize replaces the picture it starts from.
        const plain::Picture expected = plain::Resize(Take32(dib), c.newWidth, c.newHeight);
        ASSERT_TRUE(dib.Resize(c.newWidth, c.newHeight, c.frameWidth, c.frameHeight));
        ASSERT_EQ(dib.Width, c.frameWidth);
        ASSERT_EQ(dib.Height, c.frameHeight);

        const int left = (c.frameWidth - c.newWidth) >> 1;
        // Counted in storage rows from the bottom: 384 rows in a frame of 480 start at (480 - 384)
        // >> 1 = 48.
        const int bottom = (c.frameHeight - c.newHeight) >> 1;
        double difference = 0;
        for (int y = 0; y < c.newHeight; ++y) {
            const uint8_t* ours = dib.Row(bottom + y) + 4 * left;
            ASSERT_EQ(std::memcmp(ours, expected.Row(y), 4 * c.newWidth), 0) << "storage row " << y;
            // ffmpeg writes the top row first, so storage row 0 of 288 is compared with its row
            // 287.
            const uint8_t* theirs = &scaled[static_cast<size_t>(c.newHeight - 1 - y) * 4 * c.newWidth];
            for (int k = 0; k < 4 * c.newWidth; ++k) {
                // The fourth byte is not a colour, so three differences per pixel are summed,
                // which is the 3.0 in the mean below.
                if (k % 4 != 3)
                    difference += std::abs(ours[k] - theirs[k]);
            }
        }
        // Different filters round differently; a flipped or channel-swapped
        // picture is off by more than ten levels on average.
        EXPECT_LT(difference / (3.0 * c.newWidth * c.newHeight), 6.0);
        for (int y = 0; y < c.frameHeight; ++y) {
            for (int x = 0; x < c.frameWidth; ++x) {
                // Everything around the picture must be zero: for 384 rows in 480 these are
                // storage rows 0 to 47 and 432 to 479.
                if (y < bottom || y >= bottom + c.newHeight || x < left || x >= left + c.newWidth) {
                    ASSERT_EQ(PixelAt(dib, x, y), 0u) << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
