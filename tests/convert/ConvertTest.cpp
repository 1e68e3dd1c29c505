// The Convert command against an injected encoder that pulls whole jobs through
// the callbacks, over real clips made with the ffmpeg tool.
#include "convert/FakeEncoder.h"
#include "convert/TestMedia.h"

#include "app/AppState.h"
#include "convert/JobPlan.h"
#include "convert/VideoSupply.h"
#include "imaging/TFullDib.h"
#include "media/InputLifecycle.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "dialog/TMainWindow.h"
#include "media/MediaMessages.h"
#include "platform/FileNameParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Drives the main window's Convert with a fake encoder in place of the real module and inspects
// the jobs that encoder received. Clips are made on demand in a folder that lasts for the suite,
// while every test gets a reset fake and a new window. Open fills the global input table, the test
// sets the mode, the controls and the fake's switches, and only then calls Convert. When told to
// pull, the fake also records the frames and samples it got, so tests can compare them with the
// counters drawn in the sources. Batch mode and the input table are globals, so a test that loops
// over cases has to empty the table itself.
class ConvertTest : public CleanStateTest {
protected:
    // The suites derived from this fixture inherit this function and share the one static pointer.
    // Each suite makes its folder here and gives it up in TearDownTestSuite before the next one
    // starts.
    static void SetUpTestSuite() { folder = new TempFolder; }

    /// Makes a clip the first time a test asks for it: each test process makes only its own.
    static bool MakeFixture(const std::string& name)
    {
        // The length is left at the default of ClipSpec. The tests count on that being two
        // seconds, 50 frames at 25 fps, so changing the default breaks their frame numbers.
        ClipSpec counter25;
        counter25.frameCounter = true;
        ClipSpec counter30 = counter25;
        counter30.rate = "30000/1001";
        counter30.audioRate = 22050;
        counter30.channels = 1;
        ClipSpec silent = counter25;
        silent.seconds = 1.0;
        // A rate of 0 makes a clip with no audio stream at all, not one with a silent stream.
        silent.audioRate = 0;
        ClipSpec plain;
        plain.seconds = 1.0;
        if (name == "a25.avi")
            return MakeClip(folder->File(name), counter25);
        if (name == "b30.avi")
            return MakeClip(folder->File(name), counter30);
        if (name == "silent.avi")
            return MakeClip(folder->File(name), silent);
        if (name == "images.lst") {
            // Three images that show the counter values 100, 101 and 102.
            std::ofstream(folder->File(name)) << "img1.bmp\nimg2.bmp\nimg3.bmp\n";
            // Each image shows its number in binary as ten columns, lowest bit at the left and
            // white for 1. The last one shows 102 = 64 + 32 + 4 + 2, so columns 1, 2, 5 and 6 are
            // white.
            return RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "nullsrc=s=160x120:r=25,geq=lum='255*mod(floor((N+100)/pow(2\\,floor(X*10/W)))\\,2)'"
                               ":cb=128:cr=128",
                               "-frames:v", "3", "-pix_fmt", "bgr24", folder->File("img%d.bmp")})
                == 0;
        }
        if (name == "mixed.lst") {
            // Sizes and depths that change from line to line, one of them the frame's own size.
            std::ofstream(folder->File(name)) << "m1.bmp\nm2.bmp\nm3.jpg\nm4.bmp\nm5.bmp\nm6.bmp\nm1.bmp\n";
            // The images mix 8, 24 and 32 bits a pixel with a JPEG. The width of 97 makes rows of
            // 291 bytes, which a BMP pads to 292, so code that forgets the padding would shear
            // that picture.
            const struct {
                const char* file;
                const char* size;
                const char* format;
            } images[] = {{"m1.bmp", "320x240", "bgr24"}, {"m2.bmp", "97x61", "bgr24"},  {"m3.jpg", "640x480", "yuvj420p"},
                          {"m4.bmp", "200x300", "pal8"},  {"m5.bmp", "352x288", "bgr24"}, {"m6.bmp", "720x576", "bgra"}};
            for (const auto& image : images)
                if (RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   std::string("testsrc2=s=") + image.size, "-frames:v", "1", "-pix_fmt", image.format,
                                   folder->File(image.file)})
                    != 0)
                    return false;
            return true;
        }
        // Any name not handled above, such as c.avi or e.mpg, gets the plain clip of one second. A
        // misspelt fixture name therefore still makes a file and shows up only in wrong frame
        // counts.
        return MakeClip(folder->File(name), plain);
    }

    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // Returns the full path and makes the file if it isn't there yet, so a test can use it both to
    // open a clip and to name an expected output.
    static std::string Clip(const std::string& name)
    {
        std::string path = folder->File(name);
        if (!std::filesystem::exists(path)) {
            // ASSERT can't be used in a function that returns a value, so a failure is recorded
            // here and the path is returned all the same.
            EXPECT_TRUE(MakeFixture(name)) << name;
        }
        return path;
    }

    void SetUp() override
    {
        // The fake is one object shared by all tests of the process. Without this reset, jobs,
        // planned results and switches from an earlier test would leak into the next.
        TheFakeEncoder() = FakeEncoder{};
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = FakeEncoder::EntryPoints();
        ASSERT_TRUE(dialog->SetupWindow(&points));
    }

    // The window goes first, while the prompt and the rest of the fixture still exist.
    void TearDown() override { dialog.reset(); }

    // Inputs are appended in the order given, which is also their order in a joined output. A
    // failed assertion leaves only this function, not the test that called it.
    void Open(std::initializer_list<std::string> names)
    {
        for (const std::string& name : names)
            ASSERT_TRUE(dialog->AppendInput(Clip(name).c_str())) << name;
    }

    static TempFolder* folder;
    RecordingPrompt prompt;
    std::unique_ptr<TMainWindow> dialog;
};

TempFolder* ConvertTest::folder = nullptr;

// Root mean square of interleaved stereo samples over the pairs from firstPair up to, but not
// including, endPair. Two pairs whose four samples are all 1000 give sqrt(4000000 / 4) = 1000.
// Pairs past the end of the audio add nothing to the sum but still count in the divisor, so
// missing sound lowers the result. An empty range gives 0, which also avoids a division by zero.
double Loudness(const std::vector<int16_t>& audio, std::size_t firstPair, std::size_t endPair)
{
    double sum = 0.0;
    for (std::size_t i = firstPair * 2; i < endPair * 2 && i < audio.size(); ++i)
        sum += static_cast<double>(audio[i]) * audio[i];
    return endPair > firstPair ? std::sqrt(sum / (2.0 * (endPair - firstPair))) : 0.0;
}

TEST_F(ConvertTest, NothingOpenIsRefusedWithoutCallingTheModule)
{
    dialog->Convert();
    EXPECT_TRUE(TheFakeEncoder().jobs.empty());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Error: Please open a video file!");
}

TEST_F(ConvertTest, InputsWithoutAudioAreRefusedInBothModes)
{
    for (bool batch : {false, true}) {
        batchMode = batch;
        Open({"silent.avi"});
        dialog->Convert();
        EXPECT_TRUE(TheFakeEncoder().jobs.empty());
        // Messages pile up over both rounds, so the newest one is the one to look at.
        ASSERT_FALSE(prompt.messages.empty());
        // The refusal names the input.
        EXPECT_EQ(prompt.messages.back(), "Error: " + std::string(MediaFileTable[0].inputPath)
                                              + ": The video file has no audio stream. the program does not convert it!");
        // The table has to be empty again before the second round, or that round would open a
        // second input.
        RemoveInput(selectedInput);
    }
}

TEST_F(ConvertTest, SplitSizeFollowsTheCheckBoxAndTheEdit)
{
    struct SplitCase {
        bool checked;
        const char* text;
        int jobSplit;
        int storedSplit;
    };
    // An unchecked box sends 0 to the encoder but still stores the number typed. A negative number
    // becomes 0 in both places, and text that isn't a number leaves the stored size as it was.
    const SplitCase cases[] = {
        {false, "700", 0, 700}, {true, "700", 700, 700}, {true, "-5", 0, 0}, {true, "abc", 670, 670},
    };
    Open({"c.avi"});
    for (const SplitCase& c : cases) {
        // Set afresh for each case, so that the 670 expected for "abc" can only be the value kept
        // from here and not one left by the case before.
        dialog->splitSizeMB = 670;
        dialog->splitCheck.SetChecked(c.checked);
        dialog->splitEdit.SetText(c.text);
        dialog->Convert();
        ASSERT_FALSE(TheFakeEncoder().jobs.empty());
        EXPECT_EQ(TheFakeEncoder().jobs.back().job.splitSizeMB, c.jobSplit) << c.text;
        EXPECT_EQ(dialog->splitSizeMB, c.storedSplit) << c.text;
    }
}

// The parameter says whether the fake pulls the audio before the video. The expected frames and
// samples are the same both ways, so neither stream may depend on the other having been read
// first.
class JoinedOrderTest : public ConvertTest, public ::testing::WithParamInterface<bool> {};

TEST_P(JoinedOrderTest, InputsAtDifferentRatesKeepTheirSpeedAndTheirSound)
{
    TheFakeEncoder().pull = true;
    TheFakeEncoder().audioFirst = GetParam();
    Open({"a25.avi", "b30.avi"});
    // The sums below rest on the clip really holding 60 frames; this fails early if ffmpeg made
    // another number.
    ASSERT_EQ(CountVideoFrames(Clip("b30.avi")), 60);
    // Any value other than 0 serves here, since a Convert that merely reset the position would go
    // unnoticed if it started at 0.
    currentFrame = 17;
    int shownBefore = currentFrame;
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    EXPECT_EQ(pulled.job.frameWidth, 352);
    EXPECT_EQ(pulled.job.frameHeight, 240);
    EXPECT_EQ(pulled.job.outputType, kOutputVcd);
    EXPECT_EQ(pulled.job.isPal, 0);
    // 2 s at 25 fps gives 59 NTSC frames, 2 s at 29.97 fps its own 60.
    ASSERT_EQ(pulled.job.lastFrameNumber, 59 + 60 - 1);
    for (int k = 0; k <= pulled.job.lastFrameNumber; ++k) {
        ASSERT_EQ(pulled.frameResults[k], 0) << "frame " << k;
        // The last frame of the first input, k = 58, shows floor(58 * 25 / 29.97) = 48. Frame 59
        // is the first of b30, whose own rate matches the output, so its counter starts at 0 and
        // rises by one a frame.
        int expected = k < 59 ? static_cast<int>(std::floor(k * 25.0 / 29.97)) : k - 59;
        EXPECT_EQ(pulled.frameCounters[k], expected) << "frame " << k;
    }
    // The audio is exactly as long as the picture, and each input's sound sits under its own frames.
    const std::size_t pairs = pulled.audio.size() / 2;
    EXPECT_EQ(static_cast<int64_t>(pairs), pulled.job.lastSampleNumber + 1);
    // The length is worked out from the total of 119 frames and rounded down once: 119 * 44100 /
    // 29.97 gives 175105 sample pairs. Rounding each input or frame separately could drift away
    // from this.
    EXPECT_EQ(static_cast<int64_t>(pairs), static_cast<int64_t>(119 * 44100 / 29.97));
    // Pair 86816, where the picture changes from the first input to the second.
    const std::size_t join = static_cast<std::size_t>(59 * 44100 / 29.97);
    EXPECT_GT(Loudness(pulled.audio, 0, join), 1000.0);
    EXPECT_GT(Loudness(pulled.audio, join, pairs - 100), 1000.0);
    for (int result : pulled.audioResults)
        EXPECT_EQ(result, 0);
    // Reading the inputs for the encoder must not move the position the user sees in the window.
    EXPECT_EQ(currentFrame, shownBefore);
}

INSTANTIATE_TEST_SUITE_P(VideoFirstOrAudioFirst, JoinedOrderTest, ::testing::Bool());

TEST_F(ConvertTest, SilentInputsAndImageListsGetSilenceUnderTheirFrames)
{
    TheFakeEncoder().pull = true;
    Open({"a25.avi", "silent.avi", "images.lst"});
    // Selects PAL. Its 25 fps equal the rate of both clips, so each source frame is used exactly
    // once and the counters can be compared as a plain list.
    dialog->StandardClicked(true);
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    // Each image lasts one output frame.
    ASSERT_EQ(pulled.job.lastFrameNumber, 50 + 25 + 3 - 1);
    EXPECT_EQ(pulled.job.frameHeight, 288);
    std::vector<int> expected;
    for (int k = 0; k < 50; ++k)
        expected.push_back(k);
    for (int k = 0; k < 25; ++k)
        expected.push_back(k);
    for (int k = 100; k < 103; ++k)
        expected.push_back(k);
    EXPECT_EQ(pulled.frameCounters, expected);
    const std::size_t pairs = pulled.audio.size() / 2;
    // One PAL frame carries 44100 / 25 = 1764 sample pairs, and there are 50 + 25 + 3 = 78 frames.
    ASSERT_EQ(pairs, 78u * 1764u);
    EXPECT_GT(Loudness(pulled.audio, 0, 50 * 1764), 1000.0);
    // Exactly 0 is right here, as it takes only one non-zero sample to raise the result. The range
    // covers the clip without audio and the three images.
    EXPECT_EQ(Loudness(pulled.audio, 50 * 1764, pairs), 0.0);
}

TEST_F(ConvertTest, BatchStopsAfterAJobThatDidNotComplete)
{
    batchMode = true;
    // The second job returns a value other than kEncoderCompleted. The third result is planned but
    // must never be used.
    TheFakeEncoder().results = {kEncoderCompleted, 7, kEncoderCompleted};
    Open({"c.avi", "a25.avi", "d.avi"});
    // Every entry is set, so the test doesn't depend on which of them a batch reads.
    for (int& type : dialog->outputType)
        type = kOutputDvd;
    dialog->StandardClicked(true);
    dialog->splitCheck.SetChecked(true);
    dialog->splitEdit.SetText("650");
    dialog->Convert();
    const std::vector<PulledJob>& jobs = TheFakeEncoder().jobs;
    ASSERT_EQ(jobs.size(), 2u);
    // The result that stopped the batch is kept as well, so the list shows where it ended.
    EXPECT_EQ(dialog->jobResults, (std::vector<int>{kEncoderCompleted, 7}));
    EXPECT_EQ(jobs[0].outputName, Clip("c.mpg"));
    EXPECT_EQ(jobs[1].outputName, Clip("a25.mpg"));
    for (const PulledJob& pulled : jobs) {
        EXPECT_EQ(pulled.job.isPal, 1);
        EXPECT_EQ(pulled.job.outputType, kOutputDvd);
        EXPECT_EQ(pulled.job.splitSizeMB, 650);
        EXPECT_EQ(pulled.job.frameWidth, 720);
        EXPECT_EQ(pulled.job.frameHeight, 576);
    }
    // 1 s and 2 s at 25 fps, at the PAL rate of 25.
    EXPECT_EQ(jobs[0].job.lastFrameNumber, 24);
    EXPECT_EQ(jobs[1].job.lastFrameNumber, 49);
    // The numbers are those of the last sample pair, counted from 0: two seconds hold 88200 pairs,
    // so the last is 88199.
    EXPECT_EQ(jobs[1].job.lastSampleNumber, 2 * 44100 - 1);
}

TEST_F(ConvertTest, BatchRefusesToWriteOverItsInput)
{
    batchMode = true;
    Open({"e.mpg"});
    // Confirms the setup: an input that already ends in .mpg gets an output path equal to its own.
    ASSERT_EQ(std::string(MediaFileTable[0].outputPath), Clip("e.mpg"));
    std::string before;
    std::ifstream(Clip("e.mpg"), std::ios::binary) >> before;
    dialog->Convert();
    EXPECT_TRUE(TheFakeEncoder().jobs.empty());
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_NE(prompt.messages.back().find("is the input file"), std::string::npos);
    EXPECT_NE(dialog->jobResults, std::vector<int>{kEncoderCompleted});
}

// Convert once wrote over an output that was there without a word. The window asks, after
// every check has passed, naming the output (or the first of several); No converts nothing and
// leaves it. quenbar-cli, told what to write, never asks.
TEST_F(ConvertTest, AnOutputThatIsThereIsReplacedOnlyWhenTheUserSaysSo)
{
    struct ReplaceCase {
        const char* label;
        bool batch;
        bool split;
        const char* question;  ///< With %s for the first existing output.
    };
    const ReplaceCase cases[] = {
        {"joined", false, false, "Replace output: %s already exists. Replace it?"},
        {"split", false, true, "Replace output: %s already exists. Replace it?"},
        {"batch", true, false, "Replace output: %s and 1 other outputs already exist. Replace them?"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing from the end empties the table left by the previous case without shifting the
        // inputs that remain.
        while (inputCount > 0)
            RemoveInput(inputCount - 1);
        batchMode = c.batch;
        Open({"a25.avi", "b30.avi"});
        std::vector<std::string> existing;
        if (c.batch) {
            existing = {MediaFileTable[0].outputPath, MediaFileTable[1].outputPath};
        } else {
            const std::string output = folder->File(std::string(c.label) + ".mpg");
            dialog->OutputChosen(output.c_str());
            // With splitting on, the first part has _1 before the extension, so the file to find
            // is split_1.mpg and not the split.mpg that was chosen.
            existing = {c.split ? WithoutExtension(output) + "_1.mpg" : output};
        }
        dialog->splitCheck.SetChecked(c.split);
        dialog->splitEdit.SetText("100");
        for (const std::string& file : existing)
            std::ofstream(file) << "earlier";
        prompt.questions.clear();
        // The first Convert is answered with No and must reach no job; the second, on the same
        // window and files, is answered with Yes.
        prompt.yesNoAnswers = {false};
        TheFakeEncoder().jobs.clear();
        dialog->Convert();
        EXPECT_TRUE(TheFakeEncoder().jobs.empty());
        // Comparing the whole list proves that one question was asked, not one for each output. In
        // the batch case two files exist, so it names the first and counts 1 other.
        EXPECT_EQ(prompt.questions, std::vector<std::string>{FormatMessage(c.question, existing.front().c_str())});
        prompt.yesNoAnswers = {true};
        dialog->Convert();
        EXPECT_EQ(TheFakeEncoder().jobs.size(), c.batch ? 2u : 1u);
        for (const std::string& file : existing)
            std::filesystem::remove(file);
    }
    dialog->splitCheck.SetChecked(false);

    const std::string output = folder->File("cli.mpg");
    std::ofstream(output) << "earlier";
    std::string log;
    EXPECT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--output", output, Clip("a25.avi")}, &log), 0)
        << log;
    // The file held the seven bytes of "earlier", so a size above 1000 shows that the program
    // replaced it.
    EXPECT_GT(std::filesystem::file_size(output), 1000u);
}

TEST_F(ConvertTest, FramesOfChangingSizesAreExactPictures)
{
    // The video comes first, so that frames shown in the stream's own memory precede pictures
    // of other sizes and depths in the one frame buffer. Each image must come out as it does
    // from a buffer of its own.
    TheFakeEncoder().pull = true;
    // Keeps a copy of the pixels of each frame, since the counters alone can't show a damaged
    // picture.
    TheFakeEncoder().keepFrames = true;
    Open({"a25.avi", "mixed.lst"});
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    const int width = pulled.job.frameWidth;
    const int height = pulled.job.frameHeight;
    // Has to repeat the lines of mixed.lst in the same order, because line k is compared with the
    // k-th frame after the video. The first image comes back at the end, after all the other sizes
    // have passed through the buffer.
    const std::vector<std::string> lines = {"m1.bmp", "m2.bmp", "m3.jpg", "m4.bmp", "m5.bmp", "m6.bmp", "m1.bmp"};
    // The clip's 50 pictures, some shown twice to make 29.97 frames a second, then the images.
    ASSERT_GT(pulled.frames.size(), 50 + lines.size());
    const std::size_t videoFrames = pulled.frames.size() - lines.size();
    for (std::size_t i = 0; i < videoFrames; ++i) {
        const int counter = pulled.frameCounters[i];
        const int previous = i == 0 ? 0 : pulled.frameCounters[i - 1];
        // At 29.97 fps a 25 fps clip repeats some pictures but skips none, so the counter may only
        // stay or rise by one.
        ASSERT_TRUE(counter == previous || counter == previous + 1) << "video frame " << i << " shows " << counter;
    }
    // Together with the step check this shows that the clip was played through: the last of 59
    // frames shows floor(58 * 25 / 29.97) = 48.
    EXPECT_GE(pulled.frameCounters[videoFrames - 1], 48);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        // A new picture object for each line, so nothing is left over from the image before; that
        // makes it the reference for the shared buffer.
        TFullDib own(nullptr);
        ASSERT_TRUE(own.Load(folder->File(lines[k]).c_str()));
        ASSERT_TRUE(own.BitsPerPixel == 32 || own.ConvertDepth(32));
        // The expected picture is shaped with the size and display aspect taken from the job, so a
        // difference can only come from how the frame was supplied.
        ASSERT_EQ(ShapeFrame(own, 1, width, height, pulled.job.displayAspect), kFrameOk);
        ASSERT_EQ(own.Width, width);
        ASSERT_EQ(own.Height, height);
        // At 32 bits a pixel the rows need no padding, so the picture is one block of width * 4 *
        // height bytes, 337920 for 352 by 240.
        const std::vector<uint8_t> expected(own.Bits, own.Bits + static_cast<std::size_t>(width) * 4 * height);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both pixel arrays on a
        // mismatch.
        EXPECT_TRUE(pulled.frames[videoFrames + k] == expected);
    }
}

}  // namespace
