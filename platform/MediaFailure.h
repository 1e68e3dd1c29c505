// What went wrong in the stream layer, as a value: the step that failed, FFmpeg's
// code and its text for it, and where in the file it happened. Each stream keeps
// its own last failure, so that a job can say why it stopped long after the
// open; the last failure of the calling code is also kept for quenbar-cli probe
// and for the open messages.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

/// A time in the file that is not known.
inline constexpr int64_t kUnknownFailureTime = INT64_MIN;

struct MediaFailure {
    /// What was being done ("decoding a picture"); may carry its own reason after a colon.
    std::string step;
    /// FFmpeg's error code, 0 when FFmpeg gave none.
    int code = 0;
    /// FFmpeg's text for code ("Invalid data found when processing input").
    std::string text;
    /// Time in the file from the origin, in 100-nanosecond units, or kUnknownFailureTime.
    int64_t time = kUnknownFailureTime;

    bool Empty() const { return step.empty() && text.empty(); }
    /// "step: text" (or the step alone), the cause as a message shows it.
    std::string Cause() const;
};

/// The failure of step with FFmpeg error code avError (0 when FFmpeg gave no code).
MediaFailure MakeMediaFailure(const char* step, int avError = 0);

/// A stream's last failure: written by the thread that decodes, read by the stream's owner.
class FailureSlot {
public:
    void Set(MediaFailure failure);
    MediaFailure Get() const;
    void Clear();

private:
    mutable std::mutex mutex;
    MediaFailure failure;
};

/// Records that step failed with FFmpeg error code avError, and returns the failure.
MediaFailure RecordMediaFailure(const char* step, int avError = 0);
/// "step: FFmpeg's text" of the last failure, or empty when none was recorded.
std::string LastMediaFailure();
/// The last failure recorded, whole.
MediaFailure LastMediaFailureValue();
/// Records that no decoder for codec (FFmpeg's short name, "hevc") is installed, so that
/// the open message can name it; also recorded as the last failure.
void RecordMissingDecoder(const char* codec);
/// The codec of the last missing decoder since the last ClearMediaFailure, or empty.
std::string LastMissingDecoder();
/// Forgets the last failure and the missing decoder.
void ClearMediaFailure();
