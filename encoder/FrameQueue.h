// Hands converted pictures from the thread that asks the program for them to
// the thread that codes and multiplexes them.
#pragma once

#include "platform/AvOwners.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace rendrel {

class FrameQueue {
public:
    explicit FrameQueue(size_t capacity) : capacity_(capacity) {}

    /// Queues frame, waiting while the queue is full. False (and the frame
    /// dropped) once the consumer gave up.
    bool Push(FramePtr frame);
    /// No more frames will come.
    void Close();
    /// The consumer gives up: waiting producers return, queued frames are dropped.
    void Abort();
    /// Next frame, or null when the queue was closed and is empty, or aborted.
    FramePtr Pop();
    /// True once Abort ran.
    bool Aborted();

private:
    std::mutex mutex_;                 ///< Guards everything below.
    std::condition_variable changed_;  ///< Signalled on every push, pop, close and abort.
    std::deque<FramePtr> frames_;      ///< Converted pictures waiting for the encoder.
    size_t capacity_;                  ///< Most pictures held; bounds memory.
    bool closed_ = false;              ///< The producer is done.
    bool aborted_ = false;             ///< The consumer is done.
};

} // namespace rendrel
