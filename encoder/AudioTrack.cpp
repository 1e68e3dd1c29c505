/*
 * Turns 16-bit stereo pairs into coded audio packets, spools them to a temporary file and hands
 * them back in order. Open must succeed first. On the coding side samples pass through the
 * resampler, then a FIFO that cuts them into codec frames, then the encoder, whose packets are
 * appended to the spool; Finish flushes those stages in the same order. On the reading side
 * HasNext waits for a packet, NextPts peeks at its time and ReadNext consumes it. The two sides
 * meet only in the spool file and in the packet count and end flag under spoolMutex_.
 */
#include "encoder/AudioTrack.h"

#include "encoder/AvError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace rendrel {

namespace {

// Silence is fed in slices of this many pairs so no large buffer is needed.
constexpr int kSilenceChunk = 4096;

/// Writes all size bytes at offset; false with errno set when the file refused them.
bool WriteAt(int fd, const uint8_t* data, size_t size, int64_t offset)
{
    // A write may take only part of the data, so the loop goes on from where it stopped. pwrite
    // leaves the descriptor's file position alone, which lets the other thread read through the
    // same descriptor meanwhile.
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

/// Reads all size bytes at offset; false when the file has fewer or cannot be read.
bool ReadAt(int fd, uint8_t* data, size_t size, int64_t offset)
{
    while (size > 0) {
        const ssize_t got = pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file, which counts as a failure here because the caller asked
        // for exactly size bytes.
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

} // namespace

bool AudioTrack::Fail(const std::string& text, int code)
{
    // The result is false on every call, so a caller can record the reason and leave in one return
    // statement.
    error_ = WithAvError(text, code);
    return false;
}

bool AudioTrack::Open(const OutputFormat& format, int inputRate)
{
    const AVCodec* encoder = avcodec_find_encoder(format.audioCodec);
    if (encoder == nullptr)
        return Fail(std::string("no ") + avcodec_get_name(format.audioCodec) + " audio encoder");
    codec_.reset(avcodec_alloc_context3(encoder));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (codec_ == nullptr || frame_ == nullptr || packet_ == nullptr)
        return Fail("out of memory");

    // The first sample format the encoder lists is its native one (planar float for AC-3).
    codec_->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    codec_->sample_rate = format.audioSampleRate;
    codec_->bit_rate = format.audioBitRate;
    codec_->time_base = AVRational{1, format.audioSampleRate};
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&codec_->ch_layout, &stereo);
    int result = avcodec_open2(codec_.get(), encoder, nullptr);
    if (result < 0)
        return Fail("cannot open the audio encoder", result);
    // The multiplexer reads the description while this encoder may still be
    // busy on another thread, so it gets a copy of its own.
    parameters_.reset(avcodec_parameters_alloc());
    if (parameters_ == nullptr)
        return Fail("out of memory");
    if ((result = avcodec_parameters_from_context(parameters_.get(), codec_.get())) < 0)
        return Fail("out of memory", result);
    // Copied for the same reason as the parameters: TimeBase() must not touch codec_ while the
    // coding thread uses it.
    timeBase_ = codec_->time_base;

    SwrContext* resampler = nullptr;
    result = swr_alloc_set_opts2(&resampler, &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate, &stereo,
                                 AV_SAMPLE_FMT_S16, inputRate, 0, nullptr);
    resampler_.reset(resampler);
    if (result < 0 || (result = swr_init(resampler_.get())) < 0)
        return Fail("cannot set up the audio resampler", result);
    // Room for two codec frames is only a start; av_audio_fifo_write enlarges the FIFO when more
    // arrives.
    pending_.reset(av_audio_fifo_alloc(codec_->sample_fmt, 2, codec_->frame_size * 2));
    if (pending_ == nullptr)
        return Fail("out of memory");

    // av_frame_get_buffer sizes the planes from the format, sample count and layout, so these have
    // to be set before it is called.
    frame_->format = codec_->sample_fmt;
    frame_->nb_samples = codec_->frame_size;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    frame_->sample_rate = codec_->sample_rate;
    if ((result = av_frame_get_buffer(frame_.get(), 0)) < 0)
        return Fail("out of memory", result);

    spool_.reset(std::tmpfile());
    if (spool_ == nullptr)
        return Fail(std::string("cannot create a temporary file for the audio: ") + std::strerror(errno));
    // The descriptor belongs to spool_ and is valid only while that stays open; the system removes
    // the file once it is closed.
    spoolFd_ = fileno(spool_.get());
    return true;
}

bool AudioTrack::AddSamples(const int16_t* pairs, int64_t count)
{
    while (count > 0) {
        // The slice keeps the count within the int that swresample takes and bounds the conversion
        // buffer: 100000 pairs go as 65536 and then 34464.
        const int slice = static_cast<int>(std::min<int64_t>(count, 1 << 16));
        // An upper bound that includes samples the resampler still holds. Output can outnumber
        // input: 65536 pairs at 44100 Hz become about 71332 at 48000 Hz.
        const int room = swr_get_out_samples(resampler_.get(), slice);
        if (room > convertCapacity_) {
            convertMemory_.reset();
            convertBuffer_.assign(2, nullptr);
            if (av_samples_alloc(convertBuffer_.data(), nullptr, 2, room, codec_->sample_fmt, 0) < 0)
                return Fail("out of memory");
            // av_samples_alloc puts the planes in one block that starts at the first pointer, so
            // owning that pointer frees them together.
            convertMemory_.reset(convertBuffer_[0]);
            convertCapacity_ = room;
        }
        const auto* in = reinterpret_cast<const uint8_t*>(pairs);
        const int converted = swr_convert(resampler_.get(), convertBuffer_.data(), convertCapacity_, &in, slice);
        if (converted < 0)
            return Fail("audio conversion failed", converted);
        if (av_audio_fifo_write(pending_.get(), reinterpret_cast<void**>(convertBuffer_.data()), converted) < converted)
            return Fail("out of memory");
        if (!CodeFullFrames(false))
            return false;
        // The pointer counts single 16-bit values, two to a pair.
        pairs += static_cast<ptrdiff_t>(slice) * 2;
        count -= slice;
    }
    return true;
}

bool AudioTrack::AddSilence(int64_t count)
{
    static const int16_t silence[kSilenceChunk * 2] = {};
    while (count > 0) {
        const int64_t slice = std::min<int64_t>(count, kSilenceChunk);
        // Silence takes the same path as sound, so it follows the last real samples through the
        // resampler without a gap in the timing. 44100 pairs make ten slices of 4096 and one of
        // 3140.
        if (!AddSamples(silence, slice))
            return false;
        count -= slice;
    }
    return true;
}

bool AudioTrack::CodeFullFrames(bool flushAll)
{
    // Without flushAll a remainder shorter than a frame waits for later samples. With it, 2000
    // samples at a frame size of 1536 give one full frame, then one of 464 samples and 1072 of
    // silence.
    while (av_audio_fifo_size(pending_.get()) >= codec_->frame_size ||
           (flushAll && av_audio_fifo_size(pending_.get()) > 0)) {
        // The encoder may still hold a reference to the buffers of the frame sent before; this
        // gives the frame new ones in that case, so that refilling it cannot change samples in
        // use.
        const int result = av_frame_make_writable(frame_.get());
        if (result < 0)
            return Fail("out of memory", result);
        const int got = av_audio_fifo_read(pending_.get(), reinterpret_cast<void**>(frame_->data), codec_->frame_size);
        if (got < codec_->frame_size)
            av_samples_set_silence(frame_->data, got, codec_->frame_size - got, 2, codec_->sample_fmt);
        // The time base is one over the sample rate, so the running sample count is itself the
        // presentation time.
        frame_->pts = samplesCoded_;
        samplesCoded_ += codec_->frame_size;
        if (!SendFrame(frame_.get()))
            return false;
    }
    return true;
}

bool AudioTrack::SendFrame(AVFrame* frame)
{
    int result = avcodec_send_frame(codec_.get(), frame);
    if (result < 0)
        return Fail("audio encoding failed", result);
    // One frame may yield no packet or several. EAGAIN then means the encoder wants more input,
    // and EOF that it is drained after the null frame.
    while ((result = avcodec_receive_packet(codec_.get(), packet_.get())) >= 0) {
        const PacketRecord record{packet_->pts, packet_->duration, packet_->size};
        const bool written =
            WriteAt(spoolFd_, reinterpret_cast<const uint8_t*>(&record), sizeof record, spoolBytes_)
            && WriteAt(spoolFd_, packet_->data, static_cast<size_t>(packet_->size),
                       spoolBytes_ + static_cast<int64_t>(sizeof record));
        av_packet_unref(packet_.get());
        if (!written)
            return Fail(std::string("cannot write the audio to a temporary file: ") + std::strerror(errno));
        // Advanced only after both writes succeeded. The record takes 24 bytes, so a 768-byte
        // packet at offset 0 puts the next record at 792. The size comes from the record because
        // packet_ is already emptied.
        spoolBytes_ += static_cast<int64_t>(sizeof record) + record.size;
        // The reader sees a packet only once all of it is in the file.
        std::lock_guard lock(spoolMutex_);
        ++packetsSpooled_;
        spoolGrew_.notify_all();
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return Fail("audio encoding failed", result);
    return true;
}

bool AudioTrack::Finish()
{
    // Drain what the resampler holds back for its filter.
    while (!convertBuffer_.empty()) {
        // Null input asks the resampler for its remaining samples, at most one buffer at a time,
        // hence the loop. An empty convertBuffer_ means nothing was ever converted, so there is
        // nothing to drain.
        const int converted = swr_convert(resampler_.get(), convertBuffer_.data(), convertCapacity_, nullptr, 0);
        if (converted < 0)
            return Fail("audio conversion failed", converted);
        if (converted == 0)
            break;
        if (av_audio_fifo_write(pending_.get(), reinterpret_cast<void**>(convertBuffer_.data()), converted) < converted)
            return Fail("out of memory");
    }
    // The padded last frame must go in before the null frame, since the encoder accepts no more
    // frames once draining has begun.
    return CodeFullFrames(true) && SendFrame(nullptr);
}

void AudioTrack::EndCoding()
{
    std::lock_guard lock(spoolMutex_);
    // Set under the mutex so that the change cannot fall between HasNext's test and its sleep,
    // which would lose the wake-up.
    codingEnded_ = true;
    spoolGrew_.notify_all();
}

bool AudioTrack::HasNext()
{
    std::unique_lock lock(spoolMutex_);
    spoolGrew_.wait(lock, [this] { return packetsRead_ < packetsSpooled_ || codingEnded_; });
    // Packets left when coding ended are still delivered: with five spooled and three read, this
    // is true twice more. False does not prove the track complete, as coding may have failed or
    // been stopped.
    return packetsRead_ < packetsSpooled_;
}

bool AudioTrack::ReadNextRecord()
{
    if (nextRecordRead_)
        return true;
    // The size is checked before use because av_new_packet takes an int and adds padding to it.
    // After a failure nextRecordRead_ stays false, so the next call tries the same offset again.
    if (!ReadAt(spoolFd_, reinterpret_cast<uint8_t*>(&nextRecord_), sizeof nextRecord_, readOffset_)
        || nextRecord_.size < 0 || nextRecord_.size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
        readError_ = "cannot read the audio back from its temporary file";
        return false;
    }
    nextRecordRead_ = true;
    return true;
}

int64_t AudioTrack::NextPts()
{
    // A record that cannot be read is taken as due at once, so that ReadNext says why.
    return ReadNextRecord() ? nextRecord_.pts : 0;
}

bool AudioTrack::ReadNext(AVPacket* packet)
{
    if (!ReadNextRecord())
        return false;
    const PacketRecord record = nextRecord_;
    // The position moves past the packet before its bytes are read, so a failure below does not
    // leave the reader on this record.
    nextRecordRead_ = false;
    ++packetsRead_;
    const int64_t dataOffset = readOffset_ + static_cast<int64_t>(sizeof record);
    readOffset_ = dataOffset + record.size;
    // av_new_packet overwrites the packet's fields without releasing them, so whatever it held
    // must be let go first.
    av_packet_unref(packet);
    const int result = av_new_packet(packet, static_cast<int>(record.size));
    if (result < 0) {
        readError_ = WithAvError("out of memory", result);
        return false;
    }
    if (!ReadAt(spoolFd_, packet->data, static_cast<size_t>(record.size), dataOffset)) {
        readError_ = "cannot read the audio back from its temporary file";
        return false;
    }
    // Audio packets are not reordered, so decoding and presentation times are equal. The spool
    // keeps no flags, so the key flag is set again here.
    packet->pts = packet->dts = record.pts;
    packet->duration = record.duration;
    packet->flags |= AV_PKT_FLAG_KEY;
    return true;
}

} // namespace rendrel
