// The entry points the program looks up by name in rendrel.so.
#include "convert/EncodeJob.h"
#include "encoder/EncodeSession.h"
#include "encoder/OutputFormat.h"
#include "encoder/Progress.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#define RENDREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* frameWindow = nullptr;                ///< The program's frame window for the next job, or null.
bool jobRunning = false;                    ///< StartEncoder has not returned yet.
std::atomic<bool> endRequested{false};      ///< EndEncoder ran while a job was running.
rendrel::ProgressSink* jobProgress = nullptr;  ///< Progress display of the running job.
std::vector<int64_t> nextChapters;          ///< Chapter frames of the next job.
bool nextRatesAnnounced = false;            ///< EncoderRates ran: the next record holds the rates.
rendrel::JobRates nextRates;                ///< The rates EncoderRates announced.
int lastFilesWritten = 0;                   ///< Files the last job put in place; 0 unless it completed.
int nextPass = 0;                           ///< Pass of two the next job is (EncoderPass); 0 for one pass.
rendrel::SubpictureRequest nextSubpictures;  ///< Subpicture streams of the next job.
rendrel::PassStatistics firstPass;          ///< What the last completed pass 1 gathered, for the pass 2 after it.

} // namespace

/// 0 when every codec and multiplexer the three formats need is present.
RENDREL_EXPORT int EncoderInit(void)
{
    for (int type : {kOutputVcd, kOutputSvcd, kOutputDvd}) {
        const rendrel::OutputFormat* format = rendrel::FindOutputFormat(type);
        if (avcodec_find_encoder(format->videoCodec) == nullptr ||
            avcodec_find_encoder(format->audioCodec) == nullptr ||
            av_guess_format(format->muxerName, nullptr, nullptr) == nullptr)
            return 1;
    }
    return 0;
}

/// Remembers the window the next job's progress window belongs to.
RENDREL_EXPORT int EncoderOption(void* window)
{
    frameWindow = window;
    return 0;
}

RENDREL_EXPORT int StartEncoder(EncodeJob* job)
{
    // The program's callbacks dispatch window messages, so a second Convert
    // can reach here while a job runs; the coder state is not reentrant.
    if (jobRunning)
        return kEncoderBusy;
    if (job == nullptr)
        return kEncoderBadJob;
    jobRunning = true;
    endRequested = false;
    int result;
    {
        auto progress = frameWindow != nullptr ? rendrel::MakeProgressWindow(frameWindow)
                                               : rendrel::MakeTerminalProgress();
        jobProgress = progress.get();
        const std::vector<int64_t> chapters = std::move(nextChapters);
        nextChapters.clear();
        const rendrel::SubpictureRequest subpictures = std::exchange(nextSubpictures, {});
        // A record of a program that never announced the rates may end at its 88th byte.
        rendrel::JobRates rates;
        const bool announced = std::exchange(nextRatesAnnounced, false);
        if (announced)
            rates = {job->videoBitRate, job->audioBitRate};
        if (announced && (rates.videoKbps != nextRates.videoKbps || rates.audioKbps != nextRates.audioKbps)) {
            progress->ReportFailure("the job's rates are not those EncoderRates announced");
            lastFilesWritten = 0;
            result = kEncoderBadJob;
        } else if (const int pass = std::exchange(nextPass, 0); pass == 0) {
            result = rendrel::RunEncodeJob(*job, rates, chapters, *progress, endRequested, lastFilesWritten, 0,
                                           nullptr, &subpictures);
        } else {
            // Pass 2 reads the statistics of the pass 1 just before it, and of the same pictures.
            const int64_t frames = int64_t{job->lastFrameNumber} - job->firstFrameNumber + 1;
            if (pass == 2 && firstPass.frameCount != frames) {
                progress->ReportFailure(firstPass.stats.empty()
                                            ? "the second pass has no first pass before it"
                                            : "the second pass has " + std::to_string(frames)
                                                  + " pictures, its first pass "
                                                  + std::to_string(firstPass.frameCount));
                lastFilesWritten = 0;
                result = kEncoderBadJob;
                firstPass = {};
            } else {
                result = rendrel::RunEncodeJob(*job, rates, chapters, *progress, endRequested, lastFilesWritten,
                                               pass, &firstPass.stats, pass == 2 ? &subpictures : nullptr);
                firstPass.frameCount = pass == 1 && result == kEncoderCompleted ? frames : 0;
                if (firstPass.frameCount == 0)
                    firstPass.stats.clear();
            }
        }
        jobProgress = nullptr;
    }
    jobRunning = false;
    return result;
}

/// Remembers where the next job's chapters start.
RENDREL_EXPORT int EncoderChapters(const int32_t* frames, int count)
{
    if (count < 0 || (count > 0 && frames == nullptr))
        return 1;
    nextChapters.assign(frames, frames + count);
    return 0;
}

/// Remembers the subpicture streams of the next job.
RENDREL_EXPORT int EncoderSubpictures(const uint32_t* palette, const EncoderSubpictureStream* streams, int count)
{
    if (!rendrel::SubpictureStreamsError(streams, count).empty() || (count > 0 && palette == nullptr))
        return 1;
    nextSubpictures.streams.assign(streams, streams + count);
    if (palette != nullptr)
        std::copy(palette, palette + kSubpicturePaletteColours, nextSubpictures.palette.begin());
    return 0;
}

/// Remembers which pass of two the next job is: 1 gathers the video statistics and writes
/// nothing, 2 codes the job from them.
RENDREL_EXPORT int EncoderPass(int pass)
{
    if (pass != 1 && pass != 2)
        return 1;
    nextPass = pass;
    return 0;
}

/// Remembers that the next job's record holds its rates, and which.
RENDREL_EXPORT int EncoderRates(int videoKbps, int audioKbps)
{
    if (videoKbps < 0 || audioKbps < 0)
        return 1;
    nextRates = {videoKbps, audioKbps};
    nextRatesAnnounced = true;
    return 0;
}

/// How many files the last job put in place.
RENDREL_EXPORT int EncoderFilesWritten(void)
{
    return jobRunning ? 0 : lastFilesWritten;
}

/// Raises the running job's progress window.
RENDREL_EXPORT int EncoderShow(void)
{
    if (jobProgress != nullptr)
        jobProgress->Raise();
    return 0;
}

/// The program is closing: a job still running stops at its next frame.
RENDREL_EXPORT int EndEncoder(void)
{
    if (jobRunning)
        endRequested = true;
    frameWindow = nullptr;
    return 0;
}
