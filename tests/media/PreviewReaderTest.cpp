// The preview panes' reader: on its thread it answers the newest request with
// the same picture it gives on the calling thread and that a reading from the
// start arrives at; a step past a key frame seeks, and only the picture asked
// for is converted; closing it while it reads is safe, and a closed reader
// holds its file no more.
#include "platform/MediaSource.h"
#include "platform/PreviewReader.h"
#include "platform/VideoTiming.h"
#include "support/SharedFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kGop = 25;

/// frames of moving test pattern at 25 frames per second, MPEG-4 Part 2 with a key frame every
/// gop frames, no B-pictures.
bool MakeClip(const std::string& path, const char* size, int frames, int gop)
{
    return RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       std::string("testsrc=s=") + size + ":r=25", "-frames:v", std::to_string(frames), "-c:v",
                       "mpeg4", "-q:v", "3", "-g", std::to_string(gop), "-bf", "0", path})
               .exitCode
           == 0;
}

const SharedFixtureSet kClips("preview-reader-clips", [](const std::string& folder) {
    // The long group of pictures makes a far frame take a while to reach.
    return MakeClip(folder + "/gop.avi", "64x48", kFrames, kGop)
           && MakeClip(folder + "/long-gop.avi", "320x240", kFrames, kFrames);
});

std::string Clip(const char* name)
{
    return kClips.File(name);
}

/// The rows of a picture, without their padding.
std::vector<uint8_t> Rows(const SurfaceDesc& picture)
{
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < picture.dwHeight; ++y) {
        const auto* row = static_cast<const uint8_t*>(picture.lpSurface) + static_cast<size_t>(y) * picture.lPitch;
        rows.insert(rows.end(), row, row + picture.dwWidth * 4);
    }
    return rows;
}

/// Every frame's picture as a reading from the start delivers it, up to last (past the end:
/// the last picture stands).
std::vector<std::vector<uint8_t>> PicturesFromTheStart(const std::string& path, int last)
{
    MediaLayout layout;
    EXPECT_TRUE(FindMediaLayout(path.c_str(), layout));
    VideoTiming video;
    EXPECT_TRUE(video.Open(path.c_str(), layout));
    const int pitch = layout.displayWidth * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * layout.displayHeight);
    std::vector<std::vector<uint8_t>> pictures;
    for (int frame = 0; frame <= last; ++frame) {
        if (video.Next(pixels.data(), pitch) != VideoTiming::Outcome::kPicture) {
            EXPECT_GE(frame, kFrames) << "the clip ended early";
        }
        pictures.push_back(pixels);
    }
    return pictures;
}

class PreviewReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(kClips.Folder().empty()); }

    /// Asks reader for frame of path and waits for its answer.
    static PreviewPicture Answer(PreviewReader& reader, const std::string& path, int32_t frame)
    {
        reader.Request(path, frame);
        reader.WaitIdle();
        PreviewPicture picture;
        EXPECT_TRUE(reader.TakePicture(picture)) << "frame " << frame;
        return picture;
    }
};

TEST_F(PreviewReaderTest, AnswersAreThePicturesAReadingFromTheStartArrivesAt)
{
    const std::string path = Clip("gop.avi");
    const std::vector<std::vector<uint8_t>> expected = PicturesFromTheStart(path, kFrames + 20);
    // Backwards, forwards past key frames, onto one, the same again, past the end by decoding
    // on and by a seek from far before it (the stream's last picture, not the one held before).
    const int32_t frames[] = {120, 20, 24, 25, 26, 60, 60, 299, kFrames + 20, 3, kFrames + 20};
    PreviewReader threaded;
    PreviewReader calling;
    ASSERT_TRUE(calling.Open(path));
    std::atomic<int> told{0};
    threaded.SetReadyCallback([&told] { ++told; });
    for (int32_t frame : frames) {
        SCOPED_TRACE(frame);
        const PreviewPicture picture = Answer(threaded, path, frame);
        ASSERT_TRUE(picture.read);
        EXPECT_EQ(picture.frame, frame);
        const SurfaceDesc surface = picture.Surface();
        EXPECT_TRUE(Rows(surface) == expected[frame]);
        SurfaceDesc direct;
        ASSERT_TRUE(calling.ReadFrame(frame, direct));
        EXPECT_TRUE(Rows(direct) == expected[frame]);
    }
    EXPECT_EQ(told.load(), static_cast<int>(std::size(frames)));
    // A file that cannot be read is answered too, without a picture.
    const PreviewPicture missing = Answer(threaded, Clip("none.avi"), 5);
    EXPECT_FALSE(missing.read);
}

/// A step from one frame to another: whether it seeks.
struct StepCase {
    int32_t from;
    int32_t to;
    bool seeks;
};

TEST_F(PreviewReaderTest, AStepPastAKeyFrameSeeksAndOnlyTheFrameAskedForIsConverted)
{
    // Key frames at 0, 25, 50, ...
    const StepCase cases[] = {
        {20, 24, false}, // within the group
        {20, 30, true},  // past the key frame at 25
        {20, 25, true},  // onto it
        {24, 25, false}, // the next frame is the key frame: decoding on decodes just that
        {30, 29, true},  // back
        {30, 77, true},  // far
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        PreviewReader reader;
        SurfaceDesc picture;
        ASSERT_TRUE(reader.Open(Clip("gop.avi")));
        ASSERT_TRUE(reader.ReadFrame(c.from, picture));
        const int64_t seeks = reader.Seeks();
        const int64_t converted = reader.ConvertedFrames();
        ASSERT_TRUE(reader.ReadFrame(c.to, picture));
        EXPECT_EQ(reader.Seeks() - seeks, c.seeks ? 1 : 0);
        EXPECT_EQ(reader.ConvertedFrames() - converted, 1);
    }
    // A far frame decodes its group of pictures from the key frame before it and converts
    // nothing on the way.
    PreviewReader far;
    SurfaceDesc picture;
    ASSERT_TRUE(far.Open(Clip("gop.avi")));
    ASSERT_TRUE(far.ReadFrame(290, picture));
    EXPECT_LE(far.DecodedFrames(), kGop + 1);
    EXPECT_EQ(far.ConvertedFrames(), 1);
    // The same frame again is neither decoded nor converted again.
    const int64_t decoded = far.DecodedFrames();
    ASSERT_TRUE(far.ReadFrame(290, picture));
    EXPECT_EQ(far.DecodedFrames(), decoded);
    EXPECT_EQ(far.ConvertedFrames(), 1);
}

TEST_F(PreviewReaderTest, ANewerRequestSupersedesTheOnesBeforeIt)
{
    const std::string path = Clip("long-gop.avi");
    const std::vector<std::vector<uint8_t>> expected = PicturesFromTheStart(path, 12);
    PreviewReader reader;
    std::atomic<int> told{0};
    reader.SetReadyCallback([&told] { ++told; });
    // A far frame (the whole group of pictures to decode), then two near ones while it runs.
    reader.Request(path, 290);
    reader.Request(path, 5);
    const uint64_t newest = reader.Request(path, 12);
    reader.WaitIdle();
    PreviewPicture picture;
    ASSERT_TRUE(reader.TakePicture(picture));
    EXPECT_EQ(picture.request, newest);
    EXPECT_EQ(picture.frame, 12);
    ASSERT_TRUE(picture.read);
    EXPECT_TRUE(Rows(picture.Surface()) == expected[12]);
    // The superseded requests got no answer of their own to take, and nothing is left.
    EXPECT_GE(told.load(), 1);
    EXPECT_LE(told.load(), 2);
    EXPECT_FALSE(reader.TakePicture(picture));
}

TEST_F(PreviewReaderTest, ClosingWhileAFarFrameIsReadGivesItUp)
{
    const std::string path = Clip("long-gop.avi");
    for (int round = 0; round < 3; ++round) {
        auto reader = std::make_unique<PreviewReader>();
        reader->Request(path, 299);
        // Closed at once, while the group of pictures is decoded: its answer never comes.
        reader.reset();
    }
    // And a reader whose file changes under a running read answers for the new one.
    PreviewReader reader;
    reader.Request(path, 299);
    const PreviewPicture picture = Answer(reader, Clip("gop.avi"), 7);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.path, Clip("gop.avi"));
    EXPECT_EQ(picture.width, 64);
}

/// Descriptors of this process open on path.
int ReadersOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    int readers = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        readers += std::filesystem::read_symlink(entry.path(), linkError) == wanted && !linkError;
    }
    return readers;
}

TEST_F(PreviewReaderTest, ClosedItLetsGoOfTheFileAndTheNextRequestOpensItAgain)
{
    const std::string path = Clip("gop.avi");
    PreviewReader reader;
    // On the reader's thread and on the calling thread alike.
    ASSERT_TRUE(Answer(reader, path, 30).read);
    EXPECT_EQ(ReadersOf(path), 1);
    reader.Close();
    EXPECT_EQ(ReadersOf(path), 0);
    EXPECT_TRUE(reader.Path().empty());
    const PreviewPicture again = Answer(reader, path, 31);
    ASSERT_TRUE(again.read);
    EXPECT_EQ(again.frame, 31);
    reader.Close();
    ASSERT_TRUE(reader.Open(path));
    SurfaceDesc picture;
    ASSERT_TRUE(reader.ReadFrame(5, picture));
    EXPECT_EQ(ReadersOf(path), 1);
    reader.Close();
    EXPECT_EQ(ReadersOf(path), 0);
}

} // namespace
