// quenbar-cli probe: the record of every kind of input as name=value lines.
#include "MediaTestSupport.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

const std::string kCli = std::string(QUENBAR_BUILD_DIR) + "/quenbar-cli";

/// The printed lines in order, and as a map.
struct Printed {
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
};

Printed Parse(const std::string& out)
{
    Printed printed;
    for (const std::string& line : SplitLines(out)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        printed.names.push_back(line.substr(0, equals));
        printed.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return printed;
}

const std::vector<std::string> kFieldNames = {
    "inputPath", "isMediaFile", "width", "height", "frameRate", "timePerFrame", "duration",
    "firstFrame", "lastFrame", "frameCount", "hasAudio", "nChannels", "nSamplesPerSec",
    "wBitsPerSample", "sampleCount", "samplesPerFrame", "bytesPerSample", "audioBufferSize",
    "bitsPerPixel", "listFolder"};

TEST(CliProbe, PrintsTheRecordOfEachVideoFixture)
{
    const MediaFiles& files = SharedMediaFiles();
    for (const std::string* path : {&files.aviStereo, &files.aviMono8, &files.mp4, &files.mkvSilent}) {
        SCOPED_TRACE(*path);
        const ProgramResult run = RunProgram({kCli, "probe", *path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Printed printed = Parse(run.out);
        EXPECT_EQ(printed.names, kFieldNames);
        auto& v = printed.values;
        const ProbedFacts facts = ProbeFacts(*path);
        EXPECT_EQ(v["inputPath"], *path);
        EXPECT_EQ(v["isMediaFile"], "1");
        EXPECT_EQ(std::stoi(v["width"]), facts.width);
        EXPECT_EQ(std::stoi(v["height"]), facts.height);
        EXPECT_EQ(std::stoll(v["timePerFrame"]), facts.timePerFrame);
        EXPECT_EQ(std::stoll(v["duration"]), facts.duration);
        // Printed so that it reads back to the same double.
        EXPECT_EQ(std::stod(v["frameRate"]), 10'000'000.0 / static_cast<double>(facts.timePerFrame));
        EXPECT_EQ(std::stoll(v["lastFrame"]), facts.duration / facts.timePerFrame - 1);
        EXPECT_EQ(v["hasAudio"], facts.hasAudio ? "1" : "0");
        if (facts.hasAudio) {
            EXPECT_EQ(std::stoi(v["nSamplesPerSec"]), facts.sampleRate);
            EXPECT_EQ(std::stoi(v["wBitsPerSample"]), facts.bits);
            const double rate = facts.sampleRate;
            EXPECT_EQ(std::stoi(v["sampleCount"]), static_cast<int>(std::floor(facts.duration * 1e-7 * rate)));
        }
        EXPECT_EQ(v["bitsPerPixel"], "32");
        EXPECT_EQ(v["listFolder"], "");
    }
}

TEST(CliProbe, TreatsAnyCaseOfLstAsAnImageList)
{
    TempFolder folder;
    MakeMedia(folder.File("pic.bmp"), {"-f", "lavfi", "-i", "color=white:s=24x20", "-frames:v", "1"});
    const std::string list = folder.File("SHOW.LST");
    FILE* file = std::fopen(list.c_str(), "w");
    std::fputs("pic.bmp\npic.bmp\n", file);
    std::fclose(file);
    const ProgramResult run = RunProgram({kCli, "probe", list});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Printed printed = Parse(run.out);
    EXPECT_EQ(printed.names, kFieldNames);
    EXPECT_EQ(printed.values["isMediaFile"], "0");
    EXPECT_EQ(printed.values["width"], "24");
    EXPECT_EQ(printed.values["frameCount"], "2");
    EXPECT_EQ(printed.values["frameRate"], "1");
    EXPECT_EQ(printed.values["listFolder"], folder.Path() + "/");
}

TEST(CliProbe, AFailedOpenPrintsItsMessageAndExitsWithOne)
{
    TempFolder folder;
    const std::string video = folder.File("none.avi");
    ProgramResult run = RunProgram({kCli, "probe", video});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The message with the failing step in the library's words, then the probe's line.
    EXPECT_EQ(run.err, "Error: Could not open " + video + ": opening the file: No such file or directory.\n"
                       "probe: opening the file: No such file or directory\n");

    const std::string list = folder.File("none.lst");
    run = RunProgram({kCli, "probe", list});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "open file list error: Could not open file list " + list + ".\n");
}

} // namespace
