#include "platform/MediaStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;
/// One frame shown by the sample while the worker fills the others ahead of it.
constexpr int kFrameSlots = 5;
/// Larger pictures are refused rather than risking an overflowing allocation.
constexpr uint32_t kMaxPictureSide = 16384;

/// Row pitch of every picture we hand out; aligned so that swscale can use its vector paths.
int32_t PicturePitch(uint32_t width)
{
    return static_cast<int32_t>((width * 4 + 63) & ~63u);
}

struct AvFree {
    void operator()(uint8_t* p) const { av_free(p); }
};
using PictureBuffer = std::unique_ptr<uint8_t, AvFree>;

PictureBuffer AllocatePicture(uint32_t width, uint32_t height)
{
    const size_t bytes = static_cast<size_t>(PicturePitch(width)) * height;
    auto* p = static_cast<uint8_t*>(av_mallocz(bytes));
    return PictureBuffer(p);
}

/// Frames per second as a time per frame, truncated; 0 when the rate is unknown.
int64_t TimePerFrameOf(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    return kUnitsPerSecond * rate.den / rate.num;
}

int64_t StreamTimePerFrame(const AVStream* stream)
{
    int64_t timePerFrame = TimePerFrameOf(stream->avg_frame_rate);
    return timePerFrame ? timePerFrame : TimePerFrameOf(stream->r_frame_rate);
}

/// Length of the file in 100-nanosecond units, or -1 when neither the file nor a stream says.
int64_t FileDuration(const AVFormatContext* format)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return av_rescale(format->duration, kUnitsPerSecond, AV_TIME_BASE);
    int64_t longest = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            continue;
        const int64_t units = av_rescale_q(stream->duration, stream->time_base, AVRational{1, static_cast<int>(kUnitsPerSecond)});
        if (units > longest)
            longest = units;
    }
    return longest;
}

/// The library's own warnings about damaged headers would mix with the program's messages.
void QuietLibraryWarnings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
}

AVFormatContext* OpenFormat(const char* path)
{
    QuietLibraryWarnings();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

int FindStream(AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

/// Reading only one stream lets the demuxer skip the others' packets.
void DiscardAllBut(AVFormatContext* format, int keep)
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

AVCodecContext* OpenDecoder(const AVStream* stream, bool threaded)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (!decoder)
        return nullptr;
    if (avcodec_parameters_to_context(decoder, stream->codecpar) < 0) {
        avcodec_free_context(&decoder);
        return nullptr;
    }
    decoder->pkt_timebase = stream->time_base;
    if (threaded) {
        decoder->thread_count = 0;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        return nullptr;
    }
    return decoder;
}

bool IsEightBit(int sampleFormat)
{
    return sampleFormat == AV_SAMPLE_FMT_U8 || sampleFormat == AV_SAMPLE_FMT_U8P;
}

/// Goes back to the first packet of the file and forgets what the decoder holds.
bool RewindFormat(AVFormatContext* format, AVCodecContext* decoder)
{
    if (avformat_seek_file(format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        return false;
    if (decoder)
        avcodec_flush_buffers(decoder);
    return true;
}

/// Pulls the next decoded frame from decoder, feeding it packets of one stream. False at the
/// end of the stream; a packet the decoder rejects as damaged is skipped.
bool DecodeNext(AVFormatContext* format, int streamIndex, AVCodecContext* decoder, AVPacket* packet,
                AVFrame* frame, bool& draining)
{
    for (;;) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN) || draining)
            return false;
        if (av_read_frame(format, packet) < 0) {
            draining = true;
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex)
            avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
    }
}

} // namespace

/// The state shared by a MediaStream and its samples: the demuxers, decoders, the frame
/// slots and the decode-ahead worker.
class MediaStreamCore {
public:
    ~MediaStreamCore()
    {
        StopWorker();
        av_packet_free(&videoPacket);
        av_frame_free(&videoFrame);
        sws_freeContext(scaler);
        for (AVFrame*& frame : slotFrames)
            av_frame_free(&frame);
        avcodec_free_context(&videoDecoder);
        avformat_close_input(&videoFormat);
        av_packet_free(&audioPacket);
        av_frame_free(&audioFrame);
        swr_free(&resampler);
        avcodec_free_context(&audioDecoder);
        avformat_close_input(&audioFormat);
    }

    MediaResult Open(const char* path, unsigned kinds);
    MediaResult Start();
    MediaResult Rewind();
    void StopWorker();

    // Video side, read by the worker.
    AVFormatContext* videoFormat = nullptr;
    int videoIndex = -1;
    AVCodecContext* videoDecoder = nullptr;
    SwsContext* scaler = nullptr;
    /// Source size and format the scaler was made for.
    int scaledWidth = 0;
    int scaledHeight = 0;
    int scaledFormat = -1;
    /// Frames wrapping the slots, so that the scaler writes straight into them.
    std::vector<AVFrame*> slotFrames;
    AVPacket* videoPacket = nullptr;
    AVFrame* videoFrame = nullptr;
    bool videoDraining = false;
    uint32_t width = 0;
    uint32_t height = 0;
    /// Time per frame the container or the decoder reports; 0 when unknown.
    int64_t timePerFrame = 0;
    /// Length of the file; -1 when unknown.
    int64_t duration = -1;
    /// Decoded pictures; each is in freeSlots, readySlots, held by the worker or shown.
    std::vector<PictureBuffer> slots;

    // Guarded by mutex.
    std::mutex mutex;
    /// Wakes the worker: a slot was freed or it must stop.
    std::condition_variable slotFreed;
    /// Wakes a waiting sample: a frame is ready or the stream has ended.
    std::condition_variable frameReady;
    std::deque<int> freeSlots;
    std::deque<int> readySlots;
    bool endOfStream = false;
    bool decodeFailed = false;
    bool stopRequested = false;
    std::thread worker;
    /// A video sample is bound.
    bool hasVideoSample = false;
    /// Nothing has been taken from the streams since they were opened or rewound.
    bool atStart = true;

    // Audio side, used on the caller's thread only.
    AVFormatContext* audioFormat = nullptr;
    int audioIndex = -1;
    AVCodecContext* audioDecoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* audioPacket = nullptr;
    AVFrame* audioFrame = nullptr;
    bool audioDraining = false;
    bool audioEnded = false;
    WaveFormat deliveredFormat;
    /// Converted PCM not yet handed out.
    std::vector<uint8_t> pendingAudio;
    size_t pendingOffset = 0;
    bool hasAudioSample = false;

    bool Convert(int slot);
    void WorkerLoop();
    MediaResult SetUpAudio();
    bool DecodeAudioChunk();
    uint32_t FillAudio(uint8_t* buffer, uint32_t bytes);
};

MediaResult MediaStreamCore::Open(const char* path, unsigned kinds)
{
    if (kinds & kPrimaryVideo) {
        videoFormat = OpenFormat(path);
        if (!videoFormat)
            return E_FAIL;
        videoIndex = FindStream(videoFormat, AVMEDIA_TYPE_VIDEO);
        if (videoIndex < 0)
            return E_FAIL;
        const AVStream* stream = videoFormat->streams[videoIndex];
        width = static_cast<uint32_t>(stream->codecpar->width);
        height = static_cast<uint32_t>(stream->codecpar->height);
        if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
            return E_FAIL;
        timePerFrame = StreamTimePerFrame(stream);
        duration = FileDuration(videoFormat);
        DiscardAllBut(videoFormat, videoIndex);
        videoDecoder = OpenDecoder(stream, true);
        videoPacket = av_packet_alloc();
        videoFrame = av_frame_alloc();
        if (!videoDecoder || !videoPacket || !videoFrame)
            return E_FAIL;
        for (int i = 0; i < kFrameSlots; ++i) {
            slots.push_back(AllocatePicture(width, height));
            AVFrame* frame = av_frame_alloc();
            if (frame)
                slotFrames.push_back(frame);
            if (!slots.back() || !frame)
                return E_FAIL;
            const size_t bytes = static_cast<size_t>(PicturePitch(width)) * height;
            // The slot stays ours: the buffer reference only lends it to the scaler.
            frame->buf[0] = av_buffer_create(slots.back().get(), bytes, [](void*, uint8_t*) {}, nullptr, 0);
            if (!frame->buf[0])
                return E_FAIL;
            frame->data[0] = slots.back().get();
            frame->linesize[0] = PicturePitch(width);
            frame->width = static_cast<int>(width);
            frame->height = static_cast<int>(height);
            frame->format = AV_PIX_FMT_BGR0;
            freeSlots.push_back(i);
        }
    }
    if (kinds & kPrimaryAudio) {
        audioFormat = OpenFormat(path);
        if (!audioFormat)
            return E_FAIL;
        if (duration < 0)
            duration = FileDuration(audioFormat);
        // A file without usable audio still opens; the audio format query reports it.
        audioIndex = FindStream(audioFormat, AVMEDIA_TYPE_AUDIO);
        if (audioIndex >= 0 && SetUpAudio() != S_OK)
            audioIndex = -1;
    }
    return S_OK;
}

MediaResult MediaStreamCore::SetUpAudio()
{
    const AVStream* stream = audioFormat->streams[audioIndex];
    DiscardAllBut(audioFormat, audioIndex);
    audioDecoder = OpenDecoder(stream, false);
    audioPacket = av_packet_alloc();
    audioFrame = av_frame_alloc();
    if (!audioDecoder || !audioPacket || !audioFrame || audioDecoder->sample_rate <= 0)
        return E_FAIL;
    if (audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&audioDecoder->ch_layout, audioDecoder->ch_layout.nb_channels);
    const int sourceChannels = audioDecoder->ch_layout.nb_channels;
    if (sourceChannels <= 0)
        return E_FAIL;

    const bool eightBit = IsEightBit(audioDecoder->sample_fmt);
    const int channels = sourceChannels == 1 ? 1 : 2;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    const AVSampleFormat outFormat = eightBit ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    if (swr_alloc_set_opts2(&resampler, &outLayout, outFormat, audioDecoder->sample_rate,
                            &audioDecoder->ch_layout, audioDecoder->sample_fmt, audioDecoder->sample_rate, 0, nullptr)
            < 0
        || swr_init(resampler) < 0)
        return E_FAIL;

    deliveredFormat.wFormatTag = kWaveFormatPcm;
    deliveredFormat.nChannels = static_cast<uint16_t>(channels);
    deliveredFormat.nSamplesPerSec = static_cast<uint32_t>(audioDecoder->sample_rate);
    deliveredFormat.wBitsPerSample = eightBit ? 8 : 16;
    deliveredFormat.nBlockAlign = static_cast<uint16_t>(channels * deliveredFormat.wBitsPerSample / 8);
    deliveredFormat.nAvgBytesPerSec = deliveredFormat.nSamplesPerSec * deliveredFormat.nBlockAlign;
    deliveredFormat.cbSize = 0;
    return S_OK;
}

MediaResult MediaStreamCore::Start()
{
    if (!videoDecoder)
        return S_OK;
    std::lock_guard lock(mutex);
    if (!worker.joinable() && !endOfStream && !decodeFailed) {
        stopRequested = false;
        worker = std::thread([this] { WorkerLoop(); });
    }
    return S_OK;
}

void MediaStreamCore::StopWorker()
{
    {
        std::lock_guard lock(mutex);
        stopRequested = true;
    }
    slotFreed.notify_all();
    if (worker.joinable())
        worker.join();
    stopRequested = false;
}

bool MediaStreamCore::Convert(int slot)
{
    const AVFrame* frame = videoFrame;
    if (!scaler || frame->width != scaledWidth || frame->height != scaledHeight || frame->format != scaledFormat) {
        sws_freeContext(scaler);
        scaler = sws_alloc_context();
        if (!scaler)
            return false;
        av_opt_set_int(scaler, "srcw", frame->width, 0);
        av_opt_set_int(scaler, "srch", frame->height, 0);
        av_opt_set_int(scaler, "src_format", frame->format, 0);
        av_opt_set_int(scaler, "dstw", width, 0);
        av_opt_set_int(scaler, "dsth", height, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_BGR0, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0);
        // Converting slices on several threads keeps the conversion off the decoder's critical path.
        av_opt_set_int(scaler, "threads", 0, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            sws_freeContext(scaler);
            scaler = nullptr;
            return false;
        }
        scaledWidth = frame->width;
        scaledHeight = frame->height;
        scaledFormat = frame->format;
    }
    AVFrame* target = slotFrames[slot];
    return sws_scale_frame(scaler, target, frame) >= 0;
}

void MediaStreamCore::WorkerLoop()
{
    for (;;) {
        int slot;
        {
            std::unique_lock lock(mutex);
            slotFreed.wait(lock, [this] { return stopRequested || !freeSlots.empty(); });
            if (stopRequested)
                return;
            slot = freeSlots.front();
            freeSlots.pop_front();
        }
        const bool decoded = DecodeNext(videoFormat, videoIndex, videoDecoder, videoPacket, videoFrame, videoDraining);
        const bool converted = decoded && Convert(slot);
        if (decoded)
            av_frame_unref(videoFrame);
        {
            std::lock_guard lock(mutex);
            if (converted) {
                readySlots.push_back(slot);
            } else {
                freeSlots.push_front(slot);
                if (decoded)
                    decodeFailed = true;
                else
                    endOfStream = true;
            }
        }
        frameReady.notify_all();
        if (!converted)
            return;
    }
}

MediaResult MediaStreamCore::Rewind()
{
    if (atStart)
        return S_OK;
    StopWorker();
    bool rewound = true;
    if (videoFormat) {
        rewound = RewindFormat(videoFormat, videoDecoder);
        videoDraining = false;
        std::lock_guard lock(mutex);
        while (!readySlots.empty()) {
            freeSlots.push_back(readySlots.front());
            readySlots.pop_front();
        }
        endOfStream = false;
        decodeFailed = false;
    }
    if (audioDecoder) {
        rewound = RewindFormat(audioFormat, audioDecoder) && rewound;
        audioDraining = false;
        audioEnded = false;
        pendingAudio.clear();
        pendingOffset = 0;
        swr_close(resampler);
        if (swr_init(resampler) < 0)
            rewound = false;
    }
    if (!rewound)
        return E_FAIL;
    atStart = true;
    return Start();
}

bool MediaStreamCore::DecodeAudioChunk()
{
    pendingAudio.clear();
    pendingOffset = 0;
    while (!audioEnded) {
        const bool decoded = DecodeNext(audioFormat, audioIndex, audioDecoder, audioPacket, audioFrame, audioDraining);
        // At the end, what the resampler still holds is flushed with an empty input.
        const uint8_t** input = decoded ? const_cast<const uint8_t**>(audioFrame->extended_data) : nullptr;
        const int inputCount = decoded ? audioFrame->nb_samples : 0;
        const int room = swr_get_out_samples(resampler, inputCount);
        if (room < 0) {
            audioEnded = true;
            break;
        }
        pendingAudio.resize(static_cast<size_t>(room) * deliveredFormat.nBlockAlign);
        uint8_t* output[1] = {pendingAudio.data()};
        const int produced = room > 0 ? swr_convert(resampler, output, room, input, inputCount) : 0;
        if (decoded)
            av_frame_unref(audioFrame);
        else
            audioEnded = true;
        pendingAudio.resize(produced > 0 ? static_cast<size_t>(produced) * deliveredFormat.nBlockAlign : 0);
        if (!pendingAudio.empty())
            return true;
    }
    return false;
}

uint32_t MediaStreamCore::FillAudio(uint8_t* buffer, uint32_t bytes)
{
    atStart = false;
    uint32_t written = 0;
    while (written < bytes) {
        if (pendingOffset >= pendingAudio.size() && !DecodeAudioChunk())
            break;
        const size_t take = std::min<size_t>(bytes - written, pendingAudio.size() - pendingOffset);
        std::memcpy(buffer + written, pendingAudio.data() + pendingOffset, take);
        pendingOffset += take;
        written += static_cast<uint32_t>(take);
    }
    return written;
}

// ---------------------------------------------------------------------------

VideoSurface::VideoSurface(uint32_t width, uint32_t height)
    : width(width), height(height), pitch(PicturePitch(width))
{
    const size_t bytes = static_cast<size_t>(pitch) * height;
    blank.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]());
    pixels = blank.get();
}

VideoSurface::~VideoSurface() = default;

MediaResult VideoSurface::Lock(SurfaceDesc* desc)
{
    if (!desc || !pixels || locked)
        return E_FAIL;
    locked = true;
    desc->dwWidth = width;
    desc->dwHeight = height;
    desc->lPitch = pitch;
    desc->lpSurface = pixels;
    return S_OK;
}

MediaResult VideoSurface::Unlock()
{
    if (!locked)
        return E_FAIL;
    locked = false;
    return S_OK;
}

MediaResult AudioData::SetBuffer(uint32_t bufferSize, uint8_t* bufferAddress)
{
    if (!bufferAddress || bufferSize == 0)
        return E_FAIL;
    buffer = bufferAddress;
    size = bufferSize;
    actualBytes = 0;
    return S_OK;
}

MediaResult AudioData::SetFormat(const WaveFormat& wanted)
{
    if (wanted.wFormatTag != kWaveFormatPcm || (wanted.nChannels != 1 && wanted.nChannels != 2)
        || (wanted.wBitsPerSample != 8 && wanted.wBitsPerSample != 16) || wanted.nSamplesPerSec == 0)
        return E_FAIL;
    format = wanted;
    return S_OK;
}

// ---------------------------------------------------------------------------

VideoSample::VideoSample(std::shared_ptr<MediaStreamCore> core, VideoSurface* surface)
    : core(std::move(core)), surface(surface)
{
}

VideoSample::~VideoSample()
{
    std::lock_guard lock(core->mutex);
    if (shownSlot >= 0) {
        core->freeSlots.push_back(shownSlot);
        core->slotFreed.notify_all();
    }
    surface->pixels = surface->blank.get();
    core->hasVideoSample = false;
}

namespace {

/// Shows a ready frame in the surface and gives the frame it replaces back to the worker.
void ShowNextReady(MediaStreamCore& core, VideoSurface& surface, int& shownSlot, uint8_t*& pixels)
{
    const int slot = core.readySlots.front();
    core.readySlots.pop_front();
    if (shownSlot >= 0)
        core.freeSlots.push_back(shownSlot);
    shownSlot = slot;
    pixels = core.slots[slot].get();
    core.atStart = false;
    core.slotFreed.notify_all();
}

} // namespace

MediaResult VideoSample::Update()
{
    std::lock_guard lock(core->mutex);
    if (pending)
        return MS_S_PENDING;
    if (!core->readySlots.empty()) {
        ShowNextReady(*core, *surface, shownSlot, surface->pixels);
        return S_OK;
    }
    if (core->decodeFailed)
        return E_FAIL;
    if (core->endOfStream)
        return MS_S_ENDOFSTREAM;
    pending = true;
    return MS_S_PENDING;
}

MediaResult VideoSample::CompletionStatus(unsigned flags, unsigned timeoutMs)
{
    std::unique_lock lock(core->mutex);
    if (!pending)
        return S_OK;
    auto settled = [this] { return !core->readySlots.empty() || core->endOfStream || core->decodeFailed; };
    if (flags & COMPSTAT_WAIT)
        core->frameReady.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled);
    if (!core->readySlots.empty()) {
        pending = false;
        ShowNextReady(*core, *surface, shownSlot, surface->pixels);
        return S_OK;
    }
    if (core->decodeFailed || core->endOfStream) {
        pending = false;
        return core->decodeFailed ? E_FAIL : MS_S_ENDOFSTREAM;
    }
    if (flags & COMPSTAT_ABORT) {
        pending = false;
        return E_ABORT;
    }
    return MS_S_PENDING;
}

AudioSample::AudioSample(std::shared_ptr<MediaStreamCore> core, AudioData* data)
    : core(std::move(core)), data(data)
{
}

AudioSample::~AudioSample()
{
    core->hasAudioSample = false;
}

MediaResult AudioSample::Update()
{
    const uint32_t blockAlign = core->deliveredFormat.nBlockAlign;
    if (!data->buffer || blockAlign == 0)
        return E_FAIL;
    const uint32_t wanted = data->size - data->size % blockAlign;
    data->actualBytes = core->FillAudio(data->buffer, wanted);
    return data->actualBytes == 0 && wanted > 0 ? MS_S_ENDOFSTREAM : S_OK;
}

MediaResult AudioSample::CompletionStatus(unsigned, unsigned)
{
    return S_OK;
}

// ---------------------------------------------------------------------------

MediaStream::MediaStream() = default;

MediaStream::~MediaStream()
{
    if (core)
        core->StopWorker();
}

MediaResult MediaStream::OpenFile(const char* path, unsigned kinds)
{
    if (core || !path || !(kinds & (kPrimaryVideo | kPrimaryAudio)))
        return E_FAIL;
    auto opened = std::make_shared<MediaStreamCore>();
    if (opened->Open(path, kinds) != S_OK)
        return E_FAIL;
    core = std::move(opened);
    return S_OK;
}

MediaResult MediaStream::SetRunning()
{
    return core ? core->Start() : E_FAIL;
}

MediaResult MediaStream::Seek(int64_t time)
{
    if (!core || time != 0)
        return E_FAIL;
    return core->Rewind();
}

MediaResult MediaStream::GetDuration(int64_t* duration)
{
    if (!core || !duration || core->duration < 0)
        return E_FAIL;
    *duration = core->duration;
    return S_OK;
}

MediaResult MediaStream::GetTimePerFrame(int64_t* timePerFrame)
{
    if (!core || !timePerFrame || !core->videoDecoder)
        return E_FAIL;
    *timePerFrame = core->timePerFrame;
    return S_OK;
}

MediaResult MediaStream::GetVideoSize(uint32_t* width, uint32_t* height)
{
    if (!core || !width || !height || !core->videoDecoder)
        return E_FAIL;
    *width = core->width;
    *height = core->height;
    return S_OK;
}

MediaResult MediaStream::GetAudioFormat(WaveFormat* format)
{
    if (!core || !format || core->audioIndex < 0)
        return E_FAIL;
    *format = core->deliveredFormat;
    return S_OK;
}

MediaResult MediaStream::CreateVideoSample(VideoSurface* surface, VideoSample** sample)
{
    if (!core || !surface || !sample || !core->videoDecoder || core->hasVideoSample
        || surface->Width() != core->width || surface->Height() != core->height || !surface->blank)
        return E_FAIL;
    *sample = new (std::nothrow) VideoSample(core, surface);
    if (!*sample)
        return E_FAIL;
    core->hasVideoSample = true;
    return S_OK;
}

MediaResult MediaStream::CreateAudioSample(AudioData* data, AudioSample** sample)
{
    if (!core || !data || !sample || core->audioIndex < 0 || core->hasAudioSample || !data->buffer)
        return E_FAIL;
    const WaveFormat& delivered = core->deliveredFormat;
    if (data->format.nChannels != delivered.nChannels || data->format.wBitsPerSample != delivered.wBitsPerSample
        || data->format.nSamplesPerSec != delivered.nSamplesPerSec)
        return E_FAIL;
    *sample = new (std::nothrow) AudioSample(core, data);
    if (!*sample)
        return E_FAIL;
    core->hasAudioSample = true;
    return S_OK;
}

bool ProbeMediaTiming(const char* path, int64_t* duration, int64_t* timePerFrame)
{
    AVFormatContext* format = OpenFormat(path);
    if (!format)
        return false;
    const int64_t length = FileDuration(format);
    bool complete = false;
    if (length >= 0) {
        *duration = length;
        const int videoIndex = FindStream(format, AVMEDIA_TYPE_VIDEO);
        const int64_t perFrame = videoIndex >= 0 ? StreamTimePerFrame(format->streams[videoIndex]) : 0;
        if (perFrame > 0) {
            *timePerFrame = perFrame;
            complete = true;
        }
    }
    avformat_close_input(&format);
    return complete;
}
