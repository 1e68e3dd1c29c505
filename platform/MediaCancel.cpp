/*
 * Shares one unowned token pointer through an atomic; the token must outlive every query that
 * loaded it.
 */
#include "platform/MediaCancel.h"

#include <atomic>

namespace {

std::atomic<const CancelToken*> cancelToken{nullptr};

} // namespace

void SetMediaCancelToken(const CancelToken* token)
{
    cancelToken.store(token);
}

bool MediaCancelRequested()
{
    const CancelToken* token = cancelToken.load();
    return token != nullptr && token->Requested();
}
