#include "platform/PreviewReader.h"

#include "platform/MediaSource.h"
#include "platform/VideoTiming.h"

#include <cstring>
#include <vector>

namespace {

/// Frames ahead of the next one that are decoded forward rather than reached by a seek,
/// unless a key frame lies between: the next frames of a playback, and short steps of a
/// slider.
constexpr int32_t kForwardLimit = 48;

/// Rows aligned as the stream layer aligns its own pictures.
int AlignedPitch(int width)
{
    return (width * 4 + 63) & ~63;
}

} // namespace

/// The same reading of pictures a conversion makes (frame numbers on the file's nominal
/// rate, the picture upright and converted alike), positioned by seeking.
class PreviewReaderCore {
public:
    enum class Read { kDone, kFailed, kGivenUp };

    bool Open(const char* path);
    /// Brings frame into the held picture; giveUp, when set, is asked before each picture
    /// passed over on the way.
    Read ReadFrame(int32_t frame, const std::function<bool()>& giveUp);
    void Describe(SurfaceDesc& picture);
    int Width() const { return layout.displayWidth; }
    int Height() const { return layout.displayHeight; }
    int Pitch() const { return pitch; }
    const uint8_t* Pixels() const { return pixels.data(); }

    VideoTiming video;
    int64_t seeks = 0;
    int64_t converted = 0;

private:
    /// Places the next frame's picture without converting it; false at the end or on failure.
    bool Pass();
    /// Makes frame the next one to place: by a seek, else from the start.
    bool Position(int32_t frame);
    /// True when frame is best reached by decoding on from here: it lies a little ahead,
    /// with no key frame after the next one to decode and at or before it.
    bool ReachesForward(int32_t frame);

    MediaLayout layout;
    std::vector<uint8_t> pixels;
    int pitch = 0;
    /// Frame whose picture the timing holds (placed, perhaps not converted); -1 when none.
    int32_t placedIndex = -1;
    /// Frame whose picture pixels hold; -1 when none.
    int32_t convertedIndex = -1;
    /// Frame the next Pass places.
    int32_t nextIndex = 0;
    /// The stream ended after placedIndex: later frames show the held picture.
    bool ended = false;
};

bool PreviewReaderCore::Open(const char* path)
{
    if (!FindMediaLayout(path, layout) || layout.videoIndex < 0 || layout.displayWidth <= 0
        || layout.displayHeight <= 0)
        return false;
    if (!video.Open(path, layout))
        return false;
    pitch = AlignedPitch(layout.displayWidth);
    pixels.assign(static_cast<size_t>(pitch) * layout.displayHeight, 0);
    return true;
}

bool PreviewReaderCore::Pass()
{
    if (video.Skip() != VideoTiming::Outcome::kPicture) {
        ended = true;
        // Reached by a seek past the end: the stream's last picture is held, and stands for
        // this frame and every later one.
        if (placedIndex < 0 && video.HoldsPicture())
            placedIndex = nextIndex;
        return false;
    }
    placedIndex = nextIndex++;
    return true;
}

bool PreviewReaderCore::Position(int32_t frame)
{
    ended = false;
    placedIndex = -1;
    convertedIndex = -1;
    ++seeks;
    if (video.SeekTo(frame)) {
        nextIndex = frame;
        return true;
    }
    if (!video.Rewind())
        return false;
    nextIndex = 0;
    return true;
}

bool PreviewReaderCore::ReachesForward(int32_t frame)
{
    if (ended || frame < nextIndex || frame - nextIndex >= kForwardLimit)
        return false;
    // Decoding on would pass the key frame a seek starts at, and the pictures before it too.
    return video.KeyFrameAtOrBefore(frame) <= nextIndex;
}

PreviewReaderCore::Read PreviewReaderCore::ReadFrame(int32_t frame, const std::function<bool()>& giveUp)
{
    if (frame < 0)
        frame = 0;
    if (frame != placedIndex && !(ended && frame > placedIndex)) {
        if (!ReachesForward(frame) && !Position(frame))
            return Read::kFailed;
        // Past the end, the last picture stands for every later frame.
        while (nextIndex <= frame) {
            if (giveUp && giveUp())
                return Read::kGivenUp;
            if (!Pass())
                break;
        }
    }
    if (placedIndex < 0)
        return Read::kFailed;
    if (convertedIndex != placedIndex) {
        convertedIndex = -1;
        if (!video.ConvertHeld(pixels.data(), pitch))
            return Read::kFailed;
        convertedIndex = placedIndex;
        ++converted;
    }
    return Read::kDone;
}

void PreviewReaderCore::Describe(SurfaceDesc& picture)
{
    picture.dwWidth = static_cast<uint32_t>(layout.displayWidth);
    picture.dwHeight = static_cast<uint32_t>(layout.displayHeight);
    picture.lPitch = pitch;
    picture.lpSurface = pixels.data();
}

SurfaceDesc PreviewPicture::Surface() const
{
    SurfaceDesc surface;
    surface.dwWidth = static_cast<uint32_t>(width);
    surface.dwHeight = static_cast<uint32_t>(height);
    surface.lPitch = pitch;
    surface.lpSurface = const_cast<uint8_t*>(pixels.data());
    return surface;
}

PreviewReader::PreviewReader() = default;

PreviewReader::~PreviewReader()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
        waiting.reset();
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

bool PreviewReader::Open(const std::string& newPath)
{
    std::lock_guard lock(coreMutex);
    core.reset();
    path.clear();
    auto opened = std::make_unique<PreviewReaderCore>();
    if (!opened->Open(newPath.c_str()))
        return false;
    core = std::move(opened);
    path = newPath;
    return true;
}

bool PreviewReader::ReadFrame(int32_t frame, SurfaceDesc& picture)
{
    std::lock_guard lock(coreMutex);
    if (!core || core->ReadFrame(frame, nullptr) != PreviewReaderCore::Read::kDone)
        return false;
    core->Describe(picture);
    return true;
}

int64_t PreviewReader::DecodedFrames() const
{
    std::lock_guard lock(coreMutex);
    return core ? core->video.Decoded() : 0;
}

int64_t PreviewReader::ConvertedFrames() const
{
    std::lock_guard lock(coreMutex);
    return core ? core->converted : 0;
}

int64_t PreviewReader::Seeks() const
{
    std::lock_guard lock(coreMutex);
    return core ? core->seeks : 0;
}

void PreviewReader::SetReadyCallback(std::function<void()> callback)
{
    std::lock_guard lock(mutex);
    ready = std::move(callback);
}

uint64_t PreviewReader::Request(const std::string& wantedPath, int32_t frame)
{
    uint64_t request;
    {
        std::lock_guard lock(mutex);
        request = ++newestRequest;
        waiting = Job{request, wantedPath, frame};
        if (!thread.joinable())
            thread = std::thread([this] { ThreadLoop(); });
    }
    wake.notify_all();
    return request;
}

bool PreviewReader::TakePicture(PreviewPicture& picture)
{
    std::lock_guard lock(mutex);
    if (!answered || answered->request != newestRequest)
        return false;
    picture = std::move(*answered);
    answered.reset();
    return true;
}

void PreviewReader::WaitIdle()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return !waiting && !reading; });
}

void PreviewReader::Close()
{
    {
        std::lock_guard lock(mutex);
        waiting.reset();
    }
    // A read under way holds the core until it has answered.
    std::lock_guard lock(coreMutex);
    core.reset();
    path.clear();
}

bool PreviewReader::GiveUp(const Job& job)
{
    std::lock_guard lock(mutex);
    if (stopping)
        return true;
    if (!waiting)
        return false;
    // A newer request further on in the same file is reached by going on; any other makes
    // this read pointless.
    return waiting->path != job.path || waiting->frame < job.frame;
}

std::optional<PreviewPicture> PreviewReader::Answer(const Job& job)
{
    std::lock_guard lock(coreMutex);
    PreviewPicture picture;
    picture.request = job.request;
    picture.path = job.path;
    picture.frame = job.frame;
    if (path != job.path) {
        core.reset();
        path.clear();
        auto opened = std::make_unique<PreviewReaderCore>();
        if (opened->Open(job.path.c_str())) {
            core = std::move(opened);
            path = job.path;
        }
    }
    if (!core)
        return picture;
    switch (core->ReadFrame(job.frame, [this, &job] { return GiveUp(job); })) {
    case PreviewReaderCore::Read::kGivenUp:
        return std::nullopt;
    case PreviewReaderCore::Read::kFailed:
        return picture;
    case PreviewReaderCore::Read::kDone:
        break;
    }
    picture.read = true;
    picture.width = core->Width();
    picture.height = core->Height();
    picture.pitch = core->Pitch();
    picture.pixels.assign(core->Pixels(), core->Pixels() + static_cast<size_t>(picture.pitch) * picture.height);
    return picture;
}

void PreviewReader::ThreadLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || waiting.has_value(); });
            if (stopping)
                break;
            job = std::move(*waiting);
            waiting.reset();
            reading = true;
        }
        std::optional<PreviewPicture> picture = Answer(job);
        std::function<void()> tell;
        {
            std::lock_guard lock(mutex);
            if (picture && !stopping) {
                answered = std::move(picture);
                tell = ready;
            }
        }
        // Told before the reader counts as idle: whoever waits for it finds the call made.
        if (tell)
            tell();
        {
            std::lock_guard lock(mutex);
            reading = false;
        }
        idle.notify_all();
    }
    std::lock_guard lock(mutex);
    reading = false;
    idle.notify_all();
}
