// Frame pipeline timings against libswscale doing the same scaling on BGRA
// frames in the same run. Prints milliseconds per frame and our/libswscale.
extern "C" {
#include <libswscale/swscale.h>
}

#include "imaging/TFullDib.h"
#include "platform/ColourConversion.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// Processor time of this thread: the machine may be shared with other work,
/// and waiting for a core is not time spent by the code measured.
struct Clock {
    using time_point = std::chrono::duration<double, std::milli>;
    // Returns a plain count of milliseconds, not a calendar time, so only the difference of two
    // calls means anything. Only the calling thread is counted: work handed to other threads would
    // not show in the figures.
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Both parts become milliseconds: 2 s and 500000 ns give 2000 + 0.5 = 2000.5.
        return time_point(t.tv_sec * 1e3 + t.tv_nsec / 1e6);
    }
};

// Recorded rounds per measurement; the warm-up rounds come on top.
constexpr int kFrames = 300;

/// A top-down BGRA frame with smooth gradients and some noise, padded rows.
struct Frame {
    int width;
    int height;
    // Bytes from one row to the next, not pixels. It must stay declared above bytes, whose size is
    // computed from it during construction.
    int pitch;
    std::vector<uint8_t> bytes;
    Frame(int w, int h) : width(w), height(h), pitch(4 * w + 64), bytes(static_cast<size_t>(pitch) * h)
    {
        // The fixed seed gives the same picture in every run, so figures from different runs
        // compare like with like.
        std::mt19937 random(7);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are found through pitch because 64 bytes of padding follow the pixels: at
                // width 640 a row holds 2560 bytes but the next begins 2624 further on. The
                // padding itself stays zero.
                uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + 4 * x];
                // The cast wraps instead of clamping. At x = 639 of 640 the gradient gives 254,
                // and noise of 15 makes 269, stored as 13, so the bright edge carries some dark
                // specks.
                p[0] = static_cast<uint8_t>(x * 255 / w + random() % 16);
                p[1] = static_cast<uint8_t>(y * 255 / h + random() % 16);
                p[2] = static_cast<uint8_t>((x + y) & 0xFF);
                p[3] = 0xFF;
            }
    }
    // Hands out a pointer into bytes, not a copy, so the Frame has to outlive every use of the
    // descriptor.
    SurfaceDesc Desc() { return {uint32_t(width), uint32_t(height), pitch, bytes.data()}; }
};

/// Milliseconds per call of timed, each call preceded by the untimed prepare.
double MsPerFrame(const std::function<void()>& prepare, const std::function<void()>& timed)
{
    // Ten unrecorded rounds let caches and reused buffers settle before anything is measured.
    for (int i = 0; i < 10; ++i) {
        prepare();
        timed();
    }
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        prepare();
        // The clock starts after prepare has returned, which keeps its cost out of the sample.
        const auto start = Clock::now();
        timed();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The median keeps a few disturbed rounds from shifting the result. With 300 samples index 150
    // is the upper of the two middle values.
    return times[times.size() / 2];
}

/// Median milliseconds of ours and theirs, timed alternately frame by frame so
/// that a busy machine weighs on both alike.
std::pair<double, double> MsPerFramePair(const std::function<void()>& prepare, const std::function<void()>& ours,
                                         const std::function<void()>& theirs)
{
    std::vector<double> oursTimes, theirTimes;
    // 310 rounds run, and the check on i below drops the first 10, leaving 300 samples for each
    // side.
    for (int i = 0; i < kFrames + 10; ++i) {
        // Runs once per round, before ours only. Whatever theirs reads must therefore not depend
        // on state that ours changes.
        prepare();
        auto start = Clock::now();
        ours();
        const double a = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Restarted so that the bookkeeping after ours is not charged to theirs.
        start = Clock::now();
        theirs();
        const double b = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (i >= 10) {
            oursTimes.push_back(a);
            theirTimes.push_back(b);
        }
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(theirTimes.begin(), theirTimes.end());
    // Each list was sorted by itself, so the two medians may come from different rounds.
    return {oursTimes[oursTimes.size() / 2], theirTimes[theirTimes.size() / 2]};
}

void Report(const char* name, double ours, double theirs, const char* theirName)
{
    // A ratio below 1 means ours is faster: 2 ms against 4 ms prints 0.50.
    std::printf("%-50s ours %7.3f ms/frame   %-10s %7.3f ms/frame   ratio %.2f\n", name, ours, theirName, theirs, ours / theirs);
}

/// libswscale scaling a frame into a (possibly larger, zeroed) BGRA frame at
/// the same place as ours, against our Resize of the captured frame.
void CompareScaling(const char* name, TFullDib& frame, Frame& source, int newWidth, int newHeight, int frameWidth,
                    int frameHeight, int flags)
{
    // Both sides are BGRA, so no colour conversion mixes into the scaling time. The context is
    // built once, outside the timed calls, and its setup cost is not part of the figure.
    SwsContext* context = sws_getContext(source.width, source.height, AV_PIX_FMT_BGRA, newWidth, newHeight, AV_PIX_FMT_BGRA,
                                         flags, nullptr, nullptr, nullptr);
    std::vector<uint8_t> target(static_cast<size_t>(frameWidth) * 4 * frameHeight);
    // Centres the picture: 540 rows in a frame of 576 leave 18 above and 18 below.
    const int top = (frameHeight - newHeight) / 2;
    const int left = (frameWidth - newWidth) / 2;
    const uint8_t* sourcePlanes[] = {source.bytes.data()};
    const int sourceStrides[] = {source.pitch};
    // Points at the first pixel of the centred picture. For top 18, left 0 and a 720-wide frame
    // that is 18 * 720 * 4 = 51840 bytes in.
    uint8_t* targetPlanes[] = {target.data() + (static_cast<size_t>(top) * frameWidth + left) * 4};
    // The stride is that of the whole frame, not of the scaled picture, so each row lands below
    // the last and the margins stay untouched.
    const int targetStrides[] = {frameWidth * 4};
    // The capture is passed as prepare: Resize gets a freshly captured source each round, and the
    // capture is not timed.
    const auto [ours, theirs] = MsPerFramePair(
        [&] { frame.CaptureSurface(source.Desc()); },
        [&] { frame.Resize(newWidth, newHeight, frameWidth, frameHeight); },
        [&] { sws_scale(context, sourcePlanes, sourceStrides, 0, source.height, targetPlanes, targetStrides); });
    sws_freeContext(context);
    Report(name, ours, theirs, "swscale");
}

/// Our colour conversions against libswscale's, both ways, on a frame of noise.
void CompareColour(int width, int height)
{
    std::mt19937 random(5);
    // Rounded up so that an odd last column or row still has a chroma sample: a width of 5 needs
    // 3.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(static_cast<size_t>(chromaWidth) * chromaHeight),
        v(u.size()), bgrx(static_cast<size_t>(width) * 4 * height);
    // The values run from 16 to 235, within the limited range that the conversions below are told
    // to expect.
    for (auto* plane : {&y, &u, &v})
        for (uint8_t& b : *plane)
            b = static_cast<uint8_t>(16 + random() % 220);
    const uint8_t* planes[] = {y.data(), u.data(), v.data()};
    const int strides[] = {width, chromaWidth, chromaWidth};
    uint8_t* pixels[] = {bgrx.data()};
    const int pixelStride[] = {width * 4};
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Two rivals: plain bicubic flags, then the slower settings with accurate rounding and full
    // chroma handling, which the report labels "exact sws".
    for (int flags : {SWS_BICUBIC, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP}) {
        // Width and height are equal on both sides, so libswscale converts without resizing.
        SwsContext* toPixels = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGR0, flags,
                                              nullptr, nullptr, nullptr);
        SwsContext* toYuv = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, flags,
                                           nullptr, nullptr, nullptr);
        const char* kind = flags == SWS_BICUBIC ? "swscale" : "exact sws";
        // Not const, because the second measurement assigns to the same two names. Both sides
        // write into bgrx, and the planes they read stay unchanged during this measurement.
        auto [ours, theirs] = MsPerFramePair(
            [] {},
            [&] {
                ConvertYuv420ToBgrx(y.data(), width, u.data(), chromaWidth, v.data(), chromaWidth, width, height,
                                    bgrx.data(), width * 4, ColourMatrix::Bt601, ColourRange::Limited);
            },
            [&] { sws_scale(toPixels, planes, strides, 0, height, pixels, pixelStride); });
        Report(("YUV 4:2:0 -> BGRX " + size).c_str(), ours, theirs, kind);
        // The planes now become the target. They are filled with noise only once, so the second
        // turn of the flag loop starts from these converted planes.
        uint8_t* yuv[] = {y.data(), u.data(), v.data()};
        const uint8_t* constPixels[] = {bgrx.data()};
        std::tie(ours, theirs) = MsPerFramePair(
            [] {},
            [&] {
                ConvertBgrxToYuv420(bgrx.data(), width * 4, width, height, y.data(), width, u.data(), chromaWidth,
                                    v.data(), chromaWidth, ColourMatrix::Bt601, ColourRange::Limited);
            },
            [&] { sws_scale(toYuv, constPixels, pixelStride, 0, height, yuv, strides); });
        Report(("BGRX -> YUV 4:2:0 " + size).c_str(), ours, theirs, kind);
        sws_freeContext(toPixels);
        sws_freeContext(toYuv);
    }
}

}  // namespace

int main()
{
    // One object serves all the measurements, so each has to capture its own source first.
    TFullDib frame(nullptr);
    Frame vga(640, 480);
    Frame pal(720, 576);
    Frame hd(1280, 720);

    // The one enlargement, by 1.125 in both directions, is set against bilinear scaling; the
    // reductions below are set against area averaging.
    CompareScaling("Resize 640x480 -> 720x540 in 720x576 (bilinear)", frame, vga, 720, 540, 720, 576, SWS_BILINEAR);
    CompareScaling("Resize 720x576 -> 352x288 (area)", frame, pal, 352, 288, 352, 288, SWS_AREA);
    CompareScaling("Resize 720x576 -> 480x384 in 480x480 (area)", frame, pal, 480, 384, 480, 480, SWS_AREA);
    CompareScaling("Resize 1280x720 -> 720x480 (area)", frame, hd, 720, 480, 720, 480, SWS_AREA);
    CompareScaling("Resize 640x480 -> 352x288 (area)", frame, vga, 352, 288, 352, 288, SWS_AREA);
    CompareColour(1280, 720);
    CompareColour(720, 576);

    // Capture and flip have nothing to scale: a plain copy of the frame is the floor.
    std::vector<uint8_t> copy(static_cast<size_t>(720) * 4 * 576);
    // Copies the 2880 pixel bytes of each row (720 * 4), skips the padding and reverses the row
    // order: row 0 goes to offset 575 * 2880.
    const double plainCopy = MsPerFrame([] {}, [&] {
        for (int y = 0; y < 576; ++y)
            std::memcpy(&copy[static_cast<size_t>(575 - y) * 2880], &pal.bytes[static_cast<size_t>(y) * pal.pitch], 2880);
    });
    Report("CaptureSurface 720x576", MsPerFrame([] {}, [&] { frame.CaptureSurface(pal.Desc()); }), plainCopy, "memcpy");
    // Makes sure the frame holds the 720x576 picture, whatever was measured before. The flips then
    // run on each other's results, which keeps the size the same.
    frame.CaptureSurface(pal.Desc());
    Report("FlipVertical 720x576", MsPerFrame([] {}, [&] { frame.FlipVertical(); }), plainCopy, "memcpy");

    // A whole frame of the usual road, and how many blocks it allocates once warm.
    const auto road = [&] {
        frame.CaptureSurface(vga.Desc());
        frame.Deinterlace();
        frame.FlipVertical();
        frame.Crop(8, 8, 624, 464);
        frame.Resize(720, 535, 720, 576);
    };
    const double whole = MsPerFrame([] {}, road);
    // Read only after MsPerFrame has run the road 310 times, so first-time allocations are not
    // counted.
    const std::size_t before = TDib::AllocationCount();
    for (int i = 0; i < 100; ++i)
        road();
    // Dividing by 100.0 keeps fractions: 50 allocations over the 100 passes print as 0.50.
    std::printf("%-50s ours %7.3f ms/frame   block allocations per frame when warm: %.2f\n",
                "capture+deinterlace+flip+crop+fit 640x480", whole, (TDib::AllocationCount() - before) / 100.0);
    return 0;
}
