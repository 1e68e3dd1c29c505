// Runs one encode job from the first callback to the last renamed file.
#pragma once

#include "convert/EncodeJob.h"
#include "encoder/Progress.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace rendrel {

/// Runs job and returns kEncoderCompleted or one of the other StartEncoder
/// results. chapters are the frames where a disc chapter starts (see
/// EncoderChaptersFn). endRequested stops the job like Cancel. Why a job failed
/// goes to progress, except when a callback returned a failure code: the
/// program has then told the user why itself. filesWritten is set to the files
/// a completed job put in place (see EncoderFilesWrittenFn), 0 otherwise.
int RunEncodeJob(const EncodeJob& job, const std::vector<int64_t>& chapters, ProgressSink& progress,
                 const std::atomic<bool>& endRequested, int& filesWritten);

} // namespace rendrel
