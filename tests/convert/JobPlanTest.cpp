/*
 * Checks how a job plan turns the inputs in the global table into output frames, audio samples and
 * timeline positions. Each test fills the table through FillTable, which must happen before
 * BuildJobPlan is called, and then compares the plan with numbers worked out by hand. The second
 * argument of BuildJobPlan selects what is covered: -1 joins the inputs into one job, while an
 * index plans that input alone.
 */
#include "convert/JobPlan.h"
#include "media/MediaFileTable.h"

#include <gtest/gtest.h>

namespace {

struct InputSpec {
    double frameRate;
    int32_t outputFrameCount;
    bool isMediaFile = true;
};

void FillTable(std::initializer_list<InputSpec> inputs)
{
    // The table and inputCount are globals, so records left by an earlier test would otherwise
    // become extra segments here.
    ClearMediaFileTable();
    for (const InputSpec& spec : inputs) {
        MediaFileRecord& record = MediaFileTable[inputCount++];
        record.frameRate = spec.frameRate;
        record.outputFrameCount = spec.outputFrameCount;
        record.isMediaFile = spec.isMediaFile;
        record.frameRepeat = 1;
    }
}

struct LengthCase {
    double inputRate;
    int32_t frames;
    double outputRate;
    int64_t expectedFrames;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LengthCase.
void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.frames << " frames at " << c.inputRate << " fps into " << c.outputRate << " fps";
}

class JobLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(JobLengthTest, FramesAtTheOutputRate)
{
    const LengthCase& c = GetParam();
    FillTable({{c.inputRate, c.frames}});
    JobPlan plan = BuildJobPlan(c.outputRate, -1);
    EXPECT_EQ(plan.totalFrames, c.expectedFrames);
    // Sound is measured from the whole frames of the job, not the input's duration: 299 frames'
    // worth, not a full 10 s.
    EXPECT_EQ(plan.totalSamples, SamplesBeforeFrame(c.expectedFrames, c.outputRate));
}

// Partial frames are dropped: 250 frames at 25 fps last 10 s, which is 299.7 frames at 29.97 fps,
// so 299.
INSTANTIATE_TEST_SUITE_P(Rates, JobLengthTest,
                         ::testing::Values(LengthCase{25.0, 250, kNtscFrameRate, 299},
                                           LengthCase{29.97, 250, kPalFrameRate, 208},
                                           LengthCase{25.0, 250, kPalFrameRate, 250},
                                           LengthCase{29.97, 300, kNtscFrameRate, 300},
                                           // 30000/1001 is the NTSC rate too: a long clip loses no frame.
                                           LengthCase{30000.0 / 1001.0, 1798, kNtscFrameRate, 1798}));

TEST(JobPlan, ImageListsLastOneOutputFramePerImage)
{
    // The list's rate of 1.0 must not count: as a 7 s video it would give 209 frames instead of 7.
    FillTable({{25.0, 50}, {1.0, 7, false}});
    JobPlan plan = BuildJobPlan(kNtscFrameRate, -1);
    ASSERT_EQ(plan.segments.size(), 2u);
    EXPECT_EQ(plan.segments[1].jobFrames, 7);
    EXPECT_EQ(plan.totalFrames, 59 + 7);
}

TEST(JobPlan, EveryInputRunsAtItsOwnSpeedAndSwitchesAtItsOwnFrame)
{
    // 2 s at 25 fps, then 2 s at 29.97 fps, into NTSC: 59 + 60 output frames.
    FillTable({{25.0, 50}, {29.97, 60}});
    JobPlan plan = BuildJobPlan(kNtscFrameRate, -1);
    ASSERT_EQ(plan.segments.size(), 2u);
    EXPECT_EQ(plan.segments[0].jobFrames, 59);
    EXPECT_EQ(plan.segments[1].firstJobFrame, 59);
    EXPECT_EQ(plan.segments[1].jobFrames, 60);
    EXPECT_EQ(plan.segments[1].timelineStart, 50);
    // Audio segments meet where the pictures meet and add up to the whole job.
    EXPECT_EQ(plan.segments[0].sampleCount + plan.segments[1].sampleCount, plan.totalSamples);
    EXPECT_EQ(plan.segments[1].firstSample, SamplesBeforeFrame(59, kNtscFrameRate));

    struct Expectation {
        int64_t jobFrame;
        std::size_t segment;
        int32_t timelineFrame;
    };
    // Job frame 6 is 6 * 25 / 29.97 = 5.005, so timeline frame 5. Frame 500 lies past the last job
    // frame, 118, and stays on the final timeline frame, 50 + 60 - 1 = 109.
    const Expectation table[] = {
        {0, 0, 0}, {6, 0, 5}, {58, 0, 48}, {59, 1, 50}, {60, 1, 51}, {118, 1, 109}, {500, 1, 109},
    };
    std::size_t hint = 0;
    for (const Expectation& e : table) {
        std::size_t segment = SegmentOfFrame(plan, e.jobFrame, hint);
        EXPECT_EQ(segment, e.segment) << "job frame " << e.jobFrame;
        const JobSegment& s = plan.segments[segment];
        EXPECT_EQ(s.timelineStart + SegmentTimelineOffset(s, e.jobFrame, plan.outputFrameRate), e.timelineFrame)
            << "job frame " << e.jobFrame;
    }
}

TEST(JobPlan, BatchPlanCoversOneInputFromTimelineFrameZero)
{
    FillTable({{25.0, 100}, {25.0, 50}, {25.0, 200}});
    JobPlan plan = BuildJobPlan(kPalFrameRate, 1);
    ASSERT_EQ(plan.segments.size(), 1u);
    EXPECT_EQ(plan.segments[0].input, 1);
    // The 100 frames of input 0 do not shift the start.
    EXPECT_EQ(plan.segments[0].timelineStart, 0);
    EXPECT_EQ(plan.totalFrames, 50);
    // 1764 is 44100 / 25, the samples in one PAL frame.
    EXPECT_EQ(plan.totalSamples, 50 * 1764);
}

} // namespace
