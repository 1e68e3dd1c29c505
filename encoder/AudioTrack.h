// The job's audio as compressed packets in an unnamed temporary file. One
// thread codes it while another may already read back the packets coded so far.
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
    /// Where one coded packet sits in the spool.
    struct SpooledPacket {
        int64_t pts;       ///< Presentation time in the codec's time base.
        int64_t duration;  ///< Duration in the codec's time base.
        int64_t offset;    ///< First byte in the spool.
        int size;          ///< Bytes in the spool.
    };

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

    std::mutex indexMutex_;             ///< Guards index_ and codingEnded_.
    std::condition_variable indexGrew_; ///< Signalled when a packet is spooled and when coding ends.
    std::vector<SpooledPacket> index_;  ///< Every packet in the spool, in order.
    bool codingEnded_ = false;          ///< No packet will be added to index_.
    size_t next_ = 0;                   ///< Next packet to read back; reading side only.
    std::string readError_;             ///< Last reading failure.
};

} // namespace rendrel
