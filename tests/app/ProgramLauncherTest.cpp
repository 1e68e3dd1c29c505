// Other programs get their arguments as they are: a file name full of shell
// syntax reaches the program untouched and runs nothing else.
#include "platform/ProgramLauncher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

bool WaitForFile(const std::filesystem::path& path)
{
    for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(path);
}

TEST(ProgramLauncher, ArgumentsReachTheProgramUninterpreted)
{
    TempFolder temporary;
    const std::filesystem::path folder = temporary.Path();
    std::filesystem::path odd = folder / "a b; touch injected $(id) 'q'.avi";

    ASSERT_TRUE(StartProgram({"touch", odd.string()}));
    EXPECT_TRUE(WaitForFile(odd));
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
}

TEST(ProgramLauncher, AMissingProgramIsReported)
{
    EXPECT_FALSE(StartProgram({"quenbar-no-such-program"}));
    EXPECT_FALSE(StartProgram({}));
}

} // namespace
