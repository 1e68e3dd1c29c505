// The audio side of a job: each input's own audio in timeline order, read on a
// stream of its own (so the video supply can open, close and rebuild the
// inputs' streams as it likes), resampled to 44100 Hz, converted to 16-bit
// stereo and cut or padded with silence to exactly its segment of the job.
// Inputs without audio and image lists give silence for their segment.
#pragma once

#include "convert/JobPlan.h"
#include "platform/MediaStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// Bytes of the block one audio read fills.
inline constexpr int kAudioReadBlockSize = 16384;
/// Pairs kept free at the end of stereoBuffer, so that the copies of one upsampled
/// sample always fit after a block was handed over.
inline constexpr int kStereoReservePairs = 64;

/// Shown when the encoder asks for sound past the last sample of the job.
inline constexpr const char* kNoMoreSoundMessage = "The encoder asked for more sound than the job holds.";

/// One input's audio read forward from the start of its file.
class JobAudioSource {
public:
    JobAudioSource() = default;
    ~JobAudioSource();
    JobAudioSource(const JobAudioSource&) = delete;
    JobAudioSource& operator=(const JobAudioSource&) = delete;

    /// Opens path's audio in format; false when the file or its audio cannot be opened.
    bool Open(const char* path, const WaveFormat& format);
    void Close();
    bool IsOpen() const { return sample != nullptr; }
    /// Reads the next block into Block(); false when the read failed. bytes is 0 at the end.
    bool ReadBlock(int& bytes);
    const uint8_t* Block() const { return block; }
    /// Why the last open or read failed; empty when nothing failed.
    MediaFailure LastFailure() const;

private:
    std::unique_ptr<MediaStream> stream;
    /// Why the last open failed, kept after the stream is gone.
    MediaFailure openFailure;
    AudioData data;
    AudioSample* sample = nullptr;
    uint8_t block[kAudioReadBlockSize];
};

/// Where the audio of the running job stands.
struct AudioCursor {
    /// Segment whose audio is being delivered.
    std::size_t segment = 0;
    /// The segment's source has been set up.
    bool segmentStarted = false;
    /// Pairs of the segment handed to the module so far.
    int64_t segmentDelivered = 0;
    /// Pairs at the front of stereoBuffer that the last call handed over.
    int handedPairs = 0;
    /// Converted pairs after those, not handed over yet.
    int pendingPairs = 0;
    /// The input's audio, when it has any.
    JobAudioSource source;
    /// Layout and rate of the source.
    WaveFormat format;
    int frameBytes = 0;
    /// Bytes in the source block and the position of the next unused one.
    int blockBytes = 0;
    int blockPosition = 0;
    /// Source bytes still to pass over before the selection (or after a skip past a block's end).
    int64_t skipBytes = 0;
    /// Source bytes of the selection still to use.
    int64_t selectionBytes = 0;
    /// No more source audio: the rest of the segment is silence.
    bool sourceEnded = true;
    /// Resampling fraction carried from block to block.
    double accumulator = 0.0;
    /// Pairs handed over per call for this segment.
    int blockPairs = 0;
};

/// Sample pairs one call hands over for an input with audio: its block of
/// samplesPerFrame samples at 44100 Hz, trunc(samplesPerFrame * 44100 / rate).
int NominalBlockPairs(int32_t samplesPerFrame, uint32_t rate);

/// True when delivered pairs of segment segment of plan complete the job's sound: the
/// segment is whole and every one after it is empty.
bool SoundDelivered(const JobPlan& plan, std::size_t segment, int64_t delivered);
/// True when the cursor has handed over the whole of the job's sound.
bool AudioSupplyComplete(const JobPlan& plan, const AudioCursor& cursor);

/// Forgets the audio of the previous job and closes its source.
void ResetAudioCursor(AudioCursor& cursor);
/// Hands over the next block of plan's audio: 0 with count, bytes and buffer set, or
/// kAudioNoBlock when no block could be read or the job's audio is complete.
int SupplyAudioBlock(const JobPlan& plan, AudioCursor& cursor, int* sampleCount, int* byteCount, int16_t** buffer);
