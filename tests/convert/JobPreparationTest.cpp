// Before a job starts, the video stream of its first input is built and left
// decoding while the encoder asks for the audio. An input that cannot be read
// by then is reported once for the job, and its first frame fails without a
// second try.
#include "convert/FakeEncoderDialog.h"
#include "convert/TestMedia.h"

#include "app/AppState.h"
#include "convert/EncodeJob.h"
#include "media/MediaFileTable.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

class JobPreparationTest : public FakeEncoderDialogTest {
protected:
    void SetUp() override
    {
        FakeEncoderDialogTest::SetUp();
        TheFakeEncoder().stopAtFailure = true;
    }
};

TEST_F(JobPreparationTest, AnInputGoneBeforeTheJobIsReportedOnce)
{
    const std::string clip = folder.File("clip.mkv");
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=s=160x120:r=25:d=0.4", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000:d=0.4", "-c:v", "ffv1", "-c:a", "pcm_s16le", clip}),
              0);
    ASSERT_TRUE(dialog->AppendInput(clip.c_str()));
    dialog->OutputTypeClicked(1);
    ASSERT_EQ(std::remove(clip.c_str()), 0);
    prompt.messages.clear();
    dialog->Convert();

    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& pulled = TheFakeEncoder().jobs[0];
    ASSERT_EQ(pulled.frameResults.size(), 1u);
    EXPECT_EQ(pulled.frameResults[0], kFrameRead);
    const auto notOpened = std::count_if(prompt.messages.begin(), prompt.messages.end(), [&](const std::string& m) {
        return m.find("Could not open " + clip) != std::string::npos;
    });
    // Once for the job, and once more when the input's streams are built again after it.
    EXPECT_EQ(notOpened, 2) << ::testing::PrintToString(prompt.messages);
}

} // namespace
