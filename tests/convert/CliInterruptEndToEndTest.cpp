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

class CliInterruptEndToEndTest : public ::testing::TestWithParam<int> {};

TEST_P(CliInterruptEndToEndTest, CancelsLikeTheCancelButton)
{
    TempFolder folder;
    ClipSpec clipShape;
    clipShape.seconds = 40;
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

    // The signal comes while the output is being written.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasTemporaryFile(folder.Path()) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool writing = HasTemporaryFile(folder.Path());
    kill(child, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(writing) << "the conversion ended before it wrote anything";

    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_FALSE(HasTemporaryFile(folder.Path()));
    EXPECT_EQ(Contents(output), earlier);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterruptEndToEndTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

} // namespace
