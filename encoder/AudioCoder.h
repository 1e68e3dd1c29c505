// Codes the job's audio on a thread of its own, so that the calling thread can
// go on asking the program for blocks, and then for frames, meanwhile.
#pragma once

#include "encoder/AudioTrack.h"
#include "encoder/SampleQueue.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace rendrel {

class AudioCoder {
public:
    explicit AudioCoder(AudioTrack& track);
    /// Stops the thread if it still runs.
    ~AudioCoder();
    AudioCoder(const AudioCoder&) = delete;
    AudioCoder& operator=(const AudioCoder&) = delete;

    /// Starts the coding thread; false if the system has no thread to give.
    bool Start();
    /// Hands over a copy of count 16-bit stereo pairs. False once coding failed.
    bool Add(const int16_t* pairs, int64_t count);
    /// No more blocks: the thread codes silencePairs pairs of silence after
    /// them and finishes the track.
    void Close(int64_t silencePairs);
    /// Waits for the thread; true when the whole track was coded. The track's
    /// Error() says why not.
    bool Wait();
    /// Stops coding as soon as possible and waits for the thread.
    void Stop();
    /// True once coding failed (not when it was stopped).
    bool Failed() const { return failed_.load(); }

private:
    void Run();

    AudioTrack& track_;                 ///< Where the coded packets go; its coding side belongs to the thread.
    SampleQueue queue_;                 ///< Copied blocks on their way to the thread.
    std::thread thread_;                ///< Resamples, codes and spools.
    std::atomic<int64_t> silence_{0};   ///< Pairs of silence to code after the last block.
    std::atomic<bool> stopping_{false}; ///< Stop() was called.
    std::atomic<bool> failed_{false};   ///< The track refused something.
    bool finished_ = false;             ///< The whole track was coded; read only after the thread ended.
};

} // namespace rendrel
