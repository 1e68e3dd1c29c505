/*
 * Takes the place of the encoder module: instead of coding a job, it pulls the frames and sound
 * through the job's callbacks and records what came. The program gets a table of plain functions,
 * which share their state through the one object TheFakeEncoder returns. Pass, rates and the YUV
 * callback are announced before a job starts; the start takes them, pulls, resets them and appends
 * the record to the list of jobs. The value returned for each job can be set beforehand.
 */
#include "convert/FakeEncoder.h"

#include "platform/ColourConversion.h"

#include <utility>

namespace {

int FakeInit()
{
    ++TheFakeEncoder().initCalls;
    return 0;
}

int FakeOption(void*)
{
    ++TheFakeEncoder().optionCalls;
    return 0;
}

int FakeShow()
{
    return 0;
}

int FakeEnd()
{
    return 0;
}

// Held until the next FakeStart, which stores it with the job and puts back 0, so a pass counts
// for one job only.
int FakePass(int pass)
{
    TheFakeEncoder().nextPass = pass;
    return 0;
}

// Only the video rate is kept. FakeStart puts back -1 after taking it, which tells a job without
// announced rates from one given 0.
int FakeRates(int videoKbps, int)
{
    TheFakeEncoder().nextVideoKbps = videoKbps;
    return 0;
}

int FakeYuvFrames(YuvFrameCallbackFn callback)
{
    TheFakeEncoder().nextYuvCallback = callback;
    return 0;
}

/// A frame as the module codes it, from the planes or the pixels the program gave.
std::vector<uint8_t> CodedFrame(const EncodeJob& job, const YuvPicture& picture, const uint8_t* pixels, int stride)
{
    const int width = job.frameWidth;
    const int height = job.frameHeight;
    // Chroma has half the size each way, rounded up so that an odd last column or row keeps its
    // sample. For 720 x 576 that is 414,720 bytes of luma and twice 103,680 of chroma.
    const int chromaWidth = (width + 1) / 2;
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    std::vector<uint8_t> coded(luma + 2 * chroma);
    uint8_t* y = coded.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    const ColourRange range = picture.range == kYuvRangeFull ? ColourRange::Full : ColourRange::Limited;
    // Whatever comes in, the result is BT.601 in limited range, so frames given in different forms
    // can be compared. BT.709 planes change matrix by way of pixels; other planes are converted
    // directly.
    if (picture.planes[0] && picture.matrix == kYuvMatrixBt709)
        ConvertYuv420ThroughPixels(picture.planes[0], picture.pitches[0], picture.planes[1], picture.pitches[1],
                                   picture.planes[2], picture.pitches[2], width, height, ColourMatrix::Bt709, range, y,
                                   width, u, chromaWidth, v, chromaWidth, ColourMatrix::Bt601, ColourRange::Limited);
    else if (picture.planes[0])
        ConvertYuv420Colours(picture.planes[0], picture.pitches[0], picture.planes[1], picture.pitches[1],
                             picture.planes[2], picture.pitches[2], width, height, ColourMatrix::Bt601, range, y, width,
                             u, chromaWidth, v, chromaWidth, ColourMatrix::Bt601, ColourRange::Limited);
    else
        ConvertBgrxToYuv420(pixels + static_cast<std::ptrdiff_t>(stride) * (height - 1), -stride, width, height, y,
                            width, u, chromaWidth, v, chromaWidth, ColourMatrix::Bt601, ColourRange::Limited);
    return coded;
}

void PullVideo(PulledJob& pulled)
{
    const EncodeJob& job = pulled.job;
    FakeEncoder& fake = TheFakeEncoder();
    for (int frame = job.firstFrameNumber; frame <= job.lastFrameNumber; ++frame) {
        // The running job is not in the list yet, so the list's size is its index, counted from 0.
        // The cancel comes before the frame is asked for, and the loop itself goes on.
        if (fake.cancel && fake.cancelJob == static_cast<int>(fake.jobs.size()) && fake.cancelAtFrame == frame)
            fake.cancel();
        int stride = 0;
        uint8_t* pixels = nullptr;
        YuvPicture picture{};
        // The YUV callback goes first when one was announced. The pixel callback leaves picture
        // zeroed, and a null first plane is what marks a frame as pixels below.
        int result = fake.nextYuvCallback ? fake.nextYuvCallback(static_cast<unsigned>(frame), &stride, &pixels, &picture)
                                          : job.videoCallback(static_cast<unsigned>(frame), &stride, &pixels);
        pulled.frameResults.push_back(result);
        if (fake.keepCoded && result == 0) {
            pulled.coded.push_back(CodedFrame(job, picture, pixels, stride));
            pulled.asPlanes.push_back(picture.planes[0] != nullptr);
        }
        // Planes have no pixels to keep or read stripes from.
        const bool asPixels = result == 0 && !picture.planes[0] && stride == job.frameWidth * 4;
        if (asPixels && pulled.firstFrame.empty())
            pulled.firstFrame.assign(pixels, pixels + static_cast<std::size_t>(stride) * job.frameHeight);
        // An empty entry stands for a failed frame or one of planes, so that frames keeps step
        // with frameResults; coded has entries for successful frames only.
        if (fake.keepFrames)
            pulled.frames.push_back(asPixels ? std::vector<uint8_t>(pixels, pixels + static_cast<std::size_t>(stride) * job.frameHeight)
                                             : std::vector<uint8_t>{});
        pulled.frameCounters.push_back(asPixels ? ReadStripes(pixels, job.frameWidth, job.frameHeight) : -1);
        if (result != 0 && TheFakeEncoder().stopAtFailure)
            break;
        if (TheFakeEncoder().afterFrame)
            TheFakeEncoder().afterFrame(frame);
    }
}

void PullAudio(PulledJob& pulled)
{
    const EncodeJob& job = pulled.job;
    if (!job.audioEnabled)
        return;
    // The last sample number is included, and each sample is a left and a right value: samples 0
    // to 47,999 want 96,000 values.
    const std::size_t wanted = static_cast<std::size_t>(job.lastSampleNumber - job.firstSampleNumber + 1) * 2;
    while (pulled.audio.size() < wanted) {
        int count = 0;
        int bytes = 0;
        int16_t* buffer = nullptr;
        int result = job.audioCallback(0, &count, &bytes, &buffer);
        pulled.audioResults.push_back(result);
        // An empty chunk ends the loop, which would otherwise never finish. Four bytes a sample
        // means two channels of 16 bits.
        if (result != 0 || count <= 0 || bytes != count * 4)
            break;
        // The chunk is kept whole, so the sound may run past the wanted length.
        pulled.audio.insert(pulled.audio.end(), buffer, buffer + count * 2);
    }
}

int FakeStart(EncodeJob* job)
{
    FakeEncoder& fake = TheFakeEncoder();
    PulledJob pulled;
    pulled.job = *job;
    pulled.outputName = job->outputFileName ? job->outputFileName : "";
    pulled.pass = std::exchange(fake.nextPass, 0);
    pulled.announcedVideoKbps = std::exchange(fake.nextVideoKbps, -1);
    // Clears the YUV callback on every way out, but only after the pulls below have used it, so
    // the next job must announce its own.
    struct ForgetCallback {
        ~ForgetCallback() { TheFakeEncoder().nextYuvCallback = nullptr; }
    } forget;
    if (fake.pull) {
        if (fake.audioFirst) {
            PullAudio(pulled);
            PullVideo(pulled);
        } else {
            PullVideo(pulled);
            PullAudio(pulled);
        }
    }
    // Taken before the job is appended, so results[0] answers the first job; jobs beyond the
    // list's end count as completed.
    std::size_t index = fake.jobs.size();
    fake.jobs.push_back(std::move(pulled));
    return index < fake.results.size() ? fake.results[index] : kEncoderCompleted;
}

} // namespace

// The switches are read from the shared object when the table is made, so they must be set before.
// Without them the optional entries keep their defaults.
EncoderEntryPoints FakeEncoder::EntryPoints()
{
    EncoderEntryPoints points;
    points.init = FakeInit;
    points.start = FakeStart;
    points.end = FakeEnd;
    points.show = FakeShow;
    points.option = FakeOption;
    if (TheFakeEncoder().yuvFrames)
        points.yuvFrames = FakeYuvFrames;
    if (TheFakeEncoder().passes) {
        points.pass = FakePass;
        points.rates = FakeRates;
    }
    return points;
}

// Made at the first call and kept until the program ends, so settings and recorded jobs last from
// one test to the next unless reset.
FakeEncoder& TheFakeEncoder()
{
    static FakeEncoder fake;
    return fake;
}

// Reads a number from 0 to 1023 out of ten vertical stripes on the middle row, the leftmost being
// the lowest bit. Each is sampled at its centre, for width 720 at x = 36, 108 and so on to 684;
// first and third bright give 5. Rows must be packed at four bytes a pixel.
int ReadStripes(const uint8_t* pixels, int width, int height)
{
    const uint8_t* row = pixels + static_cast<std::size_t>(height / 2) * width * 4;
    int value = 0;
    for (int bit = 0; bit < 10; ++bit) {
        int x = bit * width / 10 + width / 20;
        const uint8_t* pixel = row + x * 4;
        int brightness = (pixel[0] + pixel[1] + pixel[2]) / 3;
        if (brightness > 128)
            value |= 1 << bit;
    }
    return value;
}
