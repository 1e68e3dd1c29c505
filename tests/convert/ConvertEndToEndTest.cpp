// Real conversions with quenbar-cli and the encoder module, checked with
// ffprobe, vcdimager and dvdauthor, and by reading back the frame counter that
// every source frame shows.
#include "convert/TestMedia.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Runs quenbar-cli on generated clips and judges the files it writes with outside tools. The
// sources are made once into a shared folder, and each table case copies them into its own folder,
// builds a command line from its options and inputs, and runs it. Each output listed for the case
// is then measured: codec, size, sample rate, frame count, audio length, the verdict of a disc
// authoring tool, and the counter drawn in chosen frames. Two separate tests make their own clips
// and check how a batch ends when a job fails or would replace its own input.
struct CounterCheck {
    // Counted from 0 over the whole output, across joins. In the joined PAL SVCD case, frame 112
    // is frame 37 of the second clip, which shows floor(37 * 29.97 / 25) = 44.
    int outputFrame;
    int counter;
};

struct OutputCheck {
    const char* name;
    // Only whole output frames count, input by input. Three seconds of a25 at 29.97 fps come to
    // 89.91, so 89 frames, while the 90 frames of b30 at 25 fps come to 75. An image adds one
    // frame, which gives 75 + 3 = 78 for the case with the image list.
    int frames;
    std::vector<CounterCheck> counters;
};

// The width also selects the checks: 720 means DVD rules, 352 means VCD, and other widths are
// treated as SVCD. A new case has to fit that scheme. The label becomes part of the test name, so
// it may hold only letters and digits and must be unique.
struct EndToEndCase {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> inputs;
    const char* codec;
    int width;
    int height;
    bool pal;
    std::vector<OutputCheck> outputs;
};

// GoogleTest prints the parameter through this operator; without it a failing case would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const EndToEndCase& c)
{
    return out << c.label;
}

/// Makes the clips and the image list every case starts from into folder.
void MakeConvertEndToEndFiles(const std::string& folder)
{
    const auto file = [&](const std::string& name) { return folder + "/" + name; };
    // Three seconds: vcdimager rightly warns about an SVCD stream shorter than 75 sectors.
    ClipSpec a25;
    a25.seconds = 3.0;
    a25.frameCounter = true;
    ASSERT_TRUE(MakeClip(file("a25.avi"), a25));
    // Copying a25 keeps the length and the frame counter, so the two clips differ only in frame
    // rate and sound.
    ClipSpec b30 = a25;
    b30.rate = "30000/1001";
    b30.audioRate = 22050;
    b30.channels = 1;
    ASSERT_TRUE(MakeClip(file("b30.avi"), b30));
    // The filter draws the number N + 100 in binary as ten vertical columns, lowest bit at the
    // left, white for 1 and black for 0. The first image shows 100 = 64 + 32 + 4, so columns 2, 5
    // and 6 are white, counting from 0. The doubled backslashes leave one for ffmpeg, which needs
    // it to tell a comma inside the expression from one that separates filters.
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "nullsrc=s=160x120:r=25,geq=lum='255*mod(floor((N+100)/pow(2\\,floor(X*10/W)))\\,2)'"
                          ":cb=128:cr=128",
                          "-frames:v", "3", "-pix_fmt", "bgr24", file("img%d.bmp")}),
              0);
    // The names carry no folder, so a copied list does not name the shared folder. The temporary
    // stream closes at the end of the statement, which puts the text on disk before anyone copies
    // it.
    std::ofstream(file("images.lst")) << "img1.bmp\nimg2.bmp\nimg3.bmp\n";
}

/// The files the tests share, made once per build of the suite.
const SharedFixtureSet kSharedFiles("end-to-end-sources", [](const std::string& folder) {
    MakeConvertEndToEndFiles(folder);
    return true;
});

/// The clips every case starts from, made once.
class ConvertEndToEndTest : public ::testing::TestWithParam<EndToEndCase> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(sources->Folder().empty());
    }

    /// A folder of its own with copies of the clips, so outputs derived from input names never meet.
    void CopySources(const TempFolder& folder)
    {
        // The shared folder has to stay flat, because copy_file reports an error for a subfolder,
        // and also for a target that is already there.
        for (const auto& entry : std::filesystem::directory_iterator(sources->Folder()))
            std::filesystem::copy_file(entry.path(), folder.File(entry.path().filename().string()));
    }

    static const SharedFixtureSet* sources;
};

const SharedFixtureSet* ConvertEndToEndTest::sources = &kSharedFiles;

// Asks ffprobe for one field of one stream. The csv writer with p=0 leaves out the section name,
// so only the value remains once the line end and any trailing comma are cut off. A stream that
// isn't there gives no value, and the caller's comparison fails.
std::string ProbeField(const std::string& path, const char* stream, const char* field)
{
    std::string output;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                std::string("stream=") + field, "-of", "csv=p=0", path},
               &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == ','))
        output.pop_back();
    return output;
}

// Feeds the file to the tool that would put it on a disc and returns its warnings, plus a line for
// a non-zero exit code. An empty list means the tool accepted the file without complaint.
std::vector<std::string> AuthoringProblems(const EndToEndCase& c, const std::string& file)
{
    TempFolder folder;
    std::string output;
    int exitCode = 0;
    // The codec alone can't tell DVD from SVCD, as both are mpeg2video; the width of 720 settles
    // it.
    if (std::string(c.codec) == "mpeg2video" && c.width == 720) {
        std::vector<std::string> environment = {std::string("VIDEO_FORMAT=") + (c.pal ? "PAL" : "NTSC")};
        std::string title;
        std::string table;
        exitCode = RunProgramLog({"dvdauthor", "-o", folder.File("dvd"), "-t", file}, &title, environment)
            | RunProgramLog({"dvdauthor", "-o", folder.File("dvd"), "-T"}, &table, environment);
        output = title + table;
    } else {
        exitCode = RunProgramLog({"vcdimager", "-t", c.width == 352 ? "vcd2" : "svcd", "-c", folder.File("disc.cue"),
                               "-b", folder.File("disc.bin"), file},
                              &output);
    }
    std::vector<std::string> problems = WarningLines(output);
    // A tool can fail without printing a line that counts as a warning, so the exit code is
    // reported as a problem of its own.
    if (exitCode != 0)
        problems.push_back("exit code " + std::to_string(exitCode) + ": " + output);
    return problems;
}

TEST_P(ConvertEndToEndTest, OutputIsAcceptedInSyncAndShowsTheRightFrames)
{
    const EndToEndCase& c = GetParam();
    TempFolder folder;
    CopySources(folder);
    std::vector<std::string> arguments = {QUENBAR_BUILD_DIR "/quenbar-cli", "convert"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The table can't know the folder's path, so the value of --output is added here, after all
    // the options. That is why --output has to be the last option of a case. Without it the
    // program derives the name from the input, as in b30_new.mpg.
    for (const std::string& option : c.options) {
        if (option == "--output")
            arguments.push_back(folder.File("joined.mpg"));
    }
    for (const std::string& input : c.inputs)
        arguments.push_back(folder.File(input));
    std::string log;
    ASSERT_EQ(RunProgramLog(arguments, &log), 0) << log;

    const double frameTime = c.pal ? 1.0 / 25.0 : 1001.0 / 30000.0;
    for (const OutputCheck& expected : c.outputs) {
        const std::string file = folder.File(expected.name);
        SCOPED_TRACE(expected.name);
        ASSERT_TRUE(std::filesystem::exists(file)) << log;
        EXPECT_EQ(ProbeField(file, "v:0", "codec_name"), c.codec);
        EXPECT_EQ(ProbeField(file, "v:0", "width"), std::to_string(c.width));
        EXPECT_EQ(ProbeField(file, "v:0", "height"), std::to_string(c.height));
        // DVD audio is stored at 48000 Hz, VCD and SVCD audio at 44100 Hz.
        EXPECT_EQ(ProbeField(file, "a:0", "sample_rate"), c.width == 720 ? "48000" : "44100");
        const int frames = CountVideoFrames(file);
        EXPECT_EQ(frames, expected.frames);
        // The length comes from the frames counted, not from those expected, so a wrong frame
        // count doesn't also show up as a sync error. For 89 NTSC frames the audio must last 2.970
        // s, give or take one frame of 0.033 s.
        double video = frames * frameTime;
        double audio = AudioDuration(file);
        EXPECT_NEAR(audio, video, frameTime) << "video " << video << " s, audio " << audio << " s";
        EXPECT_EQ(AuthoringProblems(c, file), std::vector<std::string>{});
        for (const CounterCheck& check : expected.counters)
            EXPECT_EQ(ReadFrameCounter(file, check.outputFrame), check.counter) << "frame " << check.outputFrame;
    }
}

// a25: 3 s at 25 fps, 44100 Hz stereo; b30: 3 s at 29.97 fps (90 frames), 22050 Hz mono; images.lst:
// three images showing 100 to 102. A 25 fps source in NTSC shows frame floor(k * 25 / 29.97) at output
// frame k; a 29.97 fps source in PAL shows floor(k * 29.97 / 25).
INSTANTIATE_TEST_SUITE_P(
    Conversions, ConvertEndToEndTest,
    ::testing::Values(
        EndToEndCase{"VcdNtscOneAvi", {"--output"}, {"a25.avi"}, "mpeg1video", 352, 240, false,
                     {{"joined.mpg", 89, {{0, 0}, {45, 37}, {88, 73}}}}},
        EndToEndCase{"DvdPalOneAvi", {"--type", "dvd", "--pal", "--output"}, {"a25.avi"}, "mpeg2video", 720, 576,
                     true, {{"joined.mpg", 75, {{0, 0}, {37, 37}, {74, 74}}}}},
        EndToEndCase{"SvcdPalTwoRatesJoined", {"--type", "svcd", "--pal", "--output"}, {"a25.avi", "b30.avi"},
                     "mpeg2video", 480, 576, true,
                     {{"joined.mpg", 150, {{0, 0}, {74, 74}, {75, 0}, {112, 44}, {149, 88}}}}},
        EndToEndCase{"VcdPalImageListAfterVideo", {"--pal", "--output"}, {"a25.avi", "images.lst"}, "mpeg1video",
                     352, 288, true, {{"joined.mpg", 78, {{0, 0}, {74, 74}, {75, 100}, {77, 102}}}}},
        EndToEndCase{"SvcdNtscBatch", {"--type", "svcd", "--batch"}, {"a25.avi", "b30.avi"}, "mpeg2video", 480,
                     480, false,
                     {{"a25.mpg", 89, {{0, 0}, {88, 73}}}, {"b30.mpg", 90, {{0, 0}, {45, 45}, {89, 89}}}}},
        EndToEndCase{"DvdNtscJoinedDefaultName", {"--type", "dvd", "--ntsc"}, {"b30.avi", "a25.avi"}, "mpeg2video",
                     720, 480, false, {{"b30_new.mpg", 179, {{0, 0}, {89, 89}, {90, 0}, {178, 73}}}}}),
    [](const ::testing::TestParamInfo<EndToEndCase>& info) { return std::string(info.param.label); });

// The middle one of three jobs is made to fail. The first output must stay, and the third must not
// appear, which shows that the batch stops instead of skipping the failed job.
TEST(ConvertEndToEnd, BatchStopsAtTheJobThatFailsAndExitsNonZero)
{
    TempFolder folder;
    ClipSpec clip;
    clip.seconds = 1.0;
    for (const char* name : {"one.avi", "two.avi", "three.avi"})
        ASSERT_TRUE(MakeClip(folder.File(name), clip));
    // The second job cannot put its output in place: a folder has its name.
    std::filesystem::create_directory(folder.File("two.mpg"));
    std::string log;
    EXPECT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--batch", folder.File("one.avi"),
                          folder.File("two.avi"), folder.File("three.avi")},
                         &log),
              1);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("one.mpg"))) << log;
    EXPECT_FALSE(std::filesystem::exists(folder.File("three.mpg"))) << log;
}

TEST(ConvertEndToEnd, BatchNeverWritesOverAnInputNamedLikeItsOutput)
{
    TempFolder folder;
    ClipSpec clip;
    clip.seconds = 1.0;
    ASSERT_TRUE(MakeClip(folder.File("film.mpg"), clip));
    // Size and time are both kept, because a rewrite that happened to give the same length would
    // show only in the time.
    auto before = std::filesystem::file_size(folder.File("film.mpg"));
    auto written = std::filesystem::last_write_time(folder.File("film.mpg"));
    std::string log;
    EXPECT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--batch", folder.File("film.mpg")}, &log), 1);
    // Exit code 1 could come from another failure too; the message proves that this refusal caused
    // it.
    EXPECT_NE(log.find("is the input file"), std::string::npos) << log;
    EXPECT_EQ(std::filesystem::file_size(folder.File("film.mpg")), before);
    EXPECT_EQ(std::filesystem::last_write_time(folder.File("film.mpg")), written);
}

} // namespace
