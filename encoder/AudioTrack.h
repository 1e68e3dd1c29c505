// The job's audio, coded before the first video frame is asked for and kept as
// compressed packets in an unnamed temporary file until the multiplexer takes them.
#pragma once

#include "encoder/OutputFormat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <string>
#include <vector>

namespace rendrel {

/// Sample rate of the audio the program delivers.
inline constexpr int kInputSampleRate = 44100;

class AudioTrack {
public:
    AudioTrack() = default;
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    /// Opens the format's audio encoder, the resampler and the spool file.
    bool Open(const OutputFormat& format);
    /// Codes count 16-bit stereo pairs at 44100 Hz.
    bool AddSamples(const int16_t* pairs, int64_t count);
    /// Codes count pairs of silence.
    bool AddSilence(int64_t count);
    /// Codes what the encoder still holds; the last frame is padded with silence.
    bool Finish();

    /// Starts reading the spooled packets from the first.
    bool Rewind();
    /// True while packets are left to read.
    bool HasNext() const { return next_ < index_.size(); }
    /// Presentation time of the next packet, in TimeBase() units.
    int64_t NextPts() const { return index_[next_].pts; }
    /// Reads the next packet into packet.
    bool ReadNext(AVPacket* packet);

    AVRational TimeBase() const { return codec_->time_base; }
    const AVCodecContext* Codec() const { return codec_; }
    /// Why the last operation failed.
    const std::string& Error() const { return error_; }

private:
    /// Where one coded packet sits in the spool.
    struct SpooledPacket {
        int64_t pts;       ///< Presentation time in the codec's time base.
        int64_t duration;  ///< Duration in the codec's time base.
        int size;          ///< Bytes in the spool.
    };

    bool CodeFullFrames(bool flushAll);
    bool SendFrame(AVFrame* frame);
    bool Fail(const std::string& text, int code = 0);

    AVCodecContext* codec_ = nullptr;   ///< MP2 or AC-3 encoder.
    SwrContext* resampler_ = nullptr;   ///< 44100 Hz interleaved 16-bit to the encoder's rate and layout.
    AVAudioFifo* pending_ = nullptr;    ///< Converted samples not yet a whole codec frame.
    AVFrame* frame_ = nullptr;          ///< One codec frame of samples.
    AVPacket* packet_ = nullptr;        ///< Receives coded packets.
    std::FILE* spool_ = nullptr;        ///< Coded packets, back to back.
    std::vector<SpooledPacket> index_;  ///< Every packet in the spool, in order.
    size_t next_ = 0;                   ///< Next packet to read back.
    int64_t samplesCoded_ = 0;          ///< Samples handed to the encoder, in its rate.
    std::vector<uint8_t*> convertBuffer_;  ///< Planes for the resampler's output.
    int convertCapacity_ = 0;           ///< Samples convertBuffer_ holds.
    std::string error_;                 ///< Last failure.
};

} // namespace rendrel
