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
    const pid_t child = fork();
    if (child == 0) {
        dup2(writer, 2);
        close(reader);
        EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 40, output);
        EncoderModule& module = LoadEncoderModule();
        module.option(nullptr);
        _exit(module.start(&job) == kEncoderCompleted ? 0 : 1);
    }
    close(writer);
    std::string text;
    char buffer[4096];
    ssize_t got;
    // A terminal's reading end reports EIO once the child closed its side.
    while ((got = read(reader, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(reader);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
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
