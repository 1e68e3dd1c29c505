/*
 * Turns a step and an FFmpeg code into a failure value, and keeps the last one for the whole
 * process under one mutex, while each FailureSlot guards its own.
 */
#include "platform/MediaFailure.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

std::mutex failureMutex;
MediaFailure lastFailure;
// Stays when a later failure overwrites lastFailure, until ClearMediaFailure or another missing
// decoder.
std::string missingDecoder;

} // namespace

std::string MediaFailure::Cause() const
{
    // With nothing recorded both parts are empty, so LastMediaFailure returns an empty string
    // through here.
    if (text.empty())
        return step;
    if (step.empty())
        return text;
    return step + ": " + text;
}

MediaFailure MakeMediaFailure(const char* step, int avError)
{
    MediaFailure failure;
    failure.step = step ? step : "";
    failure.code = avError;
    if (avError != 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(avError, reason, sizeof reason);
        failure.text = reason;
    }
    return failure;
}

void FailureSlot::Set(MediaFailure value)
{
    std::lock_guard lock(mutex);
    failure = std::move(value);
}

MediaFailure FailureSlot::Get() const
{
    std::lock_guard lock(mutex);
    return failure;
}

void FailureSlot::Clear()
{
    // Set takes the lock; holding it here too would lock the mutex twice.
    Set(MediaFailure{});
}

MediaFailure RecordMediaFailure(const char* step, int avError)
{
    MediaFailure failure = MakeMediaFailure(step, avError);
    std::lock_guard lock(failureMutex);
    lastFailure = failure;
    return failure;
}

std::string LastMediaFailure()
{
    return LastMediaFailureValue().Cause();
}

MediaFailure LastMediaFailureValue()
{
    std::lock_guard lock(failureMutex);
    return lastFailure;
}

void RecordMissingDecoder(const char* codec)
{
    // Runs before the lock below, because RecordMediaFailure takes the same non-recursive mutex
    // and would deadlock under it.
    RecordMediaFailure((std::string("finding a decoder for ") + codec).c_str(), AVERROR_DECODER_NOT_FOUND);
    std::lock_guard lock(failureMutex);
    missingDecoder = codec;
}

std::string LastMissingDecoder()
{
    std::lock_guard lock(failureMutex);
    return missingDecoder;
}

void ClearMediaFailure()
{
    std::lock_guard lock(failureMutex);
    lastFailure = MediaFailure{};
    missingDecoder.clear();
}
