// Runs one encode job from the first callback to the last renamed file.
#pragma once

#include "convert/EncodeJob.h"
#include "encoder/Progress.h"
#include "encoder/SubpictureStream.h"

#include <atomic>
#include <cstdint>
#include <string>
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
///
/// pass 0 codes the job in one pass. Pass 1 of two codes only its pictures, writes nothing
/// and leaves the video coder's statistics in passStats (cleared unless it completes);
/// pass 2 codes the job from them, which must be those of the same pictures. subpictures, for a
/// DVD job written in this pass, become its subpicture streams.
int RunEncodeJob(const EncodeJob& job, const JobRates& rates, const std::vector<int64_t>& chapters,
                 ProgressSink& progress,
                 const std::atomic<bool>& endRequested, int& filesWritten, int pass = 0,
                 std::string* passStats = nullptr, const SubpictureRequest* subpictures = nullptr);

/// The video statistics of a completed pass 1, and the job they are of.
struct PassStatistics {
    std::string stats;          ///< libavcodec's lines, one per picture.
    int64_t frameCount = 0;     ///< Pictures of the job.
};

} // namespace rendrel
