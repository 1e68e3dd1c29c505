#include "platform/MediaCancel.h"

#include <atomic>

namespace {

std::atomic<bool (*)()> cancelQuery{nullptr};

} // namespace

void SetMediaCancelQuery(bool (*query)())
{
    cancelQuery.store(query);
}

bool MediaCancelRequested()
{
    bool (*query)() = cancelQuery.load();
    return query != nullptr && query();
}
