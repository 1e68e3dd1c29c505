// The progress window is a module of its own beside the encoder module. An
// encoder module installed without it must still run a job for a program that
// passes its frame window: progress goes to the terminal, and one line says why.
#include "encoder/EncoderHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace encodertest;

namespace {

/// Sends this process's stderr to a file until destroyed.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path)
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrToFile()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

TEST(ProgressWindowModule, AMissingWindowModuleLeavesProgressOnTheTerminal)
{
    TempFolder folder;
    // The encoder module alone, without rendrel-window.so beside it.
    const std::string module = folder.File("rendrel.so");
    std::filesystem::copy_file(std::string(QUENBAR_BUILD_DIR) + "/rendrel.so", module);
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto option = reinterpret_cast<EncoderOptionFn>(dlsym(handle, "EncoderOption"));
    auto start = reinterpret_cast<StartEncoderFn>(dlsym(handle, "StartEncoder"));
    ASSERT_TRUE(option && start);

    // Any window will do: without its module the encoder never looks at it.
    int frameWindow = 0;
    option(&frameWindow);
    Source() = SyntheticSource{};
    const std::string output = folder.File("movie.mpg");
    EncodeJob job = MakeJob(1, true, 352, 288, 12, output);
    const std::string log = folder.File("stderr.txt");
    int result = 0;
    {
        StderrToFile redirect(log);
        result = start(&job);
    }
    option(nullptr);
    EXPECT_EQ(result, kEncoderCompleted) << ReadFile(log);
    EXPECT_GT(FileSize(output), 0);
    EXPECT_NE(ReadFile(log).find("rendrel: no progress window"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(Source().videoRequests, 12);
}

} // namespace
