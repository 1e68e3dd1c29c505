#include "platform/PreviewReader.h"

#include "platform/MediaSource.h"
#include "platform/VideoTiming.h"

#include <vector>

namespace {

/// Frames ahead of the held one that are decoded forward rather than reached by a seek:
/// the next frames of a playback, and short steps of a slider.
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
    bool Open(const char* path);
    bool ReadFrame(int32_t frame, SurfaceDesc& picture);

    VideoTiming video;
    int64_t seeks = 0;

private:
    /// Delivers the next frame into the held picture; false at the end or on failure.
    bool Step();
    /// Makes frame the next one to deliver: by a seek, else from the start.
    bool Position(int32_t frame);

    MediaLayout layout;
    std::vector<uint8_t> pixels;
    int pitch = 0;
    /// Frame the held picture shows; -1 when none.
    int32_t heldIndex = -1;
    /// Frame the next Step delivers.
    int32_t nextIndex = 0;
    /// The stream ended after heldIndex: later frames show the held picture.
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

bool PreviewReaderCore::Step()
{
    if (video.Next(pixels.data(), pitch) != VideoTiming::Outcome::kPicture) {
        ended = true;
        return false;
    }
    heldIndex = nextIndex++;
    return true;
}

bool PreviewReaderCore::Position(int32_t frame)
{
    ended = false;
    ++seeks;
    if (video.SeekTo(frame)) {
        nextIndex = frame;
        return true;
    }
    if (!video.Rewind())
        return false;
    nextIndex = 0;
    heldIndex = -1;
    return true;
}

bool PreviewReaderCore::ReadFrame(int32_t frame, SurfaceDesc& picture)
{
    if (frame < 0)
        frame = 0;
    if (frame != heldIndex && !(ended && frame > heldIndex)) {
        const bool forward = frame >= nextIndex && frame - nextIndex < kForwardLimit && !ended;
        if (!forward && !Position(frame))
            return false;
        // Frames before the wanted one are decoded and converted as a conversion would;
        // past the end, the last picture stands for every later frame.
        while (nextIndex <= frame && Step()) {
        }
    }
    if (heldIndex < 0)
        return false;
    picture.dwWidth = static_cast<uint32_t>(layout.displayWidth);
    picture.dwHeight = static_cast<uint32_t>(layout.displayHeight);
    picture.lPitch = pitch;
    picture.lpSurface = pixels.data();
    return true;
}

PreviewReader::PreviewReader() = default;
PreviewReader::~PreviewReader() = default;

bool PreviewReader::Open(const std::string& newPath)
{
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
    return core && core->ReadFrame(frame, picture);
}

int64_t PreviewReader::DecodedFrames() const
{
    return core ? core->video.Decoded() : 0;
}

int64_t PreviewReader::Seeks() const
{
    return core ? core->seeks : 0;
}
