// quenbar-cli convert refuses what it cannot run before any job starts, naming
// the argument that is wrong, and in batch mode judges each input on its own.
#include "convert/FakeEncoder.h"
#include "convert/TestMedia.h"

#include "app/AppState.h"
#include "support/CleanStateTest.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

/// A short clip; audioRate 0 makes it silent.
std::string Clip(const TempFolder& folder, const std::string& name, int audioRate)
{
    ClipSpec spec;
    spec.seconds = 0.4;
    spec.audioRate = audioRate;
    spec.channels = 1;
    const std::string path = folder.File(name);
    EXPECT_TRUE(MakeClip(path, spec)) << name;
    return path;
}

struct RefusalCase {
    const char* label;
    std::vector<std::string> arguments;
    int exitCode;
    /// What the one line that names the fault says.
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.label;
}

class CliConvertRefusalTest : public CleanStateTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliConvertRefusalTest, ExitsWithoutOutput)
{
    TempFolder folder;
    std::vector<std::string> arguments = {kCli, "convert", "--output", folder.File("out.mpg")};
    for (const std::string& argument : GetParam().arguments) {
        if (argument == "MISSING") {
            arguments.push_back(folder.File("missing.avi"));
        } else if (argument == "BATCHPROJECT") {
            // A project saved in batch mode, as the window saves it.
            batchMode = true;
            TMainWindow dialog;
            EncoderEntryPoints points = FakeEncoder::EntryPoints();
            ASSERT_TRUE(dialog.SetupWindow(&points));
            ASSERT_TRUE(dialog.AppendInput(Clip(folder, "in.avi", 44100).c_str()));
            ASSERT_TRUE(dialog.SaveProject(folder.File("b.qpf")));
            arguments.push_back(folder.File("b.qpf"));
        } else {
            arguments.push_back(argument);
        }
    }
    std::string log;
    EXPECT_EQ(RunProgramLog(arguments, &log), GetParam().exitCode) << log;
    EXPECT_NE(log.find(GetParam().message), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.mpg")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("in.mpg")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliConvertRefusalTest,
    ::testing::Values(
        RefusalCase{"no input", {}, 2, "quenbar-cli: no input given"},
        RefusalCase{"unknown type", {"--type", "cd", "MISSING"}, 2, "--type: \"cd\" is not vcd, svcd or dvd"},
        RefusalCase{"split zero", {"--split", "0", "MISSING"}, 2,
                    "quenbar-cli: --split: \"0\" is not a whole number from 1 to 2047"},
        RefusalCase{"split negative", {"--split", "-5", "MISSING"}, 2, "--split: \"-5\" is not a whole number"},
        RefusalCase{"split too long", {"--split", "99999999999", "MISSING"}, 2,
                    "--split: \"99999999999\" is not a whole number"},
        RefusalCase{"split above the limit", {"--split", "2048", "MISSING"}, 2,
                    "--split: \"2048\" is not a whole number"},
        RefusalCase{"split without a number", {"--split", "abc", "MISSING"}, 2,
                    "--split: \"abc\" is not a whole number"},
        RefusalCase{"unknown option", {"--fast", "MISSING"}, 2, "quenbar-cli: unknown option \"--fast\""},
        RefusalCase{"missing value", {"MISSING", "--split"}, 2, "quenbar-cli: --split needs a value"},
        RefusalCase{"volume without a name", {"MISSING", "--disc", "--volume"}, 2, "quenbar-cli: --volume needs a value"},
        RefusalCase{"batch with output", {"--batch", "MISSING"}, 2, "--output cannot be used in batch mode without --disc"},
        RefusalCase{"batch project with output", {"--project", "BATCHPROJECT"}, 2,
                    "--output cannot be used in batch mode"},
        RefusalCase{"subtitles before any input", {"--subtitles", "a.srt", "MISSING"}, 2,
                    "quenbar-cli: --subtitles a.srt: no input before it to add them to"},
        RefusalCase{"unknown subtitle charset", {"MISSING", "--subtitle-charset", "KLINGON-8"}, 2,
                    "quenbar-cli: --subtitle-charset: \"KLINGON-8\" is not a known character set"},
        // A language after --burn-subtitles is optional: the input after it stays an input.
        RefusalCase{"burning before an input", {"--burn-subtitles", "MISSING"}, 1, "missing.avi"},
        RefusalCase{"input that cannot be opened", {"MISSING"}, 1, "missing.avi"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

/// Inputs of one run (name and audio rate, 0 for none) and what it must give.
struct SoundCase {
    const char* label;
    bool batch;
    std::vector<std::pair<std::string, int>> inputs;
    int exitCode;
    /// Outputs written (each with sound at 44100 Hz) and outputs that must not exist.
    std::vector<std::string> written;
    std::vector<std::string> absent;
    /// Text of the one-line message naming a skipped input; empty for none.
    const char* skipped;
};

void PrintTo(const SoundCase& c, std::ostream* out)
{
    *out << c.label;
}

class CliConvertSoundTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(CliConvertSoundTest, EachBatchInputIsJudgedByItsOwnSound)
{
    const SoundCase& c = GetParam();
    TempFolder folder;
    std::vector<std::string> arguments = {kCli, "convert", "--type", "vcd"};
    if (c.batch)
        arguments.push_back("--batch");
    for (const auto& [name, rate] : c.inputs)
        arguments.push_back(Clip(folder, name, rate));
    std::string log;
    EXPECT_EQ(RunProgramLog(arguments, &log), c.exitCode) << log;
    for (const std::string& name : c.written) {
        ASSERT_TRUE(std::filesystem::exists(folder.File(name))) << name << "\n" << log;
        std::string rate;
        RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate", "-of",
                       "csv=p=0", folder.File(name)},
                      &rate);
        EXPECT_EQ(rate, "44100\n") << name;
        EXPECT_GT(AudioDuration(folder.File(name)), 0.3) << name;
    }
    for (const std::string& name : c.absent)
        EXPECT_FALSE(std::filesystem::exists(folder.File(name))) << name << "\n" << log;
    if (*c.skipped != '\0') {
        EXPECT_NE(log.find(folder.File(c.skipped) + " has no audio stream that the program can decode; it is not converted."),
                  std::string::npos)
            << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sound, CliConvertSoundTest,
    ::testing::Values(SoundCase{"SoundThenSilent", true, {{"v.avi", 44100}, {"s.avi", 0}}, 1, {"v.mpg"}, {"s.mpg"}, "s.avi"},
                      SoundCase{"SilentThenSound", true, {{"s.avi", 0}, {"v.avi", 44100}}, 1, {"v.mpg"}, {"s.mpg"}, "s.avi"},
                      SoundCase{"EightKilohertzBatch", true, {{"e.avi", 8000}}, 0, {"e.mpg"}, {}, ""},
                      SoundCase{"EightKilohertzJoined", false, {{"e.avi", 8000}}, 0, {"e_new.mpg"}, {}, ""},
                      SoundCase{"JoinedSilentBesideSound", false, {{"s.avi", 0}, {"v.avi", 44100}}, 0, {"s_new.mpg"}, {}, ""}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.label); });

/// The usage block of the README's section on the command line: its indented lines, without
/// the indent.
std::vector<std::string> ReadmeUsage()
{
    std::ifstream readme(QUENBAR_SOURCE_DIR "/README.md");
    std::vector<std::string> block;
    std::string line;
    bool inSection = false;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Converting from the command line";
        else if (inSection && line.rfind("    ", 0) == 0)
            block.push_back(line.substr(4));
        else if (inSection && !block.empty())
            break;
    }
    return block;
}

/// The lines of text.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CliConvertUsageTest, TheReadmeAndTheOverviewShowTheUsageTheCommandPrints)
{
    // After a wrong argument: its one line, then the usage.
    const ProgramResult refused = RunProgram({kCli, "convert"});
    ASSERT_EQ(refused.exitCode, 2);
    std::vector<std::string> printed = Lines(refused.err);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.front(), "quenbar-cli: no input given");
    printed.erase(printed.begin());
    EXPECT_EQ(ReadmeUsage(), printed);

    // The tool's overview lists every form on one line: a form starts at "quenbar-cli", its
    // further lines continue it.
    std::vector<std::string> forms;
    for (const std::string& line : printed) {
        const std::size_t start = line.find_first_not_of(' ');
        const std::string words = line.substr(line.rfind("usage: ", 0) == 0 ? 7 : start);
        if (words.rfind("quenbar-cli ", 0) == 0 || forms.empty())
            forms.push_back(words);
        else
            forms.back() += " " + words;
    }
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_NE(forms[0].find("[--aspect 4:3|16:9|auto]"), std::string::npos) << forms[0];
    EXPECT_EQ(forms[1], "quenbar-cli convert --project FILE.qpf [options] [INPUT...]");
    const ProgramResult overview = RunProgram({kCli});
    EXPECT_EQ(overview.exitCode, 2);
    for (const std::string& form : forms)
        EXPECT_NE(overview.err.find("\n  " + form + "\n"), std::string::npos) << form << "\n" << overview.err;
}

} // namespace
