#include "platform/MediaFailure.h"

extern "C" {
#include <libavutil/error.h>
}

#include <mutex>

namespace {

std::mutex failureMutex;
std::string lastFailure;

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

void ClearMediaFailure()
{
    std::lock_guard lock(failureMutex);
    lastFailure.clear();
}
