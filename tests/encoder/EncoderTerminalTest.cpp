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

} // namespace
