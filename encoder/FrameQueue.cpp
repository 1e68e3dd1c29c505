/*
 * A bounded blocking queue whose two sides sleep on one condition variable, each rechecking its
 * own condition on waking.
 */
#include "encoder/FrameQueue.h"

#include <utility>

namespace rendrel {

bool FrameQueue::Push(FramePtr frame)
{
    std::unique_lock lock(mutex_);
    // Close does not end this wait; only Pop making room or Abort does.
    changed_.wait(lock, [this] { return aborted_ || frames_.size() < capacity_; });
    if (aborted_)
        return false;
    frames_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

void FrameQueue::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void FrameQueue::Abort()
{
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // The queue stays empty from here on, since Push tests aborted_ before queuing.
    frames_.clear();
    changed_.notify_all();
}

bool FrameQueue::Aborted()
{
    std::lock_guard lock(mutex_);
    return aborted_;
}

FramePtr FrameQueue::Pop()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return aborted_ || closed_ || !frames_.empty(); });
    // Empty without an abort means closed and drained.
    if (aborted_ || frames_.empty())
        return nullptr;
    FramePtr frame = std::move(frames_.front());
    frames_.pop_front();
    changed_.notify_all();
    return frame;
}

} // namespace rendrel
