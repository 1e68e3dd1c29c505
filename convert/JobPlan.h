// How one encode job walks its inputs: how many output frames and how many
// 44100-Hz sample pairs each input contributes, and which timeline frame an
// output frame shows. Every input runs at its own speed: a video file of r
// frames per second contributes trunc(frames * outputRate / r) output frames,
// and its audio segment covers exactly the time of those frames, so sound and
// picture stay together across every join.
#pragma once

#include "convert/EncodeJob.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Output sample rate of every job.
inline constexpr int kJobSampleRate = 44100;
/// Output frame rates of the two standards.
inline constexpr double kPalFrameRate = 25.0;
inline constexpr double kNtscFrameRate = 29.97;

/// One input's share of a job.
struct JobSegment {
    /// Table index of the input.
    int32_t input = 0;
    /// Job frame at which the input starts.
    int64_t firstJobFrame = 0;
    /// Job frames the input contributes.
    int64_t jobFrames = 0;
    /// Timeline frame at which the input starts (0 in batch mode).
    int32_t timelineStart = 0;
    /// Timeline frames of the input (its outputFrameCount).
    int32_t timelineFrames = 0;
    /// Source frames per second; the output rate for image lists, whose images
    /// each last one output frame (times frameRepeat).
    double frameRate = 0.0;
    /// First job sample pair of the input's audio segment.
    int64_t firstSample = 0;
    /// Sample pairs of the segment: the time of its frames at the plan's sampleRate.
    int64_t sampleCount = 0;
};

/// All segments of one job, in timeline order.
struct JobPlan {
    std::vector<JobSegment> segments;
    /// Frames per second of the output.
    double outputFrameRate = 0.0;
    /// Frames of the whole job.
    int64_t totalFrames = 0;
    /// Sample pairs of the whole job.
    int64_t totalSamples = 0;
    /// Timeline frames the job covers (the sum of its segments' timelineFrames).
    int64_t timelineFrames = 0;
    /// Shape the output is shown with (kDisplayAspect4x3 or kDisplayAspect16x9): the fit
    /// of every picture keeps its shape in it.
    int displayAspect = kDisplayAspect4x3;
    /// Rate of the job's sound: kJobSampleRate, or 48000 for a DVD whose module takes it.
    int sampleRate = kJobSampleRate;
};

/// The refusal of a job the module's 32-bit frame and sample numbers cannot hold.
inline constexpr const char* kJobTooLongFormat = "The output would last %s; a job can hold at most %s.";

/// Empty when the job of plan fits the job record: its last frame and, with audio, its last
/// sample pair number fit 32 bits, and so do its timeline positions. Otherwise the one-line
/// message that refuses it, giving the output's length and the longest a job can be.
std::string JobTooLongMessage(const JobPlan& plan, bool audio);
/// The job frames, past the first, where an input of the plan starts: a disc's chapters.
std::vector<int64_t> InputStartFrames(const JobPlan& plan);

/// Output frames an input contributes: trunc(frames * outputRate / inputRate), the product and
/// quotient taken in extended precision; frames unchanged when inputRate is not positive.
int64_t JobFramesFor(uint64_t timelineFrames, double inputRate, double outputRate);
/// Sample pairs at sampleRate that make up the first frame frames of the output.
int64_t SamplesBeforeFrame(int64_t frame, double outputRate, int sampleRate = kJobSampleRate);

/// The plan over the table's inputs: all of them in order (joined), or only input
/// `single` (batch, single >= 0), with its sound counted at sampleRate.
JobPlan BuildJobPlan(double outputFrameRate, int single, int sampleRate = kJobSampleRate);

/// Index of the segment that holds jobFrame (the last one for frames past the end);
/// hint is where the search starts and is updated, as frames come in order.
std::size_t SegmentOfFrame(const JobPlan& plan, int64_t jobFrame, std::size_t& hint);
/// The timeline frame that job frame shows, relative to the segment's timelineStart:
/// the source-time position of the output frame, clamped to the segment.
int32_t SegmentTimelineOffset(const JobSegment& segment, int64_t jobFrame, double outputFrameRate);
