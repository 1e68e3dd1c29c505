/*
 * Passes stereo samples from one producer thread to one consumer thread through a ring of reused
 * chunks, placed by running counts that keep released_ <= taken_ <= handed_. Add copies without
 * holding the lock, because the consumer cannot reach a chunk until HandOver has counted it. Add
 * and Close must therefore stay on the producer's thread, and Next on the consumer's.
 */
#include "encoder/SampleQueue.h"

#include <algorithm>

namespace rendrel {

SampleQueue::SampleQueue(size_t chunkCount, size_t chunkPairs)
    : chunks_(std::max<size_t>(chunkCount, 1)), chunkPairs_(std::max<size_t>(chunkPairs, 1))
{
    for (std::vector<int16_t>& chunk : chunks_)
        chunk.reserve(chunkPairs_ * 2);
}

bool SampleQueue::Add(const int16_t* pairs, int64_t count)
{
    while (count > 0) {
        if (filling_ == nullptr) {
            std::unique_lock lock(mutex_);
            // The chunk still being read counts as occupied: with 4 chunks, handed_ 5 and
            // released_ 2 leave 3 in use, and chunk 5 % 4 = 1 is free.
            changed_.wait(lock, [this] { return aborted_ || handed_ - released_ < chunks_.size(); });
            if (aborted_)
                return false;
            filling_ = &chunks_[handed_ % chunks_.size()];
            filling_->clear();
        }
        const size_t room = chunkPairs_ - filling_->size() / 2;
        const size_t slice = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(room)));
        filling_->insert(filling_->end(), pairs, pairs + slice * 2);
        pairs += slice * 2;
        count -= static_cast<int64_t>(slice);
        if (slice == room)
            HandOver();
    }
    std::lock_guard lock(mutex_);
    return !aborted_;
}

void SampleQueue::HandOver()
{
    std::lock_guard lock(mutex_);
    filling_ = nullptr;
    ++handed_;
    changed_.notify_all();
}

void SampleQueue::Close()
{
    if (filling_ != nullptr && !filling_->empty())
        HandOver();
    std::lock_guard lock(mutex_);
    filling_ = nullptr;
    closed_ = true;
    changed_.notify_all();
}

void SampleQueue::Abort()
{
    std::lock_guard lock(mutex_);
    aborted_ = true;
    changed_.notify_all();
}

const std::vector<int16_t>* SampleQueue::Next()
{
    std::unique_lock lock(mutex_);
    // Given back before the wait: with a pool of one chunk, both sides would otherwise wait for
    // each other.
    if (released_ < taken_) {
        released_ = taken_;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return aborted_ || closed_ || taken_ < handed_; });
    if (aborted_ || taken_ == handed_)
        return nullptr;
    return &chunks_[taken_++ % chunks_.size()];
}

} // namespace rendrel
