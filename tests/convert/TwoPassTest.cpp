// A job coded in two passes, as the runner gives it to a module with EncoderPass: the same
// record, rates and pictures twice, pass 1 then pass 2; one pass for a module without it or
// a job that does not ask; a cancel in pass 1 starts no pass 2.
#include "convert/FakeEncoder.h"
#include "convert/TestMedia.h"

#include "convert/JobRunner.h"
#include "dialog/TMainWindow.h"
#include "media/MediaFileTable.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TwoPassTest : public CleanStateTest {
protected:
    /// Sets the fake up, with EncoderPass and EncoderRates when passes, and opens a two-second
    /// counter clip and a one-second clip, joined.
    void Start(bool passes)
    {
        TheFakeEncoder() = FakeEncoder{};
        TheFakeEncoder().pull = true;
        TheFakeEncoder().keepFrames = true;
        TheFakeEncoder().passes = passes;
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = FakeEncoder::EntryPoints();
        ASSERT_TRUE(dialog->SetupWindow(&points));
        ClipSpec counter;
        counter.frameCounter = true;
        ClipSpec plain;
        plain.seconds = 1.0;
        ASSERT_TRUE(MakeClip(folder.File("a.avi"), counter));
        ASSERT_TRUE(MakeClip(folder.File("b.avi"), plain));
        ASSERT_TRUE(dialog->AppendInput(folder.File("a.avi").c_str()));
        ASSERT_TRUE(dialog->AppendInput(folder.File("b.avi").c_str()));
        dialog->OutputTypeClicked(kOutputSvcd);
        dialog->StandardClicked(true);
    }

    /// The joined SVCD job of the inputs, its rates fitted to a disc of 3 MB.
    JobResult Run(int passes)
    {
        ConvertRequest request;
        request.selectedInput = selectedInput;
        request.outputTypes.assign(std::begin(dialog->outputType), std::end(dialog->outputType));
        request.pal = true;
        request.outputFile = folder.File("out.mpg");
        request.frameWidth = outputWidth;
        request.frameHeight = outputHeight;
        EXPECT_TRUE(ParseDiscSize("3", request.fit));
        request.passes = passes;
        return dialog->runner->Run(request, cancel);
    }

    TempFolder folder;
    RecordingPrompt prompt;
    CancelToken cancel;
    std::unique_ptr<TMainWindow> dialog;
};

// Both passes get the record, the rates and every picture the same; pass 2 also the sound.
TEST_F(TwoPassTest, BothPassesGetTheSameJobAndPictures)
{
    Start(true);
    const JobResult result = Run(kPassesWhenFitted);
    EXPECT_TRUE(result.AllCompleted());
    const std::vector<PulledJob>& jobs = TheFakeEncoder().jobs;
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].pass, 1);
    EXPECT_EQ(jobs[1].pass, 2);
    EXPECT_GT(jobs[0].announcedVideoKbps, 0);
    EXPECT_EQ(jobs[1].announcedVideoKbps, jobs[0].announcedVideoKbps);
    EXPECT_EQ(jobs[1].job.videoBitRate, jobs[0].announcedVideoKbps);
    EXPECT_EQ(jobs[0].job.lastFrameNumber, 74);
    EXPECT_EQ(jobs[1].job.lastFrameNumber, 74);
    EXPECT_EQ(jobs[0].outputName, jobs[1].outputName);
    EXPECT_EQ(jobs[0].frameResults, std::vector<int>(75, kFrameOk));
    EXPECT_EQ(jobs[1].frameResults, jobs[0].frameResults);
    // Two pictures the same read the same; frames and counters are compared whole.
    EXPECT_TRUE(jobs[1].frames == jobs[0].frames);
    EXPECT_EQ(jobs[1].frameCounters, jobs[0].frameCounters);
    EXPECT_EQ(jobs[1].audio.size(), static_cast<std::size_t>(jobs[1].job.lastSampleNumber + 1) * 2);
    EXPECT_EQ(jobs[1].audio, jobs[0].audio);
    ASSERT_EQ(result.jobs.size(), 1u);
    EXPECT_EQ(result.jobs[0].files, std::vector<std::string>{folder.File("out.mpg")});
}

struct OnePassCase {
    const char* name;
    bool modulePasses;
    int passes;
};

void PrintTo(const OnePassCase& c, std::ostream* out)
{
    *out << c.name;
}

class OnePass : public TwoPassTest, public ::testing::WithParamInterface<OnePassCase> {};

// A job that asks for one pass, or a module without EncoderPass, is coded once, told no pass.
TEST_P(OnePass, IsOneJobWithoutAPass)
{
    const OnePassCase& c = GetParam();
    Start(c.modulePasses);
    EXPECT_TRUE(Run(c.passes).AllCompleted());
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    EXPECT_EQ(TheFakeEncoder().jobs[0].pass, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnePass,
                         ::testing::Values(OnePassCase{"OnePassAsked", true, 1},
                                           OnePassCase{"ModuleWithoutPasses", false, kPassesWhenFitted},
                                           OnePassCase{"ModuleWithoutPassesTwoAsked", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CancelCase {
    const char* name;
    /// What the module's pass 1 returns after the token was set.
    int passOneResult;
};

void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

class CancelledPass : public TwoPassTest, public ::testing::WithParamInterface<CancelCase> {};

// A cancel during pass 1 ends the job there, whether the module saw it or finished the pass.
TEST_P(CancelledPass, StartsNoPassTwo)
{
    Start(true);
    TheFakeEncoder().results = {GetParam().passOneResult};
    TheFakeEncoder().cancelJob = 0;
    TheFakeEncoder().cancelAtFrame = 10;
    TheFakeEncoder().cancel = [this] { cancel.Request(); };
    const JobResult result = Run(kPassesWhenFitted);
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    EXPECT_EQ(TheFakeEncoder().jobs[0].pass, 1);
    EXPECT_EQ(result.Codes(), std::vector<int>{kEncoderCancelled});
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelledPass,
                         ::testing::Values(CancelCase{"ModuleStopped", kEncoderCancelled},
                                           CancelCase{"PassEndedFirst", kEncoderCompleted}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
