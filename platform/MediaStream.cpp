#include "platform/MediaStream.h"

#include "platform/AudioTiming.h"
#include "platform/AvOwners.h"
#include "platform/HugePageMemory.h"
#include "platform/MediaSource.h"
#include "platform/VideoTiming.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// One frame shown by the sample while the worker fills the others ahead of it.
constexpr int kFrameSlots = 5;

/// Bytes of one row of a delivered picture: no padding, as in the program's frame buffer.
int32_t RowBytes(uint32_t width)
{
    return static_cast<int32_t>(width * 4);
}

/// A slot is laid out as a bottom-up bitmap block (header room, then the rows bottom row
/// first), so that the program can show a picture where it was converted instead of copying
/// it. The lead puts the rows on a cache line.
constexpr size_t kSlotLead = 64 - kSurfaceHeaderRoom;

uint8_t* SlotRows(uint8_t* slot)
{
    return slot + kSlotLead + kSurfaceHeaderRoom;
}

/// The top row of width x height rows stored bottom row first from rows.
uint8_t* TopRow(uint8_t* rows, uint32_t width, uint32_t height)
{
    return height == 0 ? rows : rows + static_cast<std::ptrdiff_t>(height - 1) * RowBytes(width);
}

/// Rows of delivered planes start on cache lines.
constexpr int kPlaneAlignment = 64;

int PlanePitch(uint32_t samples)
{
    return static_cast<int>((samples + kPlaneAlignment - 1) & ~static_cast<uint32_t>(kPlaneAlignment - 1));
}

/// The planes of a width x height 4:2:0 picture laid out in a slot, after its lead.
PlaneTarget SlotPlanes(uint8_t* slot, uint32_t width, uint32_t height)
{
    PlaneTarget planes;
    const uint32_t chromaWidth = (width + 1) / 2;
    const uint32_t chromaHeight = (height + 1) / 2;
    planes.pitch[0] = PlanePitch(width);
    planes.pitch[1] = planes.pitch[2] = PlanePitch(chromaWidth);
    planes.data[0] = slot + kSlotLead + kSurfaceHeaderRoom;
    planes.data[1] = planes.data[0] + static_cast<size_t>(planes.pitch[0]) * height;
    planes.data[2] = planes.data[1] + static_cast<size_t>(planes.pitch[1]) * chromaHeight;
    return planes;
}

/// Bytes of one slot, kept a multiple of the cache line so that every slot's rows start on one:
/// room for the pixels, or for the planes where they take more.
size_t SlotBytes(uint32_t width, uint32_t height)
{
    const size_t pixels = static_cast<size_t>(RowBytes(width)) * height;
    const size_t planes = static_cast<size_t>(PlanePitch(width)) * height
        + 2 * static_cast<size_t>(PlanePitch((width + 1) / 2)) * ((height + 1) / 2);
    const size_t bytes = kSlotLead + kSurfaceHeaderRoom + std::max(pixels, planes);
    return (bytes + 63) & ~size_t{63};
}

/// An entry of the ready frames that stands for a frame passed over: it holds no slot.
constexpr int kPassedOver = -1;
/// Ready entries the worker may run ahead by, passed-over frames included.
constexpr size_t kMostReady = 64;

} // namespace

/// The state shared by a MediaStream and its samples: the two timed readers, the frame
/// slots and the decode-ahead worker.
class MediaStreamCore {
public:
    ~MediaStreamCore() { StopWorker(); }

    MediaResult Open(const char* path, unsigned kinds);
    /// Frame slots for pictures of pictureWidth x pictureHeight, all free.
    bool AllocateSlots(uint32_t pictureWidth, uint32_t pictureHeight);
    /// Marks the stream running; the worker starts at the first read, or at DecodeAhead.
    MediaResult Start();
    /// Starts the worker of a running stream if it is not decoding yet; mutex held.
    void SpawnWorkerLocked();
    /// Back to the start; evenAtStart opens the readers again when nothing has been read.
    MediaResult Rewind(bool evenAtStart = false);
    void StopWorker();
    void WorkerLoop();
    uint32_t FillAudio(uint8_t* buffer, uint32_t bytes);

    /// The file read.
    std::string path;
    MediaLayout layout;
    bool hasVideo = false;
    bool hasAudio = false;

    // Video side, read by the worker.
    VideoTiming video;
    /// Size of the delivered pictures.
    uint32_t width = 0;
    uint32_t height = 0;
    /// Decoded pictures; each is in freeSlots, readySlots, held by the worker or shown.
    std::vector<uint8_t*> slots;
    /// The memory the slots lie in.
    HugePageMemory slotMemory;

    // Guarded by mutex.
    std::mutex mutex;
    /// Wakes the worker: a slot was freed or it must stop.
    std::condition_variable slotFreed;
    /// Wakes a waiting sample: a frame is ready or the stream has ended.
    std::condition_variable frameReady;
    std::deque<int> freeSlots;
    /// Slots of decoded frames in order, and kPassedOver for frames passed over.
    std::deque<int> readySlots;
    /// Per slot: the picture in it came as planes, and where they lie.
    std::vector<bool> slotHasPlanes;
    std::vector<PlaneTarget> slotPlanes;
    /// Per slot: the decoded picture whose planes it lends, if it lends any; let go when the
    /// worker fills the slot again. Only the worker touches them while it runs.
    std::vector<FramePtr> slotFrames;
    /// The slot of the last picture, made at the end of a stream whose last frame was
    /// passed over, for the surface to show then; -1 when there is none.
    int endSlot = -1;
    /// Pictures the worker brought to their size and form.
    int64_t picturesMade = 0;
    /// Pictures the decoding left out, as the worker last counted them.
    int64_t picturesSkipped = 0;
    bool endOfStream = false;
    /// Once endOfStream is set: where the pictures stopped, from the origin.
    int64_t picturesEnd = 0;
    bool decodeFailed = false;
    bool stopRequested = false;
    /// SetRunning was called: reads may start the worker.
    bool running = false;
    std::thread worker;
    /// A video sample is bound.
    bool hasVideoSample = false;
    /// Pictures that can go as planes do; set before the worker starts.
    bool planesWanted = false;
    /// Nothing has been taken from the streams since they were opened or rewound.
    bool atStart = true;

    // Audio side, used on the caller's thread only.
    AudioTiming audio;
    WaveFormat deliveredFormat;
    bool hasAudioSample = false;
};

MediaResult MediaStreamCore::Open(const char* path, unsigned kinds)
{
    if (!FindMediaLayout(path, layout))
        return E_FAIL;
    this->path = path;
    if (kinds & kPrimaryVideo) {
        if (layout.videoIndex < 0) {
            // The layout may come from an earlier probe: its missing decoder is told again.
            if (!layout.noVideoDecoder.empty())
                RecordMissingDecoder(layout.noVideoDecoder.c_str());
            RecordMediaFailure(layout.noVideoReason.c_str());
            return E_FAIL;
        }
        if (!video.Open(path, layout))
            return E_FAIL;
        hasVideo = true;
        if (!AllocateSlots(static_cast<uint32_t>(layout.displayWidth), static_cast<uint32_t>(layout.displayHeight)))
            return E_FAIL;
    }
    // A file without usable audio still opens; the audio format query reports it.
    if ((kinds & kPrimaryAudio) && layout.audioIndex >= 0 && audio.Open(path, layout)) {
        hasAudio = true;
        deliveredFormat.wFormatTag = kWaveFormatPcm;
        deliveredFormat.nChannels = static_cast<uint16_t>(layout.channels);
        deliveredFormat.nSamplesPerSec = static_cast<uint32_t>(layout.sampleRate);
        deliveredFormat.wBitsPerSample = layout.eightBitAudio ? 8 : 16;
        deliveredFormat.nBlockAlign = static_cast<uint16_t>(audio.BlockAlign());
        deliveredFormat.nAvgBytesPerSec = deliveredFormat.nSamplesPerSec * deliveredFormat.nBlockAlign;
        deliveredFormat.cbSize = 0;
    }
    return S_OK;
}

bool MediaStreamCore::AllocateSlots(uint32_t pictureWidth, uint32_t pictureHeight)
{
    slots.clear();
    freeSlots.clear();
    readySlots.clear();
    endSlot = -1;
    width = pictureWidth;
    height = pictureHeight;
    const size_t slotBytes = SlotBytes(width, height);
    uint8_t* memory = slotMemory.Allocate(slotBytes * kFrameSlots);
    if (!memory)
        return false;
    for (int i = 0; i < kFrameSlots; ++i) {
        slots.push_back(memory + slotBytes * static_cast<size_t>(i));
        freeSlots.push_back(i);
    }
    slotHasPlanes.assign(kFrameSlots, false);
    slotPlanes.assign(kFrameSlots, PlaneTarget{});
    slotFrames.clear();
    for (int i = 0; i < kFrameSlots; ++i) {
        slotFrames.emplace_back(av_frame_alloc());
        if (!slotFrames.back())
            return false;
    }
    return true;
}

MediaResult MediaStreamCore::Start()
{
    if (!hasVideo)
        return S_OK;
    std::lock_guard lock(mutex);
    running = true;
    return S_OK;
}

void MediaStreamCore::SpawnWorkerLocked()
{
    if (running && hasVideo && !worker.joinable() && !endOfStream && !decodeFailed) {
        stopRequested = false;
        worker = std::thread([this] { WorkerLoop(); });
    }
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

void MediaStreamCore::WorkerLoop()
{
    // The last frame moved past was passed over, so its picture was never made.
    bool lastPassedOver = false;
    for (;;) {
        int slot;
        {
            std::unique_lock lock(mutex);
            slotFreed.wait(lock,
                           [this] { return stopRequested || (!freeSlots.empty() && readySlots.size() < kMostReady); });
            if (stopRequested)
                return;
            slot = freeSlots.front();
            freeSlots.pop_front();
        }
        const bool show = video.Shown(video.NextFrame());
        // Bottom row first, as the slot lends its rows.
        uint8_t* const top = TopRow(SlotRows(slots[slot]), width, height);
        PlaneTarget planes = SlotPlanes(slots[slot], width, height);
        // The picture the slot lent before has been given back with it.
        av_frame_unref(slotFrames[static_cast<size_t>(slot)].get());
        planes.keep = slotFrames[static_cast<size_t>(slot)].get();
        bool asPlanes = false;
        PlaneTarget* const planeTarget = planesWanted ? &planes : nullptr;
        const VideoTiming::Outcome outcome
            = show ? video.Next(top, -RowBytes(width), planeTarget, &asPlanes) : video.Skip();
        // At the end the surface shows the last frame's picture, which must be made now.
        const bool lastMade = outcome == VideoTiming::Outcome::kEnd && lastPassedOver
            && video.ConvertHeld(top, -RowBytes(width), planeTarget, &asPlanes);
        if (outcome == VideoTiming::Outcome::kPicture)
            lastPassedOver = !show;
        {
            std::lock_guard lock(mutex);
            picturesSkipped = video.SkippedPictures();
            if (show || lastMade) {
                slotHasPlanes[static_cast<size_t>(slot)] = asPlanes;
                slotPlanes[static_cast<size_t>(slot)] = planes;
            }
            if (outcome == VideoTiming::Outcome::kPicture && show) {
                ++picturesMade;
                readySlots.push_back(slot);
            } else if (lastMade) {
                ++picturesMade;
                endSlot = slot;
                endOfStream = true;
                picturesEnd = video.PicturesEnd();
            } else {
                freeSlots.push_front(slot);
                if (outcome == VideoTiming::Outcome::kPicture) {
                    readySlots.push_back(kPassedOver);
                } else if (outcome == VideoTiming::Outcome::kFailed) {
                    decodeFailed = true;
                } else {
                    endOfStream = true;
                    picturesEnd = video.PicturesEnd();
                }
            }
        }
        frameReady.notify_all();
        if (outcome != VideoTiming::Outcome::kPicture)
            return;
    }
}

MediaResult MediaStreamCore::Rewind(bool evenAtStart)
{
    if (atStart && !evenAtStart)
        return S_OK;
    const bool wasRunning = running;
    const bool wasDecoding = worker.joinable();
    StopWorker();
    bool rewound = true;
    if (hasVideo) {
        rewound = video.Rewind();
        std::lock_guard lock(mutex);
        while (!readySlots.empty()) {
            if (readySlots.front() != kPassedOver)
                freeSlots.push_back(readySlots.front());
            readySlots.pop_front();
        }
        if (endSlot >= 0)
            freeSlots.push_back(std::exchange(endSlot, -1));
        endOfStream = false;
        decodeFailed = false;
    }
    if (hasAudio)
        rewound = audio.Rewind() && rewound;
    if (!rewound)
        return E_FAIL;
    atStart = true;
    if (wasRunning || !evenAtStart) {
        Start();
        // A stream that was being read goes on decoding ahead.
        if (wasDecoding) {
            std::lock_guard lock(mutex);
            SpawnWorkerLocked();
        }
    }
    return S_OK;
}

uint32_t MediaStreamCore::FillAudio(uint8_t* buffer, uint32_t bytes)
{
    atStart = false;
    return audio.Fill(buffer, bytes);
}

// ---------------------------------------------------------------------------

VideoSurface::VideoSurface(uint32_t width, uint32_t height) : width(width), height(height), pitch(RowBytes(width))
{
}

VideoSurface::~VideoSurface() = default;

MediaResult VideoSurface::Lock(SurfaceDesc* desc)
{
    if (!desc || locked || passedOver)
        return E_FAIL;
    if (planes[0]) {
        locked = true;
        *desc = SurfaceDesc{};
        desc->dwWidth = width;
        desc->dwHeight = height;
        for (int plane = 0; plane < 3; ++plane) {
            desc->planes[plane] = planes[plane];
            desc->planePitches[plane] = planePitches[plane];
        }
        desc->planeMatrix = planeMatrix;
        desc->planeRange = planeRange;
        return S_OK;
    }
    if (!pixels) {
        // Black until a frame is delivered; made only when asked for before one.
        if (!blank)
            blank.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * height + 1, 1)));
        if (!blank)
            return E_FAIL;
        pixels = blank.get();
    }
    locked = true;
    desc->dwWidth = width;
    desc->dwHeight = height;
    desc->lPitch = -pitch;
    desc->lpSurface = TopRow(pixels, width, height);
    // A decoded frame sits in a slot laid out for lending; the blank picture does not.
    desc->lpBlock = pixels == blank.get() ? nullptr : pixels - kSurfaceHeaderRoom;
    for (auto& plane : desc->planes)
        plane = nullptr;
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
    surface->passedOver = false;
    surface->planes[0] = nullptr;
    core->hasVideoSample = false;
}

void VideoSample::ShowSlot(int slot)
{
    MediaStreamCore& state = *core;
    if (shownSlot >= 0)
        state.freeSlots.push_back(shownSlot);
    shownSlot = slot;
    surface->passedOver = slot == kPassedOver;
    surface->planes[0] = nullptr;
    if (slot >= 0) {
        surface->pixels = SlotRows(state.slots[slot]);
        if (state.slotHasPlanes[static_cast<size_t>(slot)]) {
            const PlaneTarget& planes = state.slotPlanes[static_cast<size_t>(slot)];
            for (int plane = 0; plane < 3; ++plane) {
                surface->planes[plane] = planes.data[plane];
                surface->planePitches[plane] = planes.pitch[plane];
            }
            surface->planeMatrix = planes.matrix;
            surface->planeRange = planes.range;
        }
    }
    state.atStart = false;
    state.slotFreed.notify_all();
}

void VideoSample::ShowNextReady()
{
    const int slot = core->readySlots.front();
    core->readySlots.pop_front();
    ShowSlot(slot);
}

void VideoSample::ShowEndPicture()
{
    if (core->endSlot >= 0)
        ShowSlot(std::exchange(core->endSlot, -1));
}

MediaResult VideoSample::Update()
{
    std::lock_guard lock(core->mutex);
    core->SpawnWorkerLocked();
    if (pending)
        return MS_S_PENDING;
    if (!core->readySlots.empty()) {
        ShowNextReady();
        return S_OK;
    }
    if (core->decodeFailed)
        return E_FAIL;
    if (core->endOfStream) {
        ShowEndPicture();
        return MS_S_ENDOFSTREAM;
    }
    pending = true;
    return MS_S_PENDING;
}

MediaResult VideoSample::CompletionStatus(unsigned flags, unsigned timeoutMs)
{
    std::unique_lock lock(core->mutex);
    if (!pending)
        return S_OK;
    core->SpawnWorkerLocked();
    auto settled = [this] { return !core->readySlots.empty() || core->endOfStream || core->decodeFailed; };
    if (flags & COMPSTAT_WAIT)
        core->frameReady.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled);
    if (!core->readySlots.empty()) {
        pending = false;
        ShowNextReady();
        return S_OK;
    }
    if (core->decodeFailed || core->endOfStream) {
        pending = false;
        if (core->decodeFailed)
            return E_FAIL;
        ShowEndPicture();
        return MS_S_ENDOFSTREAM;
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
    ClearMediaFailure();
    openFailure = MediaFailure{};
    auto opened = std::make_shared<MediaStreamCore>();
    if (opened->Open(path, kinds) != S_OK) {
        openFailure = LastMediaFailureValue();
        if (openFailure.Empty())
            openFailure = MakeMediaFailure("opening the file", AVERROR(ENOMEM));
        return E_FAIL;
    }
    core = std::move(opened);
    return S_OK;
}

MediaResult MediaStream::SetPictureSize(uint32_t width, uint32_t height)
{
    if (!core || !core->hasVideo || core->hasVideoSample || core->worker.joinable()
        || !core->video.SetPictureSize(static_cast<int>(width), static_cast<int>(height)))
        return E_FAIL;
    if (!core->AllocateSlots(width, height)) {
        core->video.SetPictureSize(core->layout.displayWidth, core->layout.displayHeight);
        core->AllocateSlots(static_cast<uint32_t>(core->layout.displayWidth),
                            static_cast<uint32_t>(core->layout.displayHeight));
        return E_FAIL;
    }
    return S_OK;
}

MediaResult MediaStream::SetShownFrames(ShownFrames shown)
{
    if (!core || !core->hasVideo || core->worker.joinable())
        return E_FAIL;
    core->video.SetShownFrames(std::move(shown));
    return S_OK;
}

MediaResult MediaStream::DeliverPlanes()
{
    if (!core || !core->hasVideo || core->worker.joinable())
        return E_FAIL;
    core->planesWanted = true;
    return S_OK;
}

int64_t MediaStream::PicturesMade() const
{
    if (!core)
        return 0;
    std::lock_guard lock(core->mutex);
    return core->picturesMade;
}

int64_t MediaStream::PicturesSkipped() const
{
    if (!core || !core->hasVideo)
        return 0;
    std::lock_guard lock(core->mutex);
    return core->picturesSkipped;
}

MediaResult MediaStream::GetPictureSize(uint32_t* width, uint32_t* height)
{
    if (!core || !width || !height || !core->hasVideo)
        return E_FAIL;
    *width = core->width;
    *height = core->height;
    return S_OK;
}

MediaResult MediaStream::SetRunning()
{
    return core ? core->Start() : E_FAIL;
}

MediaResult MediaStream::DecodeAhead()
{
    if (!core || !core->hasVideo)
        return E_FAIL;
    std::lock_guard lock(core->mutex);
    if (!core->running)
        return E_FAIL;
    core->SpawnWorkerLocked();
    return S_OK;
}

MediaResult MediaStream::Seek(int64_t time)
{
    if (!core || time != 0)
        return E_FAIL;
    return core->Rewind();
}

MediaResult MediaStream::GetDuration(int64_t* duration)
{
    if (!core || !duration || core->layout.duration < 0)
        return E_FAIL;
    *duration = core->layout.duration;
    return S_OK;
}

MediaResult MediaStream::GetVideoEnd(int64_t* end, int64_t* known)
{
    if (!core || !end || !known || !core->hasVideo)
        return E_FAIL;
    std::lock_guard lock(core->mutex);
    if (!core->endOfStream)
        return MS_S_PENDING;
    *end = core->picturesEnd;
    *known = core->layout.videoEnd;
    return S_OK;
}

MediaResult MediaStream::GetTimePerFrame(int64_t* timePerFrame)
{
    if (!core || !timePerFrame || !core->hasVideo)
        return E_FAIL;
    *timePerFrame = core->layout.timePerFrame;
    return S_OK;
}

MediaResult MediaStream::GetVideoSize(uint32_t* width, uint32_t* height)
{
    if (!core || !width || !height || !core->hasVideo)
        return E_FAIL;
    *width = static_cast<uint32_t>(core->layout.displayWidth);
    *height = static_cast<uint32_t>(core->layout.displayHeight);
    return S_OK;
}

MediaResult MediaStream::GetAudioFormat(WaveFormat* format)
{
    if (!core || !format || !core->hasAudio)
        return E_FAIL;
    *format = core->deliveredFormat;
    return S_OK;
}

MediaResult MediaStream::GetPixelAspect(int* numerator, int* denominator)
{
    if (!core || !numerator || !denominator || !core->hasVideo)
        return E_FAIL;
    *numerator = core->layout.pixelAspect.num;
    *denominator = core->layout.pixelAspect.den;
    return S_OK;
}

int MediaStream::DamagedPackets() const
{
    if (!core)
        return 0;
    return (core->hasVideo ? core->video.Damaged() : 0) + (core->hasAudio ? core->audio.Damaged() : 0);
}

bool MediaStream::VideoFileUnopened() const
{
    if (!core || !core->hasVideo)
        return false;
    // The worker opens the file; its outcome is published under the mutex.
    std::lock_guard lock(core->mutex);
    return core->video.FileUnopened();
}

MediaFailure MediaStream::LastFailure() const
{
    if (!core)
        return openFailure;
    const MediaFailure video = core->hasVideo ? core->video.LastFailure() : MediaFailure{};
    if (!video.Empty())
        return video;
    return core->hasAudio ? core->audio.LastFailure() : MediaFailure{};
}

MediaResult MediaStream::GetSourceStreams(std::string* path, int* videoIndex, int* audioIndex) const
{
    if (!core || !path || !videoIndex || !audioIndex)
        return E_FAIL;
    *path = core->path;
    *videoIndex = core->hasVideo ? core->layout.videoIndex : -1;
    *audioIndex = core->hasAudio ? core->layout.audioIndex : -1;
    return S_OK;
}

MediaResult MediaStream::ApplyComponentOptions()
{
    if (!core)
        return E_FAIL;
    if (!core->atStart)
        return MS_S_NOUPDATE;
    return core->Rewind(true);
}

MediaResult MediaStream::CreateVideoSample(VideoSurface* surface, VideoSample** sample)
{
    if (!core || !surface || !sample || !core->hasVideo || core->hasVideoSample
        || surface->Width() != core->width || surface->Height() != core->height)
        return E_FAIL;
    *sample = new (std::nothrow) VideoSample(core, surface);
    if (!*sample)
        return E_FAIL;
    core->hasVideoSample = true;
    return S_OK;
}

MediaResult MediaStream::CreateAudioSample(AudioData* data, AudioSample** sample)
{
    if (!core || !data || !sample || !core->hasAudio || core->hasAudioSample || !data->buffer)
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
    MediaLayout layout;
    if (!FindMediaLayout(path, layout) || layout.duration < 0)
        return false;
    *duration = layout.duration;
    if (layout.videoIndex < 0 || layout.timePerFrame <= 0)
        return false;
    *timePerFrame = layout.timePerFrame;
    return true;
}

bool ProbePixelAspect(const char* path, int* numerator, int* denominator)
{
    MediaLayout layout;
    if (!numerator || !denominator || !FindMediaLayout(path, layout) || layout.videoIndex < 0)
        return false;
    *numerator = layout.pixelAspect.num;
    *denominator = layout.pixelAspect.den;
    return true;
}
