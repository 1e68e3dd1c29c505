#include "encoder/AudioCoder.h"

#include <algorithm>
#include <system_error>

namespace rendrel {

namespace {

// A chunk is about 0.2 s of audio: few hand-overs, and the thread starts early.
constexpr size_t kChunkPairs = 8192;
// Enough for the fetching thread to run ahead while one chunk is coded.
constexpr size_t kChunkCount = 4;
// Silence is coded in slices so that Stop() need not wait for a long silent track.
constexpr int64_t kSilenceSlice = 44100;

} // namespace

AudioCoder::AudioCoder(AudioTrack& track) : track_(track), queue_(kChunkCount, kChunkPairs) {}

AudioCoder::~AudioCoder()
{
    Stop();
}

bool AudioCoder::Start()
{
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool AudioCoder::Add(const int16_t* pairs, int64_t count)
{
    return !failed_.load() && queue_.Add(pairs, count);
}

void AudioCoder::Close(int64_t silencePairs)
{
    silence_.store(silencePairs);
    queue_.Close();
}

bool AudioCoder::Wait()
{
    if (thread_.joinable())
        thread_.join();
    return finished_;
}

void AudioCoder::Stop()
{
    stopping_.store(true);
    queue_.Abort();
    Wait();
}

void AudioCoder::Run()
{
    bool ok = true;
    for (const std::vector<int16_t>* chunk; ok && (chunk = queue_.Next()) != nullptr;)
        ok = track_.AddSamples(chunk->data(), static_cast<int64_t>(chunk->size() / 2));
    for (int64_t left = silence_.load(); ok && left > 0 && !stopping_.load(); left -= kSilenceSlice)
        ok = track_.AddSilence(std::min(left, kSilenceSlice));
    if (ok && !stopping_.load())
        finished_ = ok = track_.Finish();
    if (!ok) {
        failed_.store(true);
        // The fetching thread may be waiting for a free chunk.
        queue_.Abort();
    }
    track_.EndCoding();
}

} // namespace rendrel
