// A stream read to its end gives its file back: the demuxer (whose index grows
// with the file's length) and the decoder are closed, so a job that has read an
// input's sound to its end keeps only the picture's reader of that input open.
// The stream stays at its end until it is rewound or seeks, and then reads as
// it did the first time.
#include "platform/MediaSource.h"
#include "platform/StreamDecoder.h"
#include "platform/VideoTiming.h"
#include "support/SharedFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const SharedFixtureSet kClips("stream-end-clips", [](const std::string& folder) {
    return RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48:r=25",
                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264",
                       "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", "-ac", "2", folder + "/clip.mp4"})
               .exitCode
           == 0;
});

/// The times of every frame the decoder delivers from where it is to the end.
std::vector<int64_t> TimesToTheEnd(StreamDecoder& decoder)
{
    FramePtr frame(av_frame_alloc());
    std::vector<int64_t> times;
    while (decoder.Next(frame.get())) {
        times.push_back(decoder.TimeOf(frame.get()));
        av_frame_unref(frame.get());
    }
    return times;
}

TEST(StreamEndTest, AStreamReadToItsEndClosesItsFileAndReadsTheSameAfterARewind)
{
    const std::string path = kClips.File("clip.mp4");
    MediaLayout layout;
    ASSERT_TRUE(FindMediaLayout(path.c_str(), layout));
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        SCOPED_TRACE(av_get_media_type_string(type));
        StreamDecoder decoder;
        decoder.Open(path.c_str(), layout, type);
        FramePtr frame(av_frame_alloc());
        ASSERT_TRUE(decoder.Next(frame.get()));
        EXPECT_TRUE(decoder.HoldsFile());
        std::vector<int64_t> first{decoder.TimeOf(frame.get())};
        for (int64_t time : TimesToTheEnd(decoder))
            first.push_back(time);
        EXPECT_FALSE(decoder.HoldsFile());
        EXPECT_FALSE(decoder.Failed());
        // At the end it stays there: no read starts the file again by itself.
        EXPECT_FALSE(decoder.Next(frame.get()));
        EXPECT_FALSE(decoder.HoldsFile());
        ASSERT_TRUE(decoder.Rewind());
        EXPECT_EQ(TimesToTheEnd(decoder), first);
        EXPECT_FALSE(decoder.HoldsFile());
    }
}

TEST(StreamEndTest, APictureIsFoundBySeekingAfterTheStreamHasEnded)
{
    const std::string path = kClips.File("clip.mp4");
    MediaLayout layout;
    ASSERT_TRUE(FindMediaLayout(path.c_str(), layout));
    VideoTiming video;
    ASSERT_TRUE(video.Open(path.c_str(), layout));
    const int pitch = layout.displayWidth * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * layout.displayHeight);
    std::vector<std::vector<uint8_t>> pictures;
    while (video.Next(pixels.data(), pitch) == VideoTiming::Outcome::kPicture)
        pictures.push_back(pixels);
    ASSERT_EQ(pictures.size(), 25u);
    // Frame 12 lies after the key frame at 10.
    ASSERT_TRUE(video.SeekTo(12));
    ASSERT_EQ(video.Next(pixels.data(), pitch), VideoTiming::Outcome::kPicture);
    EXPECT_TRUE(pixels == pictures[12]);
}

} // namespace
