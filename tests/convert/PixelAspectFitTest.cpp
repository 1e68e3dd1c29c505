// Keep-aspect fit of video pictures, whose pixels may not be square (anamorphic DVD
// rips, HDV): the fitted size, and whole conversions of white clips made with the
// ffmpeg tool at test time, where the white area of the first delivered frame
// must have the shape the clip is shown with.
#include "convert/FakeEncoderDialog.h"
#include "convert/TestMedia.h"

#include "app/AppState.h"
#include "convert/VideoSupply.h"
#include "media/MediaFileTable.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace {

/// Width over height of a picture shown wide, and shown as every output is flagged.
constexpr double kWideShape = 16.0 / 9;
constexpr double kOutputShape = 4.0 / 3;

struct FitCase {
    const char* name;
    int width;
    int height;
    int aspectNum;
    int aspectDen;
    int frameWidth;
    int frameHeight;
    int fittedWidth;
    int fittedHeight;
};

TEST(PixelAspectFit, FittedSizeKeepsTheShownShapeIn43Outputs)
{
    const FitCase cases[] = {
        // 16:9 PAL DVD rip into PAL DVD: 72 black rows above and below.
        {"pal 16:9 into dvd", 720, 576, 64, 45, 720, 576, 720, 432},
        // 4:3 PAL DVD rip: already the shape of every 4:3 output.
        {"pal 4:3 into dvd", 720, 576, 16, 15, 720, 576, 720, 576},
        {"pal 4:3 into svcd", 720, 576, 16, 15, 480, 576, 480, 576},
        {"pal 4:3 into vcd", 720, 576, 16, 15, 352, 288, 352, 288},
        {"pal 16:9 into vcd", 720, 576, 64, 45, 352, 288, 352, 216},
        // NTSC DVD rips, 4:3 and 16:9.
        {"ntsc 4:3 into dvd", 720, 480, 8, 9, 720, 480, 720, 480},
        {"ntsc 16:9 into dvd", 720, 480, 32, 27, 720, 480, 720, 360},
        // HDV: 1440 x 1080 shown at 16:9.
        {"hdv into pal dvd", 1440, 1080, 4, 3, 720, 576, 720, 432},
        {"hdv into ntsc vcd", 1440, 1080, 4, 3, 352, 240, 352, 180},
        // Narrower than 4:3: full height, black columns left and right.
        {"narrow into dvd", 480, 576, 16, 15, 720, 576, 480, 576},
        {"narrower into dvd", 480, 576, 8, 15, 720, 576, 240, 576},
        // The rounded-up side never exceeds the frame.
        {"extreme wide", 100, 100, 1000, 1, 720, 576, 720, 1},
    };
    for (const FitCase& c : cases) {
        int w = 0;
        int h = 0;
        FitDisplayedSize(c.width, c.height, c.aspectNum, c.aspectDen, c.frameWidth, c.frameHeight, w, h);
        EXPECT_EQ(w, c.fittedWidth) << c.name;
        EXPECT_EQ(h, c.fittedHeight) << c.name;
    }
}

/// A white clip of one size and pixel aspect, and where its picture must land in the output.
struct ClipCase {
    const char* name;
    int width;
    int height;
    /// As ffmpeg's setsar reads it.
    const char* sar;
    /// Output type and standard.
    int outputType;
    bool pal;
    /// Expected white area in output pixels.
    int whiteWidth;
    int whiteHeight;
    /// Width over height of the white area when shown at 4:3; 0 to skip (a square-pixel
    /// picture of the frame's own size passes as it is).
    double shownAspect;
};

void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.name;
}

class PixelAspectConvertTest : public FakeEncoderDialogTest, public ::testing::WithParamInterface<ClipCase> {};

/// Bounding box of the pixels brighter than mid grey.
void WhiteBox(const std::vector<uint8_t>& pixels, int width, int height, int& boxWidth, int& boxHeight)
{
    int left = width;
    int right = -1;
    int bottom = height;
    int top = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if ((p[0] + p[1] + p[2]) / 3 <= 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    boxWidth = right >= left ? right - left + 1 : 0;
    boxHeight = top >= bottom ? top - bottom + 1 : 0;
}

TEST_P(PixelAspectConvertTest, KeepAspectShowsThePictureWithItsOwnShape)
{
    const ClipCase& c = GetParam();
    const std::string clip = folder.File("white.mkv");
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::string log;
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "color=c=white:s=" + size + ":r=25:d=0.2", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000:d=0.2", "-vf", std::string("setsar=") + c.sar,
                             "-c:v", "ffv1", "-c:a", "pcm_s16le", clip},
                            &log),
              0)
        << log;

    ASSERT_TRUE(dialog->AppendInput(clip.c_str()));
    dialog->OutputTypeClicked(c.outputType);
    dialog->StandardClicked(c.pal);
    // Into a frame shown 4:3 (Widescreen off): the window now follows the input by default.
    dialog->aspectChoice = AspectChoice::kStandard;
    MediaFileRecord& record = MediaFileTable[0];
    record.scaleStretch = false;
    record.scaleAsIs = false;
    record.scaleKeepAspect = true;
    dialog->Convert();

    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    const int frameWidth = pulled.job.frameWidth;
    const int frameHeight = pulled.job.frameHeight;
    ASSERT_EQ(pulled.firstFrame.size(), static_cast<std::size_t>(frameWidth) * frameHeight * 4);
    int boxWidth = 0;
    int boxHeight = 0;
    WhiteBox(pulled.firstFrame, frameWidth, frameHeight, boxWidth, boxHeight);
    EXPECT_NEAR(boxWidth, c.whiteWidth, 1) << c.name;
    EXPECT_NEAR(boxHeight, c.whiteHeight, 1) << c.name;
    if (c.shownAspect > 0.0 && boxHeight > 0) {
        // One output pixel is the output's shape over frameWidth / frameHeight wide; within two
        // pixels of height.
        const double pixelAspect = kOutputShape * frameHeight / frameWidth;
        const double shown = boxWidth * pixelAspect / boxHeight;
        EXPECT_NEAR(shown, c.shownAspect, c.shownAspect * 2.0 / boxHeight) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, PixelAspectConvertTest,
    ::testing::Values(
        ClipCase{"Pal169IntoDvd", 720, 576, "64/45", 4, true, 720, 432, kWideShape},
        ClipCase{"Pal43IntoDvd", 720, 576, "16/15", 4, true, 720, 576, kOutputShape},
        ClipCase{"Pal169IntoVcd", 720, 576, "64/45", 1, true, 352, 216, kWideShape},
        ClipCase{"Pal43IntoSvcd", 720, 576, "16/15", 3, true, 480, 576, kOutputShape},
        ClipCase{"HdvIntoNtscDvd", 1440, 1080, "4/3", 4, false, 720, 360, kWideShape},
        ClipCase{"NarrowIntoDvd", 480, 576, "8/15", 4, true, 240, 576, 480.0 * 8 / (576.0 * 15)},
        // Square pixels keep their shape too: 720 x 576 (5:4) into 4:3 SVCD gives 450 x 576.
        ClipCase{"SquareIntoSvcd", 720, 576, "1/1", 3, true, 450, 576, 720.0 / 576},
        ClipCase{"SquareSameSize", 720, 576, "1/1", 4, true, 720, 576, 0.0}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

} // namespace
