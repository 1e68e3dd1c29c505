// Pictures the decoding thread reduces before they are delivered: they must be
// the pictures the frame buffer's own resizing makes of the full-size ones
// (area averaging), both from the stream and through a whole job; and a stream
// refuses sizes it cannot deliver.
#include "convert/FakeEncoderDialog.h"
#include "convert/TestMedia.h"

#include "app/AppState.h"
#include "convert/VideoSupply.h"
#include "imaging/TFullDib.h"
#include "media/MediaFileTable.h"
#include "platform/ColourConversion.h"
#include "platform/MediaStream.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "support/StreamPictures.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A picture with smooth colour and fine detail, as lossless 4:2:0 video.
std::string MakeDetailedClip(TempFolder& folder, const std::string& name, int width, int height,
                             const std::string& extraFilter = "", const std::string& codec = "ffv1")
{
    const std::string path = folder.File(name);
    std::string log;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string video = "mandelbrot=size=" + size + ":rate=25,hue=s=0.5,noise=alls=10:allf=t";
    if (!extraFilter.empty())
        video += "," + extraFilter;
    EXPECT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", video, "-f",
                             "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.2", "-c:v", codec,
                             "-pix_fmt", "yuv420p", "-c:a", codec == "ffv1" ? "pcm_s16le" : "aac", path},
                            &log),
              0)
        << log;
    return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Packed rows of 4-byte pixels as a frame buffer.
bool Capture(TFullDib& frame, std::vector<uint8_t>& picture, int width, int height)
{
    SurfaceDesc surface;
    surface.dwWidth = static_cast<uint32_t>(width);
    surface.dwHeight = static_cast<uint32_t>(height);
    surface.lPitch = width * 4;
    surface.lpSurface = picture.data();
    return frame.CaptureSurface(surface);
}

/// PSNR of the luma of two frame buffers of one size.
double LumaPsnr(const TFullDib& a, const TFullDib& b)
{
    auto luma = [](const TFullDib& picture) {
        const int chroma = ((picture.Width + 1) / 2) * ((picture.Height + 1) / 2);
        std::vector<uint8_t> y(static_cast<size_t>(picture.Width) * picture.Height);
        std::vector<uint8_t> u(static_cast<size_t>(chroma));
        std::vector<uint8_t> v(u.size());
        ConvertBgrxToYuv420(picture.Bits, picture.Stride, picture.Width, picture.Height, y.data(), picture.Width,
                            u.data(), (picture.Width + 1) / 2, v.data(), (picture.Width + 1) / 2,
                            ColourMatrix::Bt601, ColourRange::Limited);
        return y;
    };
    const std::vector<uint8_t> lumaA = luma(a);
    const std::vector<uint8_t> lumaB = luma(b);
    double squares = 0.0;
    for (size_t i = 0; i < lumaA.size(); ++i)
        squares += (lumaA[i] - lumaB[i]) * (lumaA[i] - lumaB[i]);
    const double mean = squares / static_cast<double>(lumaA.size());
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

/// The first picture of path, delivered at width x height (0 x 0: as decoded).
std::vector<uint8_t> FirstPicture(const std::string& path, uint32_t width = 0, uint32_t height = 0)
{
    MediaStream stream;
    EXPECT_EQ(stream.OpenFile(path.c_str(), kPrimaryVideo), S_OK);
    if (width > 0) {
        EXPECT_EQ(stream.SetPictureSize(width, height), S_OK);
    }
    std::vector<std::vector<uint8_t>> pictures = ReadPictures(stream, 1);
    return pictures.empty() ? std::vector<uint8_t>{} : pictures[0];
}

/// PSNR of a plane against its exact area average that only area averaging reaches.
constexpr double kAreaAveraged = 55.0;

struct Reduction {
    int sourceWidth, sourceHeight;
    int width, height;
};

class ReducedPicturesTest : public ::testing::Test {
protected:
    TempFolder folder;
};

/// A plane reduced to targetWidth x targetHeight by exact area averaging, in double precision.
std::vector<double> AreaAverage(const uint8_t* plane, int width, int height, int targetWidth, int targetHeight)
{
    // Target sample j covers source samples j * step to (j + 1) * step; each source sample
    // counts with the part of it that lies inside.
    auto average = [](const auto& sample, int from, int to, int j) {
        const double step = static_cast<double>(from) / to;
        const double low = j * step;
        const double high = (j + 1) * step;
        double sum = 0.0;
        for (int i = static_cast<int>(low); i < from && i < high; ++i)
            sum += (std::min(high, i + 1.0) - std::max(low, static_cast<double>(i))) * sample(i);
        return sum / step;
    };
    std::vector<double> rows(static_cast<size_t>(targetWidth) * height);
    for (int y = 0; y < height; ++y)
        for (int j = 0; j < targetWidth; ++j)
            rows[static_cast<size_t>(y) * targetWidth + j] = average(
                [&](int i) { return static_cast<double>(plane[static_cast<size_t>(y) * width + i]); }, width,
                targetWidth, j);
    std::vector<double> reduced(static_cast<size_t>(targetWidth) * targetHeight);
    for (int k = 0; k < targetHeight; ++k)
        for (int j = 0; j < targetWidth; ++j)
            reduced[static_cast<size_t>(k) * targetWidth + j] = average(
                [&](int i) { return rows[static_cast<size_t>(i) * targetWidth + j]; }, height, targetHeight, k);
    return reduced;
}

double PlanePsnr(const std::vector<double>& expected, const uint8_t* plane)
{
    double squares = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
        squares += (expected[i] - plane[i]) * (expected[i] - plane[i]);
    const double mean = squares / static_cast<double>(expected.size());
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// The delivered picture, turned back into planes, is the decoded planes reduced by
// area averaging: about 59 dB on every plane (the conversion's rounding), where a
// bicubic reduction measures 42 to 53 dB and a point-sampled one 32 to 44.
TEST_F(ReducedPicturesTest, StreamDeliversPlanesReducedByAreaAveraging)
{
    const Reduction reductions[] = {
        {640, 480, 352, 288},   // PAL VCD, stretched
        {1280, 720, 720, 480},  // HD into NTSC DVD (BT.709 pictures)
        {720, 576, 704, 576},   // one direction only
        {1280, 720, 720, 405},  // odd height
        {352, 288, 351, 287},   // barely smaller, odd
    };
    for (const Reduction& r : reductions) {
        SCOPED_TRACE(std::to_string(r.sourceWidth) + "x" + std::to_string(r.sourceHeight) + " to " +
                     std::to_string(r.width) + "x" + std::to_string(r.height));
        const std::string clip = MakeDetailedClip(folder, "detail.mkv", r.sourceWidth, r.sourceHeight);
        const std::string raw = folder.File("detail.yuv");
        ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-frames:v", "1",
                                 "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}),
                  0);
        const std::vector<uint8_t> decoded = ReadFileBytes(raw);
        const int chromaWidth = (r.sourceWidth + 1) / 2;
        const int chromaHeight = (r.sourceHeight + 1) / 2;
        ASSERT_EQ(decoded.size(), static_cast<size_t>(r.sourceWidth) * r.sourceHeight +
                                      2 * static_cast<size_t>(chromaWidth) * chromaHeight);

        const std::vector<uint8_t> reduced = FirstPicture(clip, r.width, r.height);
        ASSERT_EQ(reduced.size(), static_cast<size_t>(r.width) * r.height * 4);
        const int targetChromaWidth = (r.width + 1) / 2;
        const int targetChromaHeight = (r.height + 1) / 2;
        std::vector<uint8_t> y(static_cast<size_t>(r.width) * r.height);
        std::vector<uint8_t> u(static_cast<size_t>(targetChromaWidth) * targetChromaHeight);
        std::vector<uint8_t> v(u.size());
        const bool hd = r.sourceWidth > 1024 || r.sourceHeight > 576;
        ConvertBgrxToYuv420(reduced.data(), r.width * 4, r.width, r.height, y.data(), r.width, u.data(),
                            targetChromaWidth, v.data(), targetChromaWidth,
                            hd ? ColourMatrix::Bt709 : ColourMatrix::Bt601, ColourRange::Limited);

        const uint8_t* planeU = decoded.data() + static_cast<size_t>(r.sourceWidth) * r.sourceHeight;
        const uint8_t* planeV = planeU + static_cast<size_t>(chromaWidth) * chromaHeight;
        EXPECT_GE(PlanePsnr(AreaAverage(decoded.data(), r.sourceWidth, r.sourceHeight, r.width, r.height), y.data()),
                  kAreaAveraged);
        EXPECT_GE(PlanePsnr(AreaAverage(planeU, chromaWidth, chromaHeight, targetChromaWidth, targetChromaHeight),
                            u.data()),
                  kAreaAveraged);
        EXPECT_GE(PlanePsnr(AreaAverage(planeV, chromaWidth, chromaHeight, targetChromaWidth, targetChromaHeight),
                            v.data()),
                  kAreaAveraged);
    }
}

TEST_F(ReducedPicturesTest, StreamRefusesSizesItCannotDeliver)
{
    const std::string clip = MakeDetailedClip(folder, "plain.mkv", 320, 240);
    const std::string turned = MakeDetailedClip(folder, "turned.mp4", 320, 240, "", "libx264");
    const std::string rotated = folder.File("rotated.mp4");
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", turned, "-c", "copy",
                             "-metadata:s:v:0", "rotate=90", rotated}),
              0);
    struct Refusal {
        const char* name;
        const std::string* path;
        uint32_t width, height;
    } refusals[] = {
        {"wider than the picture", &clip, 321, 240},
        {"taller than the picture", &clip, 320, 241},
        {"no width", &clip, 0, 240},
        {"no height", &clip, 320, 0},
        {"a picture that is turned", &rotated, 120, 160},
    };
    for (const Refusal& r : refusals) {
        MediaStream stream;
        ASSERT_EQ(stream.OpenFile(r.path->c_str(), kPrimaryVideo), S_OK) << r.name;
        uint32_t shownWidth = 0;
        uint32_t shownHeight = 0;
        ASSERT_EQ(stream.GetVideoSize(&shownWidth, &shownHeight), S_OK);
        EXPECT_EQ(stream.SetPictureSize(r.width, r.height), E_FAIL) << r.name;
        // Nothing changed: pictures come at their shown size.
        uint32_t width = 0;
        uint32_t height = 0;
        ASSERT_EQ(stream.GetPictureSize(&width, &height), S_OK);
        EXPECT_EQ(width, shownWidth) << r.name;
        EXPECT_EQ(height, shownHeight) << r.name;
        EXPECT_EQ(ReadPictures(stream, 1).at(0).size(), static_cast<size_t>(shownWidth) * shownHeight * 4) << r.name;
    }

    // Once pictures are decoded, the size is fixed.
    MediaStream running;
    ASSERT_EQ(running.OpenFile(clip.c_str(), kPrimaryVideo), S_OK);
    ASSERT_EQ(ReadPictures(running, 1).size(), 1u);
    EXPECT_EQ(running.SetPictureSize(160, 120), E_FAIL);
    MediaStream ahead;
    ASSERT_EQ(ahead.OpenFile(clip.c_str(), kPrimaryVideo), S_OK);
    ASSERT_EQ(ahead.SetRunning(), S_OK);
    ASSERT_EQ(ahead.DecodeAhead(), S_OK);
    EXPECT_EQ(ahead.SetPictureSize(160, 120), E_FAIL);
    // An audio-only stream delivers no pictures.
    MediaStream audio;
    ASSERT_EQ(audio.OpenFile(clip.c_str(), kPrimaryAudio), S_OK);
    EXPECT_EQ(audio.SetPictureSize(160, 120), E_FAIL);
}

/// One job's first frame against the frame buffer's own shaping of the full-size picture.
struct JobCase {
    const char* name;
    int width, height;
    const char* sar;  ///< As ffmpeg's setsar reads it.
    int outputType;   ///< 1 VCD, 3 SVCD, 4 DVD.
    bool pal;
    bool stretch;
    int cropWidth, cropHeight;  ///< 0: no crop.
};

void PrintTo(const JobCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReducedJobTest : public FakeEncoderDialogTest, public ::testing::WithParamInterface<JobCase> {
protected:
    void SetUp() override
    {
        FakeEncoderDialogTest::SetUp();
        // As the module asks: the input's stream reads only audio when the pictures start.
        TheFakeEncoder().audioFirst = true;
    }
};

TEST_P(ReducedJobTest, FirstFrameIsTheShapedFullPicture)
{
    const JobCase& c = GetParam();
    const std::string clip =
        MakeDetailedClip(folder, "clip.mkv", c.width, c.height, std::string("setsar=") + c.sar);
    ASSERT_TRUE(dialog->AppendInput(clip.c_str()));
    dialog->OutputTypeClicked(c.outputType);
    dialog->StandardClicked(c.pal);
    // Into a frame shown 4:3 (Widescreen off): the window now follows the input by default.
    dialog->aspectChoice = AspectChoice::kStandard;
    MediaFileRecord& record = MediaFileTable[0];
    record.scaleStretch = c.stretch;
    record.scaleAsIs = false;
    record.scaleKeepAspect = !c.stretch;
    record.cropLeft = 4;
    record.cropTop = 2;
    record.cropWidth = c.cropWidth;
    record.cropHeight = c.cropHeight;
    dialog->Convert();

    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    const int frameWidth = pulled.job.frameWidth;
    const int frameHeight = pulled.job.frameHeight;
    ASSERT_EQ(pulled.firstFrame.size(), static_cast<size_t>(frameWidth) * frameHeight * 4);

    // The full-size picture through the same settings, as the output pane shows it. The
    // stream of the input is closed while the job's objects are rebuilt, so a fresh one reads it.
    std::vector<uint8_t> full = FirstPicture(clip);
    TFullDib expected(nullptr);
    ASSERT_TRUE(Capture(expected, full, c.width, c.height));
    ASSERT_EQ(ShapeFrame(expected, 0, frameWidth, frameHeight), kFrameOk);
    std::vector<uint8_t> first = pulled.firstFrame;
    TFullDib delivered(nullptr);
    ASSERT_TRUE(Capture(delivered, first, frameWidth, frameHeight));
    // The pulled frame is kept bottom row first, as delivered; the capture turned it once more.
    ASSERT_TRUE(delivered.FlipVertical());
    ASSERT_EQ(expected.Width, delivered.Width);
    ASSERT_EQ(expected.Height, delivered.Height);
    // Luma, which does not depend on how the colours were reduced: a picture one pixel
    // off, or scaled to another size, measures below 30 dB.
    EXPECT_GE(LumaPsnr(expected, delivered), 50.0);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ReducedJobTest,
    ::testing::Values(JobCase{"StretchIntoPalVcd", 640, 480, "1/1", 1, true, true, 0, 0},
                      JobCase{"FitHdIntoNtscDvd", 1280, 720, "1/1", 4, false, false, 0, 0},
                      JobCase{"Anamorphic169IntoPalVcd", 720, 576, "64/45", 1, true, false, 0, 0},
                      JobCase{"CroppedIntoPalVcd", 640, 480, "1/1", 1, true, true, 600, 440}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

} // namespace
