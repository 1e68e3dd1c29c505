// Hands copies of the program's audio blocks from the thread that asks for them
// to the thread that codes them, in chunks of a fixed pool: the program reuses
// its buffer for the next block, and no block costs an allocation.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace rendrel {

class SampleQueue {
public:
    /// chunkCount chunks of chunkPairs stereo pairs each, allocated once.
    SampleQueue(size_t chunkCount, size_t chunkPairs);

    /// Copies count pairs, handing over every chunk that fills; waits while all
    /// chunks are handed over. False once the queue was aborted.
    bool Add(const int16_t* pairs, int64_t count);
    /// Hands over the part-filled chunk: no more samples will come.
    void Close();
    /// Either side gives up: waiting sides return, nothing more is handed over.
    void Abort();

    /// Gives back the chunk returned last and returns the next one (interleaved
    /// pairs), or null when the queue was closed and is drained, or aborted.
    const std::vector<int16_t>* Next();

private:
    /// Hands the chunk being filled to the consumer.
    void HandOver();

    std::mutex mutex_;                          ///< Guards the members below it.
    std::condition_variable changed_;           ///< Signalled on every hand-over, give-back, close and abort.
    std::vector<std::vector<int16_t>> chunks_;  ///< The pool; chunk n of the stream is chunks_[n % size].
    size_t handed_ = 0;                         ///< Chunks handed to the consumer so far.
    size_t taken_ = 0;                          ///< Chunks the consumer took so far.
    size_t released_ = 0;                       ///< Chunks the consumer gave back so far.
    bool closed_ = false;                       ///< The producer is done.
    bool aborted_ = false;                      ///< One side gave up.

    // Producer side only.
    const size_t chunkPairs_;                   ///< Pairs one chunk holds.
    std::vector<int16_t>* filling_ = nullptr;   ///< Chunk being filled, or null between chunks.
};

} // namespace rendrel
