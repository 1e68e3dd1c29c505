// One request to stop a conversion, asked wherever it may wait: the job hand-over
// to the encoder module, the media reads, the authoring tools. Setting it is safe
// from a signal handler.
#pragma once

#include <atomic>

class CancelToken {
public:
    /// Asks the work under way to stop.
    void Request() { requested_.store(true, std::memory_order_relaxed); }
    /// True once Request was called, until Reset.
    bool Requested() const { return requested_.load(std::memory_order_relaxed); }
    /// Forgets an earlier request, for the next conversion.
    void Reset() { requested_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the token");
};
