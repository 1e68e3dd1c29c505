#include "platform/MediaFailure.h"

extern "C" {
#include <libavutil/error.h>
}

#include <mutex>

namespace {

std::mutex failureMutex;
std::string lastFailure;
std::string missingDecoder;

} // namespace

void RecordMediaFailure(const char* step, int avError)
{
    std::string text = step ? step : "";
    if (avError != 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(avError, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    std::lock_guard lock(failureMutex);
    lastFailure = std::move(text);
}

std::string LastMediaFailure()
{
    std::lock_guard lock(failureMutex);
    return lastFailure;
}

void RecordMissingDecoder(const char* codec)
{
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
    lastFailure.clear();
    missingDecoder.clear();
}
