// A stream opens its file and decoders at the first read: a file that can no
// longer be read by then must fail that read, not look like a stream that has
// ended.
#include "MediaTestSupport.h"

#include "platform/MediaStream.h"
#include "support/StreamPictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class FirstReadOpeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeMedia(clip, {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=44100", "-t", "0.4", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    }

    TempFolder folder;
    const std::string clip = folder.File("clip.avi");
};

TEST_F(FirstReadOpeningTest, PicturesOfAFileGoneSinceTheOpenFailTheirRead)
{
    MediaStream stream;
    ASSERT_EQ(stream.OpenFile(clip.c_str(), kPrimaryVideo | kPrimaryAudio), S_OK);
    ASSERT_EQ(std::remove(clip.c_str()), 0);
    MediaResult firstRead = S_OK;
    EXPECT_TRUE(ReadPictures(stream, 1, &firstRead).empty());
    EXPECT_EQ(firstRead, E_FAIL);
}

} // namespace
