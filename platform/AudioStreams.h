// Every audio stream of a media file, not only its primary one: what each is
// (its language tag, whether the file marks it as the default), and reading
// any one of them as 16-bit stereo PCM at a chosen rate, placed by its
// timestamps from the file's common origin as the primary stream is, so that
// each keeps in step with the picture.
#pragma once

#include "platform/MediaFailure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioTiming;

/// One audio stream of a file.
struct AudioStreamInfo {
    /// Index of the stream in the file.
    int index = -1;
    /// The stream's "language" tag as the file has it ("ger", "en"); empty when it has none.
    std::string language;
    /// The stream the file's sound is read from when only one is read (the primary one).
    bool primary = false;
    /// The file marks it as a default stream.
    bool isDefault = false;
    /// Its rate and channel count as the file states them.
    int sampleRate = 0;
    int channels = 0;
    /// Its length in seconds as the file states it (the stream's, else the file's); 0 when the
    /// file does not say.
    double seconds = 0.0;
};

/// The audio streams of path that a decoder opens for, in the file's order, the primary one
/// first. Empty when the file cannot be read or has none.
std::vector<AudioStreamInfo> ListAudioStreams(const char* path);

/// One audio stream of a file read forward from the origin as 16-bit stereo pairs at a chosen
/// rate: resampled once when the stream has another rate, else only converted.
class AudioStreamReader {
public:
    AudioStreamReader();
    ~AudioStreamReader();
    AudioStreamReader(const AudioStreamReader&) = delete;
    AudioStreamReader& operator=(const AudioStreamReader&) = delete;

    /// Takes path's stream streamIndex (see ListAudioStreams), to deliver at rate. The file is
    /// opened at the first read. False when the file's layout cannot be found or the stream is
    /// not an audio stream of it.
    bool Open(const char* path, int streamIndex, int rate);
    /// Fills up to pairs pairs of buffer; returns the pairs written, fewer only at the end.
    int Fill(int16_t* buffer, int pairs);
    /// Why the stream stopped, when it did; empty otherwise.
    MediaFailure LastFailure() const;

private:
    /// Decodes the stream and places it by time; FFmpeg's types stay in the platform layer.
    std::unique_ptr<AudioTiming> timing;
};
