// Widescreen DVD and SVCD: the aspect code the real module writes in the sequence
// header for each choice (4:3, 16:9, automatic from the first input's shown shape;
// VCD always 4:3), and the fit of pictures in the shape the output is shown with,
// measured on the frames delivered to the encoder in display units.
#include "convert/FakeEncoderDialog.h"
#include "convert/TestMedia.h"
#include "support/SharedFixtures.h"

#include "convert/DisplayAspect.h"
#include "convert/EncodeJob.h"
#include "media/MediaFileTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Makes a short clip with sound from a lavfi picture source and extra video filters.
void MakeLavfiClip(const std::string& path, const std::string& source, const std::string& filters,
                   const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          source, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=0.4",
                                          "-t", "0.4"};
    if (!filters.empty())
        arguments.insert(arguments.end(), {"-vf", filters});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(path);
    std::string log;
    ASSERT_EQ(RunProgramLog(arguments, &log), 0) << log;
}

/// aspect_ratio_information of the first sequence header: 2 is 4:3, 3 is 16:9; -1 without one.
int SequenceHeaderAspect(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3)
            return bytes[i + 7] >> 4;
    return -1;
}

std::string DisplayAspectOf(const std::string& path)
{
    std::string output;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                   "stream=display_aspect_ratio", "-of", "csv=p=0", path},
                  &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == ','))
        output.pop_back();
    return output;
}

/// Makes the clips of every shape the conversions start from into folder.
void MakeWidescreenOutputFiles(const std::string& folder)
{
    const auto file = [&](const std::string& name) { return folder + "/" + name; };
    // Square pixels, shown 16:9 and 4:3.
    MakeLavfiClip(file("wide.mkv"), "testsrc=s=320x180:r=25", "");
    MakeLavfiClip(file("narrow.mkv"), "testsrc=s=160x120:r=25", "");
    // A phone clip filmed upright: stored 320 x 180, shown 180 x 320.
    // The display matrix is written only when the stream is copied.
    MakeLavfiClip(file("stored.mp4"), "testsrc=s=320x180:r=25", "", {"-c:v", "mpeg4"});
    std::string log;
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", file("stored.mp4"),
                             "-c", "copy", "-metadata:s:v:0", "rotate=90", file("upright.mp4")},
                            &log),
              0)
        << log;
    // A 16:9 PAL DVD rip: 720 x 576 pixels, each 64:45 wide.
    MakeLavfiClip(file("anamorphic.mkv"), "testsrc=s=720x576:r=25", "setsar=64/45");
}

/// The files the tests share, made once per build of the suite.
const SharedFixtureSet kSharedFiles("widescreen-sources", [](const std::string& folder) {
    MakeWidescreenOutputFiles(folder);
    return true;
});

class WidescreenOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(sources->Folder().empty());
    }
    static const SharedFixtureSet* sources;
};

const SharedFixtureSet* WidescreenOutputTest::sources = &kSharedFiles;

TEST_F(WidescreenOutputTest, SequenceHeaderCarriesTheChosenAspect)
{
    struct Row {
        const char* type;
        const char* aspect;  ///< --aspect value; nullptr for none (auto).
        const char* input;
        const char* displayAspect;  ///< As ffprobe reports it; nullptr: as a VCD without --aspect.
        int code;                   ///< aspect_ratio_information; 0: as a VCD without --aspect.
    };
    // Without --aspect the shape comes from the input: the default was 4:3, which flagged a
    // 16:9 clip 4:3 and squeezed it.
    const std::vector<Row> rows = {
        {"dvd", nullptr, "wide.mkv", "16:9", 3},
        {"dvd", nullptr, "narrow.mkv", "4:3", 2},
        {"dvd", "4:3", "wide.mkv", "4:3", 2},
        {"dvd", "16:9", "narrow.mkv", "16:9", 3},
        {"dvd", "auto", "wide.mkv", "16:9", 3},
        {"dvd", "auto", "narrow.mkv", "4:3", 2},
        {"dvd", "auto", "upright.mp4", "4:3", 2},
        {"dvd", "auto", "anamorphic.mkv", "16:9", 3},
        {"svcd", "4:3", "wide.mkv", "4:3", 2},
        {"svcd", "16:9", "narrow.mkv", "16:9", 3},
        {"svcd", "auto", "wide.mkv", "16:9", 3},
        {"svcd", "auto", "narrow.mkv", "4:3", 2},
        // MPEG-1 codes the shape of a pixel: 4:3 at 352 x 288 is not exactly 4:3 in its table.
        {"vcd", "16:9", "wide.mkv", nullptr, 0},
        {"vcd", "auto", "wide.mkv", nullptr, 0},
    };
    TempFolder folder;
    std::string log;
    const std::string standardVcd = folder.File("standard-vcd.mpg");
    ASSERT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--pal", "--output", standardVcd,
                             sources->File("wide.mkv")},
                            &log),
              0)
        << log;
    for (const Row& row : rows) {
        const std::string label = std::string(row.type) + " " + (row.aspect ? row.aspect : "(none)") + " " + row.input;
        SCOPED_TRACE(label);
        const std::string output = folder.File("out.mpg");
        std::vector<std::string> arguments = {QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--type", row.type,
                                              "--pal", "--output", output};
        if (row.aspect)
            arguments.insert(arguments.end(), {"--aspect", row.aspect});
        arguments.push_back(sources->File(row.input));
        ASSERT_EQ(RunProgramLog(arguments, &log), 0) << log;
        EXPECT_EQ(DisplayAspectOf(output), row.displayAspect ? row.displayAspect : DisplayAspectOf(standardVcd));
        EXPECT_EQ(SequenceHeaderAspect(output), row.code ? row.code : SequenceHeaderAspect(standardVcd));
        std::filesystem::remove(output);
    }
}

// The authoring tools read the aspect from the stream: dvdauthor, told nothing of it, makes a
// 16:9 title, which libdvdread (lsdvd) reports, and vcdimager takes the 16:9 SVCD, without a
// warning.
TEST_F(WidescreenOutputTest, AuthoringToolsTakeWideOutputs)
{
    TempFolder folder;
    // Three seconds: vcdimager rightly warns about an SVCD stream shorter than 75 sectors.
    const std::string clip = folder.File("long.mkv");
    std::string log;
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=s=320x180:r=25:d=3", "-f", "lavfi", "-i", "sine=d=3", clip},
                            &log),
              0)
        << log;
    const std::string dvd = folder.File("dvd.mpg");
    const std::string svcd = folder.File("svcd.mpg");
    for (const auto& [type, output] : {std::pair<std::string, std::string>{"dvd", dvd}, {"svcd", svcd}})
        ASSERT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--type", type, "--pal", "--aspect",
                                 "auto", "--output", output, clip},
                                &log),
                  0)
            << log;

    const std::vector<std::string> pal = {"VIDEO_FORMAT=PAL"};
    std::string title;
    std::string table;
    EXPECT_EQ(RunProgramLog({"dvdauthor", "-o", folder.File("disc"), "-t", dvd}, &title, pal), 0)
        << title;
    EXPECT_EQ(RunProgramLog({"dvdauthor", "-o", folder.File("disc"), "-T"}, &table, pal), 0) << table;
    EXPECT_EQ(WarningLines(title + table), std::vector<std::string>{});
    std::string listing;
    RunProgramLog({"lsdvd", "-v", folder.File("disc")}, &listing);
    EXPECT_NE(listing.find("Aspect ratio: 16/9"), std::string::npos) << listing;

    std::string image;
    EXPECT_EQ(RunProgramLog({"vcdimager", "-t", "svcd", "-c", folder.File("svcd.cue"), "-b", folder.File("svcd.bin"),
                             svcd},
                            &image),
              0)
        << image;
    EXPECT_EQ(WarningLines(image), std::vector<std::string>{});
}

TEST(WidescreenOption, UnknownAspectIsRefusedByName)
{
    std::string log;
    EXPECT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--aspect", "2.39:1", "in.avi"}, &log), 2);
    EXPECT_NE(log.find("--aspect: \"2.39:1\" is not 4:3, 16:9 or auto"), std::string::npos) << log;
}

/// Bounding box of the pixels whose mean of blue, green and red is above threshold.
struct Box {
    int width = 0;
    int height = 0;
};

Box BrightBox(const std::vector<uint8_t>& pixels, int width, int height, int threshold)
{
    int left = width;
    int right = -1;
    int bottom = height;
    int top = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if ((p[0] + p[1] + p[2]) / 3 <= threshold)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    return {right >= left ? right - left + 1 : 0, top >= bottom ? top - bottom + 1 : 0};
}

struct PictureCase {
    const char* name;
    int width;  ///< Source size, square pixels.
    int height;
    bool stretch;  ///< Otherwise keep-aspect.
    AspectChoice choice;
    int displayAspect;  ///< What the job must carry.
    /// The picture's box in output pixels (grey background and disc), within two pixels.
    int pictureWidth;
    int pictureHeight;
    /// The picture is an image of a list (square pixels) after a short video, not a video.
    bool image = false;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class WidescreenPictureTest : public FakeEncoderDialogTest, public ::testing::WithParamInterface<PictureCase> {};

// A grey picture with a white disc in its middle; the disc must come out round, and the
// picture with the shape of the source, when shown at the output's display aspect.
TEST_P(WidescreenPictureTest, DiscStaysRoundInDisplayUnits)
{
    const PictureCase& c = GetParam();
    const std::string clip = folder.File("disc.mkv");
    const int radius = std::min(c.width, c.height) * 2 / 5;
    const std::string disc = "geq=lum='if(lt(hypot(X-W/2\\,Y-H/2)\\," + std::to_string(radius) + ")\\,235\\,110)'"
                             ":cb=128:cr=128";
    const std::string source = "nullsrc=s=" + std::to_string(c.width) + "x" + std::to_string(c.height) + ":r=25";
    if (c.image) {
        // The list follows a short video of another shape, which brings the sound.
        MakeLavfiClip(folder.File("lead.mkv"), "testsrc=s=64x48:r=25", "");
        MakeLavfiClip(folder.File("disc.bmp"), source, "format=yuv444p," + disc, {"-frames:v", "1", "-an"});
        std::ofstream(folder.File("disc.lst")) << "disc.bmp\n";
        ASSERT_TRUE(dialog->AppendInput(folder.File("lead.mkv").c_str()));
        ASSERT_TRUE(dialog->AppendInput(folder.File("disc.lst").c_str()));
        TheFakeEncoder().keepFrames = true;
    } else {
        MakeLavfiClip(clip, source, "format=yuv444p," + disc, {"-c:v", "ffv1"});
        ASSERT_TRUE(dialog->AppendInput(clip.c_str()));
    }
    dialog->OutputTypeClicked(kOutputDvd);
    dialog->StandardClicked(true);
    dialog->aspectChoice = c.choice;
    MediaFileRecord& record = MediaFileTable[c.image ? 1 : 0];
    record.scaleStretch = c.stretch;
    record.scaleAsIs = false;
    record.scaleKeepAspect = !c.stretch;
    dialog->Convert();

    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    EXPECT_EQ(pulled.job.displayAspect, c.displayAspect);
    const int frameWidth = pulled.job.frameWidth;
    const int frameHeight = pulled.job.frameHeight;
    ASSERT_TRUE(!c.image || !pulled.frames.empty());
    const std::vector<uint8_t>& frame = c.image ? pulled.frames.back() : pulled.firstFrame;
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(frameWidth) * frameHeight * 4);
    const Box picture = BrightBox(frame, frameWidth, frameHeight, 60);
    const Box white = BrightBox(frame, frameWidth, frameHeight, 170);
    EXPECT_NEAR(picture.width, c.pictureWidth, 2);
    EXPECT_NEAR(picture.height, c.pictureHeight, 2);
    ASSERT_GT(white.height, 0);
    // One output pixel is displayWidth / frameWidth wide for displayHeight / frameHeight high.
    const double shape = c.displayAspect == kDisplayAspect16x9 ? 16.0 / 9 : 4.0 / 3;
    const double pixel = shape * frameHeight / frameWidth;
    // Within two pixels of the disc's width and of its height; a fit in pixel units is off
    // by a tenth or more.
    EXPECT_NEAR(white.width * pixel / white.height, 1.0, 2.0 / white.width + 2.0 / white.height)
        << white.width << " x " << white.height;
    if (!c.stretch) {
        const double source = static_cast<double>(c.width) / c.height;
        EXPECT_NEAR(picture.width * pixel / picture.height, source, source * 2.0 / picture.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WidescreenPictureTest,
    ::testing::Values(
        // A 16:9 clip fills a 16:9 DVD, stretched or fitted.
        PictureCase{"Wide169Stretch", 320, 180, true, AspectChoice::kWide, kDisplayAspect16x9, 720, 576},
        PictureCase{"Wide169KeepAspect", 320, 180, false, AspectChoice::kAutomatic, kDisplayAspect16x9, 720, 576},
        // Larger than the frame: the decoding thread reduces it.
        PictureCase{"LargeWide169KeepAspect", 1280, 720, false, AspectChoice::kWide, kDisplayAspect16x9, 720, 576},
        // In a 4:3 DVD, keep-aspect letterboxes it: 576 * 3/4 rows.
        PictureCase{"Wide43KeepAspect", 320, 180, false, AspectChoice::kStandard, kDisplayAspect4x3, 720, 432},
        // A 2.39:1 film inside 16:9: 576 * (16/9) / 2.39 rows.
        PictureCase{"Scope169KeepAspect", 478, 200, false, AspectChoice::kWide, kDisplayAspect16x9, 720, 429},
        // A 4:3 clip in a 16:9 DVD: black columns left and right, 720 * (4/3) / (16/9).
        PictureCase{"Narrow169KeepAspect", 320, 240, false, AspectChoice::kWide, kDisplayAspect16x9, 540, 576},
        // An image of a list has square pixels, and keeps its shape as a video picture does.
        PictureCase{"Image43Into169", 320, 240, false, AspectChoice::kWide, kDisplayAspect16x9, 540, 576, true},
        PictureCase{"Image169Into43", 320, 180, false, AspectChoice::kStandard, kDisplayAspect4x3, 720, 432, true}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

} // namespace
