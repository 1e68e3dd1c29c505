// Ctrl+C or SIGTERM during quenbar-cli convert cancels the job as the progress
// window's Cancel does: no temporary file stays, an earlier output of that name
// is left as it was, and the tool reports failure.
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

bool HasTemporaryFile(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".part") != std::string::npos)
            return true;
    return false;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// When the signal is sent.
enum class Moment {
    /// While the output is being written (the pictures' part of the job).
    kWhileWriting,
    /// Soon after the start: while the inputs are opened or the sound is coded, before any output exists.
    kEarly,
};

struct InterruptCase {
    const char* label;
    int signal;
    Moment moment;
};

void PrintTo(const InterruptCase& c, std::ostream* out)
{
    *out << c.label;
}

class CliInterruptEndToEndTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(CliInterruptEndToEndTest, CancelsLikeTheCancelButton)
{
    TempFolder folder;
    ClipSpec clipShape;
    clipShape.seconds = GetParam().moment == Moment::kEarly ? 120 : 40;
    const std::string clip = folder.File("long.avi");
    ASSERT_TRUE(MakeClip(clip, clipShape));
    const std::string output = folder.File("out.mpg");
    const std::string earlier = "an earlier output that must stay as it is";
    std::ofstream(output) << earlier;

    std::vector<std::string> arguments = {kCli, "convert", "--type", "dvd", "--pal", "--output", output, clip};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, kCli, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    bool writing = false;
    if (GetParam().moment == Moment::kWhileWriting) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!HasTemporaryFile(folder.Path()) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        writing = HasTemporaryFile(folder.Path());
        ASSERT_TRUE(writing) << "the conversion ended before it wrote anything";
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        writing = HasTemporaryFile(folder.Path());
    }
    kill(child, GetParam().signal);
    // Signalled before the output was begun, the job stops before it begins it.
    bool begunAfterSignal = false;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
        begunAfterSignal = begunAfterSignal || (!writing && HasTemporaryFile(folder.Path()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(ended, child);
    EXPECT_FALSE(begunAfterSignal);

    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_FALSE(HasTemporaryFile(folder.Path()));
    EXPECT_EQ(Contents(output), earlier);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterruptEndToEndTest,
                         ::testing::Values(InterruptCase{"InterruptWhileWriting", SIGINT, Moment::kWhileWriting},
                                           InterruptCase{"TerminateWhileWriting", SIGTERM, Moment::kWhileWriting},
                                           InterruptCase{"InterruptEarly", SIGINT, Moment::kEarly}),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
