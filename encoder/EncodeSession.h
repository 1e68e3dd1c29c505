// Runs one encode job from the first callback to the last renamed file.
#pragma once

#include "convert/EncodeJob.h"
#include "encoder/Progress.h"

#include <atomic>

namespace rendrel {

/// Runs job and returns kEncoderCompleted or one of the other StartEncoder
/// results. endRequested stops the job like Cancel.
int RunEncodeJob(const EncodeJob& job, ProgressSink& progress, const std::atomic<bool>& endRequested);

} // namespace rendrel
