// Runs one encode job from the first callback to the last renamed file.
#pragma once

#include "convert/EncodeJob.h"
#include "encoder/Progress.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace rendrel {

/// Rates a job is coded at, in kbit/s, as EncoderRates announced them; 0 = the type's own.
struct JobRates {
    int videoKbps = 0;
    int audioKbps = 0;
};

/// Runs job and returns kEncoderCompleted or one of the other StartEncoder
/// results. chapters are the frames where a disc chapter starts (see
/// EncoderChaptersFn). endRequested stops the job like Cancel. Why a job failed
/// goes to progress, except when a callback returned a failure code: the
/// program has then told the user why itself. filesWritten is set to the files
/// a completed job put in place (see EncoderFilesWrittenFn), 0 otherwise. rates replace
/// the type's own; job's fields past its first 88 bytes are never read here.
int RunEncodeJob(const EncodeJob& job, const JobRates& rates, const std::vector<int64_t>& chapters,
                 ProgressSink& progress,
                 const std::atomic<bool>& endRequested, int& filesWritten);

} // namespace rendrel
