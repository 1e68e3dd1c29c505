#include "media/MenuSound.h"

#include "platform/AudioStreams.h"
#include "platform/MediaFailure.h"

#include <algorithm>
#include <cmath>

namespace {

/// Pairs asked of the decoder at a time.
constexpr int kReadPairs = 4096;

/// failure set to what went wrong, with FFmpeg's cause when it gave one; returns false.
bool Fail(std::string& failure, const std::string& what, const std::string& cause)
{
    failure = what + (cause.empty() ? "" : ": " + cause);
    return false;
}

} // namespace

namespace {

/// path's audio streams; none, with why, when it has none a decoder opens for.
std::vector<AudioStreamInfo> SoundStreams(const std::string& path, std::string& failure)
{
    ClearMediaFailure();
    std::vector<AudioStreamInfo> streams = ListAudioStreams(path.c_str());
    if (streams.empty()) {
        // A file that cannot be opened says why; one that opens holds no sound.
        failure = LastMediaFailure();
        if (failure.empty())
            failure = "it holds no sound that can be decoded";
    }
    return streams;
}

} // namespace

bool MenuSoundReadable(const std::string& path, std::string& failure)
{
    return !SoundStreams(path, failure).empty();
}

bool ReadMenuSound(const std::string& path, int rate, double maxSeconds, std::vector<int16_t>& pairs,
                   std::string& failure)
{
    pairs.clear();
    const std::vector<AudioStreamInfo> streams = SoundStreams(path, failure);
    if (streams.empty())
        return false;
    AudioStreamReader reader;
    if (!reader.Open(path.c_str(), streams.front().index, rate))
        return Fail(failure, "its sound cannot be opened", LastMediaFailure());
    const int64_t most = static_cast<int64_t>(std::floor(maxSeconds * rate));
    int64_t read = 0;
    while (read < most) {
        const int ask = static_cast<int>(std::min<int64_t>(kReadPairs, most - read));
        pairs.resize(static_cast<std::size_t>(read + ask) * 2);
        const int got = reader.Fill(pairs.data() + read * 2, ask);
        read += got;
        if (got < ask)
            break;
    }
    pairs.resize(static_cast<std::size_t>(read) * 2);
    const MediaFailure stopped = reader.LastFailure();
    if (read == 0)
        return Fail(failure, "no sound of it can be decoded", stopped.Empty() ? LastMediaFailure() : stopped.Cause());
    return true;
}
