#include "convert/JobPlan.h"

#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

/// Rates closer than this fraction are the same rate: 30000/1001 and 29.97 differ only
/// by rounding, and counting them apart would drop a frame every few hundred.
constexpr double kSameRateTolerance = 1e-5;

bool SameRate(double a, double b)
{
    return std::fabs(a - b) <= kSameRateTolerance * b;
}

} // namespace

int64_t JobFramesFor(uint64_t timelineFrames, double inputRate, double outputRate)
{
    if (inputRate <= 0.0 || SameRate(inputRate, outputRate))
        return static_cast<int64_t>(timelineFrames);
    long double frames = static_cast<long double>(timelineFrames) * outputRate / inputRate;
    return static_cast<int64_t>(frames);
}

int64_t SamplesBeforeFrame(int64_t frame, double outputRate, int sampleRate)
{
    long double samples = static_cast<long double>(frame) * sampleRate / outputRate;
    return static_cast<int64_t>(samples);
}

JobPlan BuildJobPlan(double outputFrameRate, int single, int sampleRate)
{
    JobPlan plan;
    plan.outputFrameRate = outputFrameRate;
    plan.sampleRate = sampleRate;
    int first = single >= 0 ? single : 0;
    int end = single >= 0 ? single + 1 : inputCount;
    int64_t timeline = 0;
    for (int i = first; i < end && i < inputCount; ++i) {
        const MediaFileRecord& record = MediaFileTable[i];
        JobSegment segment;
        segment.input = i;
        segment.firstJobFrame = plan.totalFrames;
        // Past 32 bits the job is refused (JobTooLongMessage) before any frame is asked for.
        segment.timelineStart = single >= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(timeline, INT32_MAX));
        segment.timelineFrames = std::max<int32_t>(record.outputFrameCount, 0);
        segment.frameRate = record.isMediaFile ? record.frameRate : outputFrameRate;
        segment.jobFrames = JobFramesFor(static_cast<uint64_t>(segment.timelineFrames),
                                         segment.frameRate, outputFrameRate);
        plan.totalFrames += segment.jobFrames;
        // Boundaries in samples come from the running frame total, so rounding never
        // accumulates: the audio of input i starts exactly where its picture starts.
        segment.firstSample = SamplesBeforeFrame(segment.firstJobFrame, outputFrameRate, sampleRate);
        segment.sampleCount = SamplesBeforeFrame(plan.totalFrames, outputFrameRate, sampleRate) - segment.firstSample;
        plan.segments.push_back(segment);
        timeline += segment.timelineFrames;
    }
    plan.totalSamples = SamplesBeforeFrame(plan.totalFrames, outputFrameRate, sampleRate);
    plan.timelineFrames = timeline;
    return plan;
}

std::size_t SegmentOfFrame(const JobPlan& plan, int64_t jobFrame, std::size_t& hint)
{
    const std::size_t count = plan.segments.size();
    if (count == 0)
        return 0;
    if (hint >= count || plan.segments[hint].firstJobFrame > jobFrame)
        hint = 0;
    while (hint + 1 < count && jobFrame >= plan.segments[hint].firstJobFrame + plan.segments[hint].jobFrames)
        ++hint;
    // Inputs that contribute no frames are passed over.
    while (hint + 1 < count && plan.segments[hint].jobFrames == 0)
        ++hint;
    return hint;
}

int32_t SegmentTimelineOffset(const JobSegment& segment, int64_t jobFrame, double outputFrameRate)
{
    int64_t local = std::max<int64_t>(jobFrame - segment.firstJobFrame, 0);
    int64_t offset = local;
    if (!SameRate(segment.frameRate, outputFrameRate)) {
        // The small bias keeps a product that should be whole, but comes out a hair
        // below it, from falling to the frame before.
        long double position = static_cast<long double>(local) * segment.frameRate / outputFrameRate;
        offset = static_cast<int64_t>(position + 1e-9L);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, std::max(segment.timelineFrames - 1, 0)));
}

std::vector<int64_t> InputStartFrames(const JobPlan& plan)
{
    std::vector<int64_t> frames;
    for (const JobSegment& segment : plan.segments)
        if (segment.firstJobFrame > 0)
            frames.push_back(segment.firstJobFrame);
    return frames;
}

std::string JobTooLongMessage(const JobPlan& plan, bool audio)
{
    // Numbers run from 0, so a job holds 2^31 frames and 2^31 sample pairs.
    constexpr double kNumbers = 2147483648.0;
    const bool framesFit = plan.totalFrames <= INT32_MAX + 1LL && plan.timelineFrames <= INT32_MAX + 1LL;
    const bool samplesFit = !audio || plan.totalSamples <= INT32_MAX + 1LL;
    if (framesFit && samplesFit)
        return {};
    const double rate = plan.outputFrameRate > 0.0 ? plan.outputFrameRate : kPalFrameRate;
    double longest = kNumbers / rate;
    if (audio)
        longest = std::min(longest, kNumbers / plan.sampleRate);
    const std::string length = FormatClockTime(static_cast<double>(plan.totalFrames) / rate);
    const std::string most = FormatClockTime(longest);
    char text[160];
    std::snprintf(text, sizeof text, kJobTooLongFormat, length.c_str(), most.c_str());
    return text;
}
