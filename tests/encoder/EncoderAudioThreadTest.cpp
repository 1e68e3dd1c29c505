// The audio is coded on a thread of its own while the program is still asked
// for blocks: a failure there must end the job with its own message, even when
// the asking thread is waiting for the coder to take the next block.
#include "encoder/EncoderHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace encodertest;

namespace {

/// What a child that ran one job left behind.
struct ChildRun {
    int result = -1;      ///< StartEncoder's result, or -1 when the child did not exit normally.
    std::string stderrText;  ///< What the module and the child wrote to stderr.
};

/// Runs job in a child whose files may not grow beyond fileLimit bytes; a job
/// still running after a minute counts as hung.
ChildRun RunWithFileLimit(EncodeJob job, rlim_t fileLimit)
{
    ChildRun run;
    const ProgramResult child = RunInChild([&] {
        alarm(60);
        // A write past the limit then fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        EncoderModule& module = LoadEncoderModule();
        module.option(nullptr);
        const int result = module.start(&job);
        std::fprintf(stderr, "[video requests %ld]\n", Source().videoRequests);
        return result;
    });
    run.stderrText = child.err;
    if (child.exitCode != -1)
        run.result = child.exitCode;
    else if (child.signal == SIGALRM)
        run.stderrText += "[the job hung]";
    return run;
}

TEST(EncoderAudioThreadEndToEnd, ASpoolThatCannotGrowEndsTheJobWhileAudioIsRead)
{
    ASSERT_EQ(LoadEncoderModule().error, "");
    TempFolder folder;
    const std::string output = folder.File("keep.mpg");
    WriteFile(output, "the earlier conversion");
    // A minute of audio for a few frames: the spool passes the limit after about
    // a second of coded sound, long before the program has delivered it all, as
    // the thread asking for blocks can only run a few blocks ahead of the coder.
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 10, output);
    job.lastSampleNumber = 60 * 44100 - 1;

    const ChildRun run = RunWithFileLimit(job, 64 * 1024);
    EXPECT_EQ(run.result, kEncoderCodecFailed) << run.stderrText;
    EXPECT_NE(run.stderrText.find("rendrel: cannot write the audio to a temporary file: File too large"),
              std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("[video requests 0]"), std::string::npos) << run.stderrText;
    EXPECT_EQ(ReadFile(output), "the earlier conversion");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"keep.mpg"}));
}

} // namespace
