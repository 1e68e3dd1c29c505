// Without a window the module reports progress on stderr, but only when stderr
// is a terminal: a log file or pipe gets failure lines only.
#include "encoder/EncoderHarness.h"

#include <gtest/gtest.h>


using namespace encodertest;

namespace {

/// Runs a short job in a child whose stderr is a terminal (or a pipe) and
/// returns what the child wrote there.
std::string StderrOfJob(bool terminal, const std::string& output)
{
    const ProgramResult child = RunInChild(
        [&] {
            EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 40, output);
            EncoderModule& module = LoadEncoderModule();
            module.option(nullptr);
            return module.start(&job) == kEncoderCompleted ? 0 : 1;
        },
        {.errorsToTerminal = terminal});
    std::string text = child.err;
    if (child.exitCode != 0)
        text += "\n[job failed]";
    return text;
}

TEST(EncoderTerminalEndToEnd, ProgressLinesGoOnlyToATerminal)
{
    ASSERT_EQ(LoadEncoderModule().error, "");
    TempFolder folder;
    const std::string onTerminal = StderrOfJob(true, folder.File("a.mpg"));
    EXPECT_NE(onTerminal.find("rendrel: Frame 40 of 40"), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find("Elapsed"), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find("Written"), std::string::npos) << onTerminal;
    EXPECT_EQ(onTerminal.find("[job failed]"), std::string::npos);

    const std::string onPipe = StderrOfJob(false, folder.File("b.mpg"));
    EXPECT_EQ(onPipe.find("rendrel:"), std::string::npos) << onPipe;
    EXPECT_EQ(onPipe.find("[job failed]"), std::string::npos);
}

struct FailureLineCase {
    const char* label;
    /// Sets up the synthetic source's failure.
    void (*fail)(SyntheticSource&);
    int result;
    /// The module's line on stderr; empty: none at all.
    const char* line;
};

void PrintTo(const FailureLineCase& c, std::ostream* out)
{
    *out << c.label;
}

class EncoderFailureLines : public ::testing::TestWithParam<FailureLineCase> {};

// A code from a callback is the program's to explain, and the program does before it returns
// one: the module says nothing then. What only the module sees, it says.
TEST_P(EncoderFailureLines, TheModuleSpeaksOnlyOfWhatTheProgramCannotKnow)
{
    const FailureLineCase& c = GetParam();
    ASSERT_EQ(LoadEncoderModule().error, "");
    TempFolder folder;
    const ProgramResult child = RunInChild([&] {
        EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 20, folder.File("out.mpg"));
        c.fail(Source());
        EncoderModule& module = LoadEncoderModule();
        module.option(nullptr);
        return module.start(&job);
    });
    EXPECT_EQ(child.exitCode, c.result);
    if (std::string(c.line).empty())
        EXPECT_EQ(child.err.find("rendrel:"), std::string::npos) << child.err;
    else
        EXPECT_NE(child.err.find(c.line), std::string::npos) << child.err;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EncoderFailureLines,
    ::testing::Values(
        FailureLineCase{"FrameRefusedWithACode", [](SyntheticSource& s) { s.failAtFrame = 7, s.videoFailure = kFrameImageLoad; },
                        kEncoderVideoFailed, ""},
        FailureLineCase{"AudioRefusedWithACode", [](SyntheticSource& s) { s.failAtAudioBlock = 3; }, kEncoderAudioFailed,
                        ""},
        FailureLineCase{"FrameWithoutPixels", [](SyntheticSource& s) { s.unusableAtFrame = 7; }, kEncoderVideoFailed,
                        "rendrel: the program delivered an unusable frame 7"},
        FailureLineCase{"AudioBlockOfTheWrongSize", [](SyntheticSource& s) { s.unusableAtAudioBlock = 3; },
                        kEncoderAudioFailed, "rendrel: the program delivered an unusable audio block"}),
    [](const ::testing::TestParamInfo<FailureLineCase>& info) { return std::string(info.param.label); });

} // namespace
