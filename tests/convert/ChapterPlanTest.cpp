// Chapters every so many minutes besides those where the inputs start: where they fall,
// the default for a long DVD title, the formats' limits counted before coding, and the
// chapters and entry points lsdvd and vcd-info read back from the images.
#include "convert/ChapterPlan.h"
#include "convert/DiscImage.h"
#include "convert/EncodeJob.h"
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
constexpr double kNtscRate = 30000.0 / 1001.0;

TEST(ChapterPlan, TimedChaptersJoinTheInputsStartsInOrderAndOnce)
{
    const struct {
        const char* name;
        std::vector<int64_t> starts;
        int64_t frames;
        double rate;
        double minutes;
        std::vector<int64_t> expected;
    } cases[] = {
        {"none", {100}, 1000, 25, 0, {100}},
        {"every 3 s at PAL", {}, 250, 25, 0.05, {75, 150, 225}},
        {"a start on a timed frame", {150, 200}, 250, 25, 0.05, {75, 150, 200, 225}},
        {"NTSC rounds each time", {}, 900, kNtscRate, 5.0 / 60, {150, 300, 450, 599, 749, 899}},
        {"none at the title's end", {}, 225, 25, 0.05, {75, 150}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChapterFrames(c.starts, c.frames, c.rate, c.minutes), c.expected) << c.name;
    }
}

TEST(ChapterPlan, ALongDvdTitleHasAChapterEveryFiveMinutesByDefault)
{
    const int64_t elevenMinutes = 11 * 60 * 25;
    const int64_t tenMinutes = 10 * 60 * 25;
    EXPECT_EQ(ChapterMinutes(kChaptersEveryDefault, true, elevenMinutes, 25), 5);
    EXPECT_EQ(ChapterMinutes(kChaptersEveryDefault, true, tenMinutes, 25), 0);
    EXPECT_EQ(ChapterMinutes(kChaptersEveryDefault, false, elevenMinutes, 25), 0);
    EXPECT_EQ(ChapterMinutes(0, true, elevenMinutes, 25), 0);
    EXPECT_EQ(ChapterMinutes(2.5, false, tenMinutes, 25), 2.5);
    EXPECT_EQ(ChapterFrames({}, elevenMinutes, 25, 5), (std::vector<int64_t>{7500, 15000}));
}

TEST(ChapterPlan, TimedChaptersCountIntoTheFormatsLimits)
{
    DiscShape dvd{kOutputDvd, {120}, 1, true};
    EXPECT_EQ(DiscLimitMessage(dvd, "x.iso"),
              "No disc image can be made as x.iso: a DVD title holds at most 99 chapters, and its inputs and the "
              "chapters every so many minutes make 120; make the chapters less frequent.");
    dvd.chaptersPerTitle = {99};
    EXPECT_EQ(DiscLimitMessage(dvd, "x.iso"), "");
    DiscShape cd{kOutputSvcd, {300, 201}, 1, true};
    EXPECT_EQ(DiscLimitMessage(cd, "x.cue"),
              "No disc image can be made as x.cue: a Video CD holds at most 500 entry points, and its inputs and the "
              "entry points every so many minutes make 501; make the entry points less frequent.");
}

int Convert(const std::vector<std::string>& arguments, const std::string& folder, std::string& log)
{
    std::vector<std::string> command = {kCli, "convert", "--pal"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramResult run = RunProgram(command, {.folder = folder, .errorsWithOutput = true});
    log = run.out;
    return run.exitCode;
}

// Ten seconds with a chapter every 0.05 minutes: chapters of 3, 3, 3 and 1 seconds, to the
// frame, and on an SVCD four entry points 3 s (225 sectors at 75 a second) apart.
TEST(ChapterPlanEndToEnd, ChaptersEveryFewMinutesStartAtTheirFrame)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 10;
    ASSERT_TRUE(MakeClip(folder.File("in.avi"), spec));
    std::string log;
    ASSERT_EQ(Convert({"--type", "dvd", "--disc", "--chapters-every", "0.05", "--output", "t.mpg", "in.avi"},
                      folder.Path(), log),
              0)
        << log;
    std::string out;
    ASSERT_EQ(RunProgramLog({"lsdvd", "-c", folder.File("t.iso")}, &out), 0) << out;
    EXPECT_EQ(WarningLines(out), std::vector<std::string>{}) << out;
    const std::regex chapter(R"(Chapter: \d+, Length: 00:00:([\d.]+))");
    std::vector<double> lengths;
    for (std::sregex_iterator it(out.begin(), out.end(), chapter), end; it != end; ++it)
        lengths.push_back(std::stod((*it)[1]));
    ASSERT_EQ(lengths.size(), 4u) << out;
    const double expected[] = {3, 3, 3, 1};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_NEAR(lengths[i], expected[i], 0.04 + 0.002) << "chapter " << i + 1;

    ASSERT_EQ(Convert({"--type", "svcd", "--disc", "--chapters-every", "0.05", "--output", "s.mpg", "in.avi"},
                      folder.Path(), log),
              0)
        << log;
    std::string info;
    ASSERT_EQ(RunProgramLog({"vcd-info", "--no-banner", "--cue-file=" + folder.File("s.cue"), "--show-entries-all"},
                            &info),
              0)
        << info;
    EXPECT_EQ(WarningLines(info), std::vector<std::string>{}) << info;
    EXPECT_NE(info.find(" entries: 4\n"), std::string::npos) << info;
}

TEST(ChapterPlanEndToEnd, TooManyChaptersAreRefusedBeforeAnythingIsCoded)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 10;
    ASSERT_TRUE(MakeClip(folder.File("in.avi"), spec));
    std::string log;
    EXPECT_EQ(Convert({"--type", "dvd", "--disc", "--chapters-every", "0.001", "--output", "t.mpg", "in.avi"},
                      folder.Path(), log),
              1);
    EXPECT_NE(log.find("a DVD title holds at most 99 chapters, and its inputs and the chapters every so many "
                       "minutes make 167; make the chapters less frequent."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Rates for"), std::string::npos) << log;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.avi"});
}

TEST(ChapterPlanEndToEnd, MinutesAreANumberWithAtMostThreeDecimals)
{
    TempFolder folder;
    for (const char* wrong : {"", "-1", "1.", ".5", "0.0001", "1e3", "10001", "five"}) {
        std::string log;
        EXPECT_EQ(Convert({"--chapters-every", wrong, "in.avi"}, folder.Path(), log), 2) << wrong;
        EXPECT_NE(log.find("quenbar-cli: --chapters-every: \"" + std::string(wrong) + "\" is not a number of minutes"),
                  std::string::npos)
            << log;
    }
}

} // namespace
