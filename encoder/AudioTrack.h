// The job's audio as compressed packets in an unnamed temporary file, each
// after a record of its own that says its time and size, so that nothing held
// in memory grows with the job's length. One thread codes it while another may
// already read back the packets coded so far.
#pragma once

#include "encoder/OutputFormat.h"
#include "platform/AvOwners.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rendrel {

/// Sample rate of the audio the program delivers, unless the job says otherwise.
inline constexpr int kInputSampleRate = 44100;

class AudioTrack {
public:
    AudioTrack() = default;
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    /// Opens the format's audio encoder, the resampler and the spool file, for pairs that
    /// come at inputRate (at the format's own rate they are only converted, not resampled).
    bool Open(const OutputFormat& format, int inputRate = kInputSampleRate);

    // Coding side: one thread at a time. Error() may be read once it has stopped.

    /// Codes count 16-bit stereo pairs at the input rate.
    bool AddSamples(const int16_t* pairs, int64_t count);
    /// Codes count pairs of silence.
    bool AddSilence(int64_t count);
    /// Codes what the encoder still holds; the last frame is padded with silence.
    bool Finish();
    /// No more packets will come, whether coding finished or stopped; wakes the reader.
    void EndCoding();
    /// Why the last coding operation failed.
    const std::string& Error() const { return error_; }

    // Reading side: one thread, possibly while the coding side still runs.

    /// True while packets are left to read; waits while the next one is still being coded.
    bool HasNext();
    /// Presentation time of the next packet, in TimeBase() units; only after HasNext() said true.
    /// 0 when its record cannot be read back, so that the ReadNext that follows says why.
    int64_t NextPts();
    /// Reads the next packet into packet; only after HasNext() said true.
    bool ReadNext(AVPacket* packet);
    /// Why ReadNext failed.
    const std::string& ReadError() const { return readError_; }

    // Fixed once Open succeeded; safe from any thread.

    AVRational TimeBase() const { return timeBase_; }
    /// The coded stream's description, for the multiplexer.
    const AVCodecParameters* Parameters() const { return parameters_.get(); }

private:
    /// What the spool holds ahead of each coded packet's bytes.
    struct PacketRecord {
        int64_t pts;       ///< Presentation time in the codec's time base.
        int64_t duration;  ///< Duration in the codec's time base.
        int64_t size;      ///< Bytes of the packet that follow the record.
    };

    /// Reads the record of the next packet into nextRecord_ unless it is there; reading side only.
    bool ReadNextRecord();
    bool CodeFullFrames(bool flushAll);
    bool SendFrame(AVFrame* frame);
    bool Fail(const std::string& text, int code = 0);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    CodecContextPtr codec_;             ///< MP2 or AC-3 encoder; coding side only.
    SwrContextPtr resampler_;           ///< Interleaved 16-bit pairs to the encoder's rate and layout.
    AudioFifoPtr pending_;              ///< Converted samples not yet a whole codec frame.
    FramePtr frame_;                    ///< One codec frame of samples.
    PacketPtr packet_;                  ///< Receives coded packets.
    CodecParametersPtr parameters_;     ///< Copy of the encoder's stream description.
    AVRational timeBase_{};             ///< The encoder's time base.
    std::unique_ptr<std::FILE, FileCloser> spool_;  ///< The file of coded packets, back to back.
    int spoolFd_ = -1;                  ///< spool_'s descriptor; written and read by offset, never through spool_.
    int64_t spoolBytes_ = 0;            ///< Bytes written to the spool; coding side only.
    int64_t samplesCoded_ = 0;          ///< Samples handed to the encoder, in its rate.
    std::vector<uint8_t*> convertBuffer_;  ///< Planes for the resampler's output, all in convertMemory_.
    AvMemoryPtr<uint8_t> convertMemory_;   ///< The one block av_samples_alloc made for the planes.
    int convertCapacity_ = 0;           ///< Samples convertBuffer_ holds.
    std::string error_;                 ///< Last coding failure.

    std::mutex spoolMutex_;             ///< Guards packetsSpooled_ and codingEnded_.
    std::condition_variable spoolGrew_; ///< Signalled when a packet is spooled and when coding ends.
    int64_t packetsSpooled_ = 0;        ///< Packets whose record and bytes are all in the spool.
    bool codingEnded_ = false;          ///< No packet will be added to the spool.
    int64_t packetsRead_ = 0;           ///< Packets read back; reading side only.
    int64_t readOffset_ = 0;            ///< Spool offset of the next packet's record; reading side only.
    PacketRecord nextRecord_{};         ///< The next packet's record, once read; reading side only.
    bool nextRecordRead_ = false;       ///< nextRecord_ holds the record at readOffset_.
    std::string readError_;             ///< Last reading failure.
};

} // namespace rendrel
