// An input that ends before the length its job was planned from fails the job:
// cut while the job reads it, or before the job (when nothing read it for its
// true length), the message names the input, where it ended and the length
// expected, and the earlier output of that name stays as it was. A file whose
// header overstates its length, or whose picture ends before its sound, is no
// such input: it converts as before.
#include "convert/TestMedia.h"

#include "convert/RealEncoderDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
constexpr const char* kEarlierOutput = "the earlier conversion";

/// Ten seconds of moving picture and tone, in the container and codecs given.
std::string MakeTenSeconds(const std::string& path, const std::vector<std::string>& codecs)
{
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=s=160x120:r=25", "-f", "lavfi", "-i", "sine=f=440:r=44100",
                                          "-t", "10"};
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    arguments.push_back(path);
    std::string log;
    EXPECT_EQ(RunProgramLog(arguments, &log), 0) << log;
    return path;
}

/// Keeps the first fraction of path's bytes, as a copy stopped half way or a disk that filled up leaves it.
void CutFile(const std::string& path, double fraction)
{
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(size) * fraction));
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// Seconds of the first stream of type ("v" or "a") of path, as ffprobe reads them.
double StreamSeconds(const std::string& path, const char* type)
{
    const ProgramResult run = RunProgram({"ffprobe", "-v", "error", "-select_streams", std::string(type) + ":0",
                                          "-show_entries", "stream=duration", "-of", "csv=p=0", path});
    return std::atof(run.out.c_str());
}

/// The hidden temporaries the module may have left in folder.
int Temporaries(const TempFolder& folder)
{
    int count = 0;
    for (const std::string& entry : folder.Entries())
        count += entry.find(".part") != std::string::npos;
    return count;
}

struct Container {
    const char* label;
    const char* extension;
    std::vector<std::string> codecs;
};

void PrintTo(const Container& c, std::ostream* out)
{
    *out << c.label;
}

const Container kContainers[] = {
    {"Matroska", "mkv", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}},
    {"Mp4IndexAtTheEnd", "mp4", {"-c:v", "libx264", "-c:a", "aac"}},
    {"Mp4IndexAtTheStart", "mp4", {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"}},
};

// ---------------------------------------------------------------------------
// Cut while the job reads it: the program with the real module, the file cut while the
// module reads the sound, before it asks for the first picture the decoder has not read.

class CutDuringTheJob : public RealEncoderDialogTest, public ::testing::WithParamInterface<Container> {};

TEST_P(CutDuringTheJob, FailsNamingWhereTheInputEndedAndKeepsTheEarlierOutput)
{
    const Container& c = GetParam();
    const std::string input = MakeTenSeconds(folder.File(std::string("clip.") + c.extension), c.codecs);
    ASSERT_TRUE(dialog->AppendInput(input.c_str())) << prompt.All();
    dialog->OutputTypeClicked(kOutputVcd);
    const std::string output = dialog->outputEdit.GetText();
    std::ofstream(output, std::ios::binary) << kEarlierOutput;
    ChangeAtAudioRead(5, [input] { CutFile(input, 0.4); });
    prompt.entries.clear();
    prompt.yesNoAnswers = {true}; // replace the earlier output

    const std::string moduleLines = ConvertKeepingModuleLines();

    ASSERT_GE(AudioReads(), 5);
    EXPECT_EQ(dialog->jobResults, std::vector<int>{kEncoderVideoFailed}) << prompt.All();
    // Cut at 40 %: the pictures end near 4 s, well before the 10 s the job was planned from.
    const std::string start = input + " ended at 0:00:0";
    const std::string end = " of the 0:00:10.000 expected";
    int told = 0;
    for (const RecordingPrompt::Entry& entry : prompt.entries)
        told += entry.caption == "Error" && entry.text.rfind(start, 0) == 0 && entry.text.find(end) != std::string::npos
            && entry.text.find("; the output was not written.") != std::string::npos;
    EXPECT_EQ(told, 1) << prompt.All();
    EXPECT_EQ(ReadAll(output), kEarlierOutput);
    EXPECT_EQ(Temporaries(folder), 0);
    // The program has said why: the module adds no line of its own that gives only a code.
    EXPECT_EQ(moduleLines.find("could not deliver"), std::string::npos) << moduleLines;
}

INSTANTIATE_TEST_SUITE_P(Containers, CutDuringTheJob, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Before the job, with quenbar-cli: what the opening read of the file found decides.

struct BeforeTheJobCase {
    const char* label;
    /// Makes the input in folder.
    std::function<std::string(const TempFolder&)> make;
    /// The job fails, naming where the input ended; else it converts the whole input.
    bool fails;
    /// Seconds the output lasts when the job converts; 0: as long as the input decodes.
    double seconds;
};

void PrintTo(const BeforeTheJobCase& c, std::ostream* out)
{
    *out << c.label;
}

class CutBeforeTheJob : public ::testing::TestWithParam<BeforeTheJobCase> {};

TEST_P(CutBeforeTheJob, FailsOnlyWhenTheFileEndsBeforeWhatItsOpeningFound)
{
    const BeforeTheJobCase& c = GetParam();
    TempFolder folder;
    const std::string input = c.make(folder);
    const std::string output = folder.File("out.mpg");
    std::ofstream(output, std::ios::binary) << kEarlierOutput;
    std::string log;
    const int exitCode = RunProgramLog({kCli, "convert", "--type", "vcd", "--pal", "--output", output, input}, &log);
    if (c.fails) {
        EXPECT_NE(exitCode, 0) << log;
        EXPECT_NE(log.find(input + " ended at 0:00:0"), std::string::npos) << log;
        EXPECT_NE(log.find(" of the 0:00:10.000 expected"), std::string::npos) << log;
        EXPECT_EQ(log.find("could not deliver"), std::string::npos) << log;
        EXPECT_EQ(ReadAll(output), kEarlierOutput);
    } else {
        ASSERT_EQ(exitCode, 0) << log;
        EXPECT_EQ(log.find("ended at"), std::string::npos) << log;
        double seconds = c.seconds;
        if (seconds <= 0) {
            seconds = std::max(CountVideoFrames(input) / 25.0, AudioDuration(input));
            EXPECT_LT(seconds, 5.0);
        }
        EXPECT_NEAR(StreamSeconds(output, "v"), seconds, 0.2);
        EXPECT_NEAR(StreamSeconds(output, "a"), seconds, 0.2);
    }
    EXPECT_EQ(Temporaries(folder), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutBeforeTheJob,
    ::testing::Values(
        // Its index, at the start, promises ten seconds; its data stops at four.
        BeforeTheJobCase{"Mp4IndexAtTheStartCut",
                         [](const TempFolder& folder) {
                             const std::string path = MakeTenSeconds(folder.File("cut.mp4"), kContainers[2].codecs);
                             CutFile(path, 0.4);
                             return path;
                         },
                         true, 10.0},
        // Its header still states ten seconds, but it has no index, so it is read for its length.
        BeforeTheJobCase{"MatroskaCut",
                         [](const TempFolder& folder) {
                             const std::string path = MakeTenSeconds(folder.File("cut.mkv"), kContainers[0].codecs);
                             CutFile(path, 0.4);
                             return path;
                         },
                         false, 0},
        // The picture ends at 6 s, the sound goes on to 10 s: the last picture stays.
        BeforeTheJobCase{"PictureEndsBeforeTheSound",
                         [](const TempFolder& folder) {
                             const std::string path = folder.File("short-picture.mkv");
                             std::string log;
                             EXPECT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                      "testsrc2=s=160x120:r=25:d=6", "-f", "lavfi", "-i",
                                                      "sine=f=440:r=44100:d=10", "-c:v", "mpeg4", "-c:a",
                                                      "pcm_s16le", path},
                                                     &log),
                                       0)
                                 << log;
                             return path;
                         },
                         false, 10.0}),
    [](const ::testing::TestParamInfo<BeforeTheJobCase>& info) { return std::string(info.param.label); });

} // namespace
