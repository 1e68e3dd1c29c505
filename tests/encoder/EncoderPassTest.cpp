// A job coded in two passes through EncoderPass: pass 1 writes nothing, pass 2 writes the
// output from pass 1's statistics and lands nearer its rate than one pass; a pass 2 without
// its pass 1, or of other pictures, is refused; a cancel stops either pass.
#include "encoder/EncoderHarness.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace encodertest;

namespace {

EncoderPassFn Pass()
{
    return reinterpret_cast<EncoderPassFn>(dlsym(LoadEncoderModule().handle, "EncoderPass"));
}

EncoderRatesFn Rates()
{
    return reinterpret_cast<EncoderRatesFn>(dlsym(LoadEncoderModule().handle, "EncoderRates"));
}

EncoderFilesWrittenFn FilesWritten()
{
    return reinterpret_cast<EncoderFilesWrittenFn>(dlsym(LoadEncoderModule().handle, "EncoderFilesWritten"));
}

class EncoderPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncoderModule& module = LoadEncoderModule();
        ASSERT_EQ(module.error, "");
        ASSERT_EQ(module.init(), 0);
        ASSERT_EQ(module.option(nullptr), 0);
        ASSERT_NE(Pass(), nullptr);
        Source() = SyntheticSource{};
    }

    /// A fresh synthetic source of job's pictures.
    static void ResetSource(const EncodeJob& job)
    {
        Source() = SyntheticSource{};
        Source().width = job.frameWidth;
        Source().height = job.frameHeight;
    }

    /// Runs job as pass (0: one pass) at videoKbps, from a fresh synthetic source.
    static int RunPass(EncodeJob& job, int pass, int videoKbps = 0)
    {
        ResetSource(job);
        job.videoBitRate = videoKbps;
        job.audioBitRate = 0;
        if (videoKbps != 0) {
            EXPECT_EQ(Rates()(videoKbps, 0), 0);
        }
        if (pass != 0) {
            EXPECT_EQ(Pass()(pass), 0);
        }
        return LoadEncoderModule().start(&job);
    }
};

/// kbit/s of the video stream: its packets' bytes over its frames at 25 a second.
double VideoKbps(const std::string& mpeg, int frames)
{
    const std::string sizes = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "packet=size", "-of", "csv=p=0", mpeg})
                                  .out;
    double bytes = 0;
    for (std::size_t at = 0; at < sizes.size();) {
        bytes += std::atof(sizes.c_str() + at);
        const std::size_t end = sizes.find('\n', at);
        at = end == std::string::npos ? sizes.size() : end + 1;
    }
    return bytes * 8 / (frames / 25.0) / 1000;
}

TEST_F(EncoderPassTest, OnlyPassesOneAndTwoAreTaken)
{
    EXPECT_EQ(Pass()(0), 1);
    EXPECT_EQ(Pass()(3), 1);
    EXPECT_EQ(Pass()(-1), 1);
}

// Pass 1 asks for every frame and no sound and writes no file; pass 2 asks for both and
// writes the output, whose video lands within 1 % of its rate. Pass 2 may stray from its plan
// by at least a third of a second of the rate, so the job is ten seconds long: at four, the
// coding with two or four slice threads (a machine of that many cores) landed 1.1 to 1.4 % over.
TEST_F(EncoderPassTest, TwoPassesWriteOneOutputAtItsRate)
{
    TempFolder folder;
    const std::string output = folder.File("two.mpg");
    const int frames = 250;
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, frames, output);
    ASSERT_EQ(RunPass(job, 1, 1500), kEncoderCompleted);
    EXPECT_EQ(Source().videoRequests, frames);
    EXPECT_EQ(Source().audioRequests, 0);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
    EXPECT_EQ(FilesWritten()(), 0);

    ASSERT_EQ(RunPass(job, 2, 1500), kEncoderCompleted);
    EXPECT_EQ(Source().videoRequests, frames);
    EXPECT_GT(Source().audioRequests, 0);
    EXPECT_EQ(FilesWritten()(), 1);
    const double kbps = VideoKbps(output, frames);
    EXPECT_GT(kbps, 1500 * 0.99);
    EXPECT_LT(kbps, 1500 * 1.01);
}

// Pass 2 needs the statistics of the pass 1 just before it, of as many pictures; a pass 2
// uses them up, so another needs its own pass 1.
TEST_F(EncoderPassTest, APassTwoWithoutItsPassOneIsRefused)
{
    TempFolder folder;
    EncodeJob job = MakeJob(kOutputSvcd, true, 480, 576, 20, folder.File("out.mpg"));
    ASSERT_EQ(RunPass(job, 1), kEncoderCompleted);
    EncodeJob longer = MakeJob(kOutputSvcd, true, 480, 576, 21, folder.File("out.mpg"));
    EXPECT_EQ(RunPass(longer, 2), kEncoderBadJob);
    EXPECT_EQ(RunPass(job, 2), kEncoderBadJob);
    ASSERT_EQ(RunPass(job, 1), kEncoderCompleted);
    EXPECT_EQ(RunPass(job, 2), kEncoderCompleted);
    EXPECT_EQ(RunPass(job, 2), kEncoderBadJob);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mpg"});
}

// EndEncoder stops either pass; a cancelled pass 1 leaves nothing for a pass 2, and a
// cancelled pass 2 leaves no output.
TEST_F(EncoderPassTest, ACancelStopsEitherPass)
{
    TempFolder folder;
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 30, folder.File("out.mpg"));
    ResetSource(job);
    ASSERT_EQ(Pass()(1), 0);
    Source().endEncoderAtFrame = 10;
    EXPECT_EQ(LoadEncoderModule().start(&job), kEncoderCancelled);
    EXPECT_EQ(RunPass(job, 2), kEncoderBadJob);

    ASSERT_EQ(RunPass(job, 1), kEncoderCompleted);
    ResetSource(job);
    Source().endEncoderAtFrame = 10;
    ASSERT_EQ(Pass()(2), 0);
    EXPECT_EQ(LoadEncoderModule().start(&job), kEncoderCancelled);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

// The call holds for the next job only: the one after it is coded in one pass and written.
TEST_F(EncoderPassTest, APassHoldsForTheNextJobOnly)
{
    TempFolder folder;
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 10, folder.File("one.mpg"));
    ASSERT_EQ(RunPass(job, 1), kEncoderCompleted);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
    ASSERT_EQ(RunPass(job, 0), kEncoderCompleted);
    EXPECT_GT(Source().audioRequests, 0);
    EXPECT_EQ(FilesWritten()(), 1);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"one.mpg"});
}

} // namespace
