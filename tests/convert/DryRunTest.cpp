// quenbar-cli convert --dry-run: the plan, one item a line with exact numbers, and nothing
// written; its estimate of a fitted DVD's image agrees with the image made.
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

// Runs the program in the given folder, so relative names such as a.avi and out.mpg resolve there.
// The arguments of the caller follow "convert --pal"; the first test puts --dry-run ahead of the
// others and the last test puts it at the end.
ProgramResult Convert(const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<std::string> command = {kCli, "convert", "--pal"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, {.folder = folder});
}

/// A 720 x 576 clip whose grain needs every bit, seconds long.
bool MakeGrainyClip(const std::string& path, double seconds)
{
    // 720 x 576 is the full PAL DVD frame, the size at which the first test's plan codes its DVD.
    ClipSpec spec;
    spec.seconds = seconds;
    spec.width = 720;
    spec.height = 576;
    spec.grain = true;
    return MakeClip(path, spec);
}

TEST(DryRun, PrintsThePlanAndWritesNothing)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 4;
    // One spec serves both clips: 4 s, then 2 s. At 25 frames a second the joined title is 100 +
    // 50 = 150 frames, the 6.000 s of the first plan.
    ASSERT_TRUE(MakeClip(folder.File("a.avi"), spec));
    spec.seconds = 2;
    ASSERT_TRUE(MakeClip(folder.File("b.avi"), spec));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // The whole standard output, compared to the last character, so any change of wording,
        // rounding or order in the plan must be made here too. The shares are rounded to a tenth:
        // 7,704,576 of 4,700,372,992 bytes is 0.16 %, printed as 0.2 %.
        std::string plan;
    } cases[] = {
        {"a joined DVD with chapters",
         {"--type", "dvd", "--disc", "--chapters-every", "0.05", "--output", "t.mpg", "a.avi", "b.avi"},
         "Rates for a DVD: video 8000 kbit/s (the most the format allows; the titles fill 0.2 % of the disc), audio "
         "448 kbit/s.\n"
         "Title 1: t.mpg, 6.000 s (150 frames), 3 chapters\n"
         "Audio of title 1: 48000 Hz, 1 track (unknown)\n"
         "Pictures: 720 x 576.\n"
         "Image: t.iso, about 7,704,576 bytes, 0.2 % of a DVD (4,700,372,992 bytes)\n"
         "Chapters: 3\n"},
        {"a batch SVCD on a named disc",
         {"--type", "svcd", "--batch", "--disc", "--fit", "cd74", "--output", "all", "a.avi", "b.avi"},
         "Rates for a 74-minute CD: video 2376 kbit/s (the most the format allows; the titles fill 0.5 % of the "
         "disc), audio 224 kbit/s.\n"
         "Title 1: a.mpg, 4.000 s (100 frames), 1 entry point\n"
         "Audio of title 1: 44100 Hz, 1 track (unknown)\n"
         "Title 2: b.mpg, 2.000 s (50 frames), 1 entry point\n"
         "Audio of title 2: 44100 Hz, 1 track (unknown)\n"
         "Image: all.bin, about 3,782,016 bytes, 0.5 % of a 74-minute CD (783,216,000 bytes)\n"
         "Entry points: 2\n"},
        {"an MPEG at the type's own rates",
         {"--type", "vcd", "a.avi"},
         "Title 1: a_new.mpg, 4.000 s (100 frames)\n"
         "Audio of title 1: 44100 Hz, 1 track (unknown)\n"
         "Rates of the type: video 1150 kbit/s, audio 224 kbit/s.\n"},
    };
    // The cases share one folder and its two clips, which works only while no run leaves a file
    // behind for the next.
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--dry-run");
        const ProgramResult run = Convert(arguments, folder.Path());
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
        EXPECT_EQ(run.out, c.plan) << c.name;
        // No output, no image, no work folder: the folder holds the inputs alone.
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.avi", "b.avi"})) << c.name;
    }
}

TEST(DryRun, IsRefusedAsTheConvertWouldBe)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 10;
    ASSERT_TRUE(MakeClip(folder.File("a.avi"), spec));
    // The first test gets three chapters from 0.05 in 6 s, so the interval is in minutes: 0.001 is
    // 0.06 s, and 10 s would need over 160 chapters.
    const ProgramResult run = Convert({"--dry-run", "--type", "dvd", "--disc", "--chapters-every", "0.001", "a.avi"},
                                      folder.Path());
    EXPECT_EQ(run.exitCode, 1);
    // The refusal comes before the first line of the plan is printed, and its reason goes to the
    // error stream alone.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("a DVD title holds at most 99 chapters"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.avi"});
}

// The estimate is made before anything is coded; the image made from the same plan lands
// within 2 % of it.
TEST(DryRun, TheEstimateOfAFittedDvdAgreesWithTheImage)
{
    TempFolder folder;
    ASSERT_TRUE(MakeGrainyClip(folder.File("in.avi"), 10));
    // Both runs take this same list and differ only in --dry-run, so a difference between the two
    // figures cannot come from the settings.
    const std::vector<std::string> arguments = {"--type", "dvd", "--disc", "--fit", "5", "--output", "out.mpg",
                                                "in.avi"};
    std::vector<std::string> dry = arguments;
    dry.push_back("--dry-run");
    const ProgramResult plan = Convert(dry, folder.Path());
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(plan.out, m, std::regex(R"(Image: out\.iso, about ([\d,]+) bytes)"))) << plan.out;
    // The commas must go first, as std::stod stops at one: "5,100,000" would be read as 5.
    const double estimate = std::stod(std::regex_replace(m[1].str(), std::regex(","), ""));

    const ProgramResult made = Convert(arguments, folder.Path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const double image = static_cast<double>(fs::file_size(folder.File("out.iso")));
    // The ratio may lie from 0.98 to 1.02: for an estimate of 5,000,000 bytes, an image of
    // 4,900,000 to 5,100,000.
    EXPECT_NEAR(image / estimate, 1.0, 0.02) << image << " against " << estimate;
}

} // namespace
