// Without a window the module reports progress on stderr, but only when stderr
// is a terminal: a log file or pipe gets failure lines only.
#include "encoder/EncoderHarness.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace encodertest;

namespace {

/// Runs a short job in a child whose stderr is a terminal (or a pipe) and
/// returns what the child wrote there.
std::string StderrOfJob(bool terminal, const std::string& output)
{
    int reader = -1;
    int writer = -1;
    if (terminal) {
        if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0)
            return "openpty failed";
    } else {
        int fds[2];
        if (pipe(fds) != 0)
            return "pipe failed";
        reader = fds[0];
        writer = fds[1];
    }
    const ChildStderr child = RunInChild(reader, writer, [&] {
        EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 40, output);
        EncoderModule& module = LoadEncoderModule();
        module.option(nullptr);
        return module.start(&job) == kEncoderCompleted ? 0 : 1;
    });
    std::string text = child.text;
    if (child.status == -1 || !WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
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
