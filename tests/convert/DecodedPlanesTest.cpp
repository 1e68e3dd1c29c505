// Two ways the frame path saves work. Frames that no output frame shows (the
// other half of a 59.94 fps input in a 29.97 fps job, those before a selection)
// are decoded for the timing only: never reduced or converted, while every
// frame shown is the picture it was before. And a picture that needs no
// reshaping reaches a module that takes planes as it was decoded: it must be
// the frame the 32-bit path gives, in the same colours and at the same time,
// for odd sizes and both ranges, and a BT.709 picture, whose matrix the module
// changes through pixels, byte for byte that frame;
// a failing or cancelled input still says why.
#include "convert/FakeEncoderDialog.h"
#include "convert/TestMedia.h"

#include "app/AppState.h"
#include "media/MediaFileTable.h"
#include "platform/MediaStream.h"
#include "support/StreamPictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

/// Runs ffmpeg with arguments after its quiet options; true when it succeeded.
bool Ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string log;
    const int code = RunProgramLog(command, &log);
    EXPECT_EQ(code, 0) << log;
    return code == 0;
}

/// PSNR of the luma of two coded frames of width x height (their first width x height bytes).
double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height)
{
    double squares = 0.0;
    const size_t samples = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < samples; ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    const double mean = squares / static_cast<double>(samples);
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

/// PSNR of the two chroma planes together.
double ChromaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height)
{
    double squares = 0.0;
    const size_t luma = static_cast<size_t>(width) * height;
    for (size_t i = luma; i < a.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    const double mean = squares / static_cast<double>(a.size() - luma);
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// ---------------------------------------------------------------------------
// Frames passed over.

class PassedOverFramesTest : public FakeEncoderDialogTest {};

TEST_F(PassedOverFramesTest, StreamMakesOnlyThePicturesShownAndTheLastAtTheEnd)
{
    // 21 frames at 59.94 fps, each showing its number.
    ClipSpec spec;
    spec.seconds = 21.0 / 59.94 - 0.001;
    spec.rate = "60000/1001";
    spec.frameCounter = true;
    spec.audioRate = 0;
    const std::string clip = folder.File("sixty.mkv");
    ASSERT_TRUE(MakeClip(clip, spec));
    MediaStream plain;
    ASSERT_EQ(plain.OpenFile(clip.c_str(), kPrimaryVideo), S_OK);
    ASSERT_EQ(plain.SetPictureSize(80, 60), S_OK);
    const std::vector<std::vector<uint8_t>> all = ReadPictures(plain, 100);
    ASSERT_GE(all.size(), 21u);
    const int frames = static_cast<int>(all.size());

    // Even frames before 16, and the odd ones from 17 on, but not the last, which is passed over.
    const auto shown = [frames](int64_t frame) {
        return frame + 1 < frames && (frame < 16 ? frame % 2 == 0 : frame % 2 == 1);
    };
    MediaStream stream;
    ASSERT_EQ(stream.OpenFile(clip.c_str(), kPrimaryVideo), S_OK);
    ASSERT_EQ(stream.SetPictureSize(80, 60), S_OK);
    ASSERT_EQ(stream.SetShownFrames(shown), S_OK);
    VideoSurface surface(80, 60);
    VideoSample* sample = nullptr;
    ASSERT_EQ(stream.CreateVideoSample(&surface, &sample), S_OK);
    ASSERT_EQ(stream.SetRunning(), S_OK);
    int made = 0;
    int expected = 0;
    for (int frame = 0; frame < frames; ++frame) {
        expected += shown(frame);
        SCOPED_TRACE("frame " + std::to_string(frame));
        MediaResult result = sample->Update();
        if (result == MS_S_PENDING)
            result = sample->CompletionStatus(COMPSTAT_WAIT, 20000);
        ASSERT_EQ(result, S_OK);
        SurfaceDesc desc;
        if (!shown(frame)) {
            // Nothing was made for it, so there is nothing to take.
            EXPECT_EQ(surface.Lock(&desc), E_FAIL);
            continue;
        }
        ++made;
        ASSERT_EQ(surface.Lock(&desc), S_OK);
        const auto* top = static_cast<const uint8_t*>(desc.lpSurface);
        std::vector<uint8_t> picture;
        for (int y = 0; y < 60; ++y)
            picture.insert(picture.end(), top + static_cast<ptrdiff_t>(y) * desc.lPitch,
                           top + static_cast<ptrdiff_t>(y) * desc.lPitch + 80 * 4);
        surface.Unlock();
        EXPECT_EQ(picture, all[static_cast<size_t>(frame)]);
    }
    EXPECT_EQ(made, expected);
    // Past the end the surface shows the last picture, as without passing over: it is made then.
    MediaResult end = sample->Update();
    if (end == MS_S_PENDING)
        end = sample->CompletionStatus(COMPSTAT_WAIT, 20000);
    EXPECT_EQ(end, MS_S_ENDOFSTREAM);
    SurfaceDesc desc;
    ASSERT_EQ(surface.Lock(&desc), S_OK);
    const auto* top = static_cast<const uint8_t*>(desc.lpSurface);
    std::vector<uint8_t> last;
    for (int y = 0; y < 60; ++y)
        last.insert(last.end(), top + static_cast<ptrdiff_t>(y) * desc.lPitch,
                    top + static_cast<ptrdiff_t>(y) * desc.lPitch + 80 * 4);
    surface.Unlock();
    EXPECT_EQ(last, all.back());
    EXPECT_EQ(stream.PicturesMade(), made + 1);
    EXPECT_EQ(plain.PicturesMade(), frames);
    delete sample;
}

TEST_F(PassedOverFramesTest, HalfRateJobMakesOnlyThePicturesItShows)
{
    struct Case {
        const char* label;
        int selectionStart;
    } cases[] = {{"whole input", 0}, {"from frame 30", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClipSpec spec;
        spec.seconds = 2.0;
        spec.rate = "60000/1001";
        spec.frameCounter = true;
        const std::string clip = folder.File("sixty.avi");
        ASSERT_TRUE(MakeClip(clip, spec));
        TheFakeEncoder() = FakeEncoder{};
        TheFakeEncoder().pull = true;
        TheFakeEncoder().audioFirst = true;
        EncoderEntryPoints points = FakeEncoder::EntryPoints();
        dialog = std::make_unique<TMainWindow>();
        ASSERT_TRUE(dialog->SetupWindow(&points));
        ASSERT_TRUE(dialog->AppendInput(clip.c_str()));
        dialog->OutputTypeClicked(kOutputVcd);
        dialog->StandardClicked(false);
        MediaFileRecord& record = MediaFileTable[0];
        record.selStartFrame = c.selectionStart;
        record.outputFrameCount -= c.selectionStart;
        dialog->RefreshTotals();
        int64_t madeAtTheEnd = -1;
        TheFakeEncoder().afterFrame = [&](int) {
            if (MediaFileTable[0].multiMediaStream)
                madeAtTheEnd = MediaFileTable[0].multiMediaStream->PicturesMade();
        };
        dialog->Convert();
        ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
        const std::vector<int>& counters = TheFakeEncoder().jobs[0].frameCounters;
        ASSERT_GE(counters.size(), 20u);
        // Each output frame shows the source frame at its time: every other one.
        for (size_t i = 0; i < counters.size(); ++i)
            EXPECT_EQ(counters[i], c.selectionStart + static_cast<int>(2 * i)) << "output frame " << i;
        // Only those were made (and the last picture once, when the stream's last frame is
        // among those passed over); before, every decoded frame was.
        EXPECT_GE(madeAtTheEnd, static_cast<int64_t>(counters.size()));
        EXPECT_LE(madeAtTheEnd, static_cast<int64_t>(counters.size()) + 1);
    }
}

// ---------------------------------------------------------------------------
// Planes straight to the module, against the 32-bit path.

struct PlanesCase {
    const char* label;
    /// Size (and the matrix the colours are made in) of the source, as ffmpeg's scale filter
    /// reads it: the picture's colours must lie inside the pixels' gamut for the planes to
    /// have them as the pixel path does.
    const char* size;
    std::vector<std::string> colours;  ///< ffmpeg options that set the pixel format and colours.
    int frameWidth, frameHeight;
    bool stretch;              ///< Stretched to the frame: reduced while decoded.
    double leastLumaPsnr;      ///< Against the 32-bit path.
    /// A change of matrix: the module takes the planes through pixels, to the very bytes of
    /// the 32-bit path.
    bool exact = false;
};

void PrintTo(const PlanesCase& c, std::ostream* out)
{
    *out << c.label;
}

class PlanesPathTest : public FakeEncoderDialogTest, public ::testing::WithParamInterface<PlanesCase> {
protected:
    /// The job's frames as the module codes them, through planes or through pixels.
    std::vector<std::vector<uint8_t>> Convert(const std::string& clip, bool planes, std::vector<bool>* asPlanes)
    {
        const PlanesCase& c = GetParam();
        TheFakeEncoder() = FakeEncoder{};
        TheFakeEncoder().pull = true;
        TheFakeEncoder().audioFirst = true;
        TheFakeEncoder().keepCoded = true;
        TheFakeEncoder().yuvFrames = planes;
        EncoderEntryPoints points = FakeEncoder::EntryPoints();
        dialog = std::make_unique<TMainWindow>();
        EXPECT_TRUE(dialog->SetupWindow(&points));
        EXPECT_TRUE(dialog->AppendInput(clip.c_str()));
        dialog->OutputTypeClicked(kOutputDvd);
        dialog->StandardClicked(true);
        MediaFileRecord& record = MediaFileTable[0];
        record.scaleStretch = c.stretch;
        record.scaleAsIs = false;
        record.scaleKeepAspect = !c.stretch;
        outputWidth = c.frameWidth;
        outputHeight = c.frameHeight;
        dialog->Convert();
        EXPECT_EQ(TheFakeEncoder().jobs.size(), 1u);
        if (TheFakeEncoder().jobs.empty())
            return {};
        const PulledJob& job = TheFakeEncoder().jobs[0];
        EXPECT_EQ(job.job.frameWidth, c.frameWidth);
        EXPECT_EQ(job.job.frameHeight, c.frameHeight);
        *asPlanes = job.asPlanes;
        return job.coded;
    }
};

TEST_P(PlanesPathTest, PlanesAreTheFramesOfThePixelPath)
{
    const PlanesCase& c = GetParam();
    const std::string clip = folder.File("clip.mkv");
    std::vector<std::string> make = {"-f", "lavfi", "-i", std::string("testsrc2=s=1280x720:r=25,scale=") + c.size + ",setsar=1", "-f",
                                     "lavfi", "-i", "sine=f=440:r=48000", "-t", "0.4", "-c:v", "ffv1"};
    make.insert(make.end(), c.colours.begin(), c.colours.end());
    make.insert(make.end(), {"-c:a", "pcm_s16le", clip});
    ASSERT_TRUE(Ffmpeg(make));

    std::vector<bool> pixelKinds;
    const std::vector<std::vector<uint8_t>> pixels = Convert(clip, false, &pixelKinds);
    std::vector<bool> planeKinds;
    const std::vector<std::vector<uint8_t>> planes = Convert(clip, true, &planeKinds);
    ASSERT_EQ(pixels.size(), 10u);
    ASSERT_EQ(planes.size(), pixels.size());
    for (size_t i = 0; i < planes.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_FALSE(pixelKinds[i]);
        EXPECT_TRUE(planeKinds[i]);
        if (c.exact) {
            EXPECT_TRUE(planes[i] == pixels[i]);
            continue;
        }
        const double same = LumaPsnr(planes[i], pixels[i], c.frameWidth, c.frameHeight);
        EXPECT_GE(same, c.leastLumaPsnr);
        EXPECT_GE(ChromaPsnr(planes[i], pixels[i], c.frameWidth, c.frameHeight), c.leastLumaPsnr - 6.0);
        // The same moment: the neighbouring frame of the pixel path is much further off.
        if (i + 1 < planes.size()) {
            EXPECT_GT(same, LumaPsnr(planes[i], pixels[i + 1], c.frameWidth, c.frameHeight) + 6.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlanesPathTest,
    ::testing::Values(
        PlanesCase{"OddSizeAsDecoded", "353:241", {"-pix_fmt", "yuv420p"}, 353, 241, false, 45.0},
        PlanesCase{"FullRange", "320:240", {"-pix_fmt", "yuv420p", "-color_range", "pc"}, 320, 240, false, 40.0},
        PlanesCase{"Bt709", "320:240:out_color_matrix=bt709", {"-pix_fmt", "yuv420p", "-colorspace", "bt709"}, 320, 240, false, 40.0, true},
        PlanesCase{"ReducedOddSize", "707:483", {"-pix_fmt", "yuv420p"}, 353, 241, true, 45.0},
        PlanesCase{"HdReducedBt709", "1280:720:out_color_matrix=bt709", {"-pix_fmt", "yuv420p"}, 720, 576, true, 40.0, true},
        PlanesCase{"FullRangeReduced", "707:483", {"-pix_fmt", "yuv420p", "-color_range", "pc"}, 353, 241, true, 40.0}),
    [](const ::testing::TestParamInfo<PlanesCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Failures on the planes path, with the real module: a 352 x 288 input in a PAL VCD job
// goes as planes.

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(PlanesPathFailures, CutInputSaysWhereItEndedAndAShortPictureRepeatsItsLast)
{
    TempFolder folder;
    // Its index, at the start, promises four seconds; its data stops at half of them.
    const std::string cut = folder.File("cut.mp4");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25", "-f", "lavfi", "-i", "sine=f=440:r=44100",
                        "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags",
                        "+faststart", cut}));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    const std::string output = folder.File("out.mpg");
    std::ofstream(output, std::ios::binary) << "the earlier conversion";
    std::string log;
    EXPECT_NE(RunProgramLog({kCli, "convert", "--type", "vcd", "--pal", "--output", output, cut}, &log), 0) << log;
    EXPECT_NE(log.find(cut + " ended at 0:00:0"), std::string::npos) << log;
    EXPECT_NE(log.find(" of the 0:00:04.000 expected"), std::string::npos) << log;
    EXPECT_EQ(ReadAll(output), "the earlier conversion");

    // The picture ends at 1 s, the sound at 2 s: the last picture stays to the end.
    const std::string shortPicture = folder.File("short.mkv");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=1", "-f", "lavfi", "-i",
                        "sine=f=440:r=44100:d=2", "-c:v", "ffv1", "-c:a", "pcm_s16le", shortPicture}));
    ASSERT_EQ(RunProgramLog({kCli, "convert", "--type", "vcd", "--pal", "--output", output, shortPicture}, &log), 0)
        << log;
    EXPECT_EQ(CountVideoFrames(output), 50);
}

bool HasTemporaryFile(const TempFolder& folder)
{
    for (const std::string& entry : folder.Entries())
        if (entry.find(".part") != std::string::npos)
            return true;
    return false;
}

TEST(PlanesPathFailures, CancelWhileThePlanesAreCodedLeavesNothingBehind)
{
    TempFolder folder;
    const std::string clip = folder.File("long.mkv");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25", "-f", "lavfi", "-i", "sine=f=440:r=44100",
                        "-t", "20", "-c:v", "ffv1", "-c:a", "pcm_s16le", clip}));
    const std::string output = folder.File("out.mpg");
    std::ofstream(output, std::ios::binary) << "the earlier conversion";
    ChildProcess run({kCli, "convert", "--type", "vcd", "--pal", "--output", output, clip});
    // The output's temporary appears once the sound is done and the pictures are being coded.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasTemporaryFile(folder) && run.Running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(HasTemporaryFile(folder)) << "the pictures were never coded";
    run.Signal(SIGINT);
    const ProgramResult ended = run.Wait(std::chrono::seconds(30));
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.err, "quenbar-cli: cancelled\n");
    EXPECT_FALSE(HasTemporaryFile(folder));
    EXPECT_EQ(ReadAll(output), "the earlier conversion");
}

} // namespace
