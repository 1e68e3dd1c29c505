// Removing inputs: what moves, what stays selected, what is reopened and what
// the dialog is asked to do.
#include "MediaTestSupport.h"

#include "app/AppState.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Works mostly with image lists, which give inputs of an exact frame count without encoding a clip
// for each.
class RemoveInputTest : public MediaTableTest {
protected:
    void SetUp() override
    {
        // The base class must set up first; the picture is then made once for each test, in that
        // test's own folder.
        MediaTableTest::SetUp();
        MakeMedia(folder.File("still.bmp"), {"-f", "lavfi", "-i", "color=green:s=32x16", "-frames:v", "1"});
    }

    /// Adds an image list of the given number of frames; its path ends in name.
    void AddList(const std::string& name, int frames)
    {
        const std::string path = folder.File(name);
        FILE* file = std::fopen(path.c_str(), "w");
        // Each line names the same picture again, so the number of lines is the number of frames.
        // The bare name fits because the picture lies in the same folder as the list.
        for (int i = 0; i < frames; ++i)
            std::fputs("still.bmp\n", file);
        std::fclose(file);
        // Opening does not count the input, so the helper does. On failure the assertion leaves
        // only this helper, before the count is raised; the calling test runs on.
        ASSERT_TRUE(OpenImageList(path.c_str())) << log.All();
        ++inputCount;
    }

    std::string Name(int index) const
    {
        // Drops the folder, whose path is not known beforehand, so tests can compare plain names.
        return std::filesystem::path(MediaFileTable[index].inputPath).filename().string();
    }

    TempFolder folder;
};

TEST_F(RemoveInputTest, RemovingTheOnlyInputEmptiesTheTable)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    ASSERT_NE(joinedSecondaryBuffer, nullptr);
    // Forgets what adding the input reported, so the list compared below holds only the calls made
    // by the removal, in their order.
    host.calls.clear();
    RemoveInput(0);
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(selectedInput, -1);
    EXPECT_EQ(currentInput, -1);
    EXPECT_EQ(outputWidth, 0);
    EXPECT_EQ(outputHeight, 0);
    EXPECT_EQ(audioInputCount, 0);
    EXPECT_EQ(joinedAudioRate, 0);
    EXPECT_EQ(joinedSecondaryBuffer, nullptr);
    EXPECT_EQ(MediaFileTable[0].inputPath[0], '\0');
    EXPECT_EQ(MediaFileTable[0].multiMediaStream, nullptr);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"delete 0", "clear list", "clear output", "settings", "totals"}));
}

TEST_F(RemoveInputTest, LaterInputsMoveDownWithTheirSettings)
{
    AddList("a.lst", 10);
    AddList("b.lst", 20);
    AddList("c.lst", 30);
    // Changes the last record away from its defaults, 30 frames shown twice, to show that the
    // whole record moves to index 1 and is not built anew from its file.
    MediaFileTable[2].frameRepeat = 2;
    MediaFileTable[2].outputFrameCount = 60;
    ASSERT_EQ(selectedInput, 2);
    host.calls.clear();

    RemoveInput(0);
    EXPECT_EQ(inputCount, 2);
    EXPECT_EQ(Name(0), "b.lst");
    EXPECT_EQ(Name(1), "c.lst");
    EXPECT_EQ(MediaFileTable[1].frameRepeat, 2);
    EXPECT_EQ(MediaFileTable[1].frameCount, 30);
    EXPECT_EQ(MediaFileTable[2].inputPath[0], '\0');
    // The selection keeps its number where it can: 2 no longer exists, so it becomes 1.
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(currentInput, 1);
    // Only the current input keeps its list open; the other one has moved but stays closed.
    EXPECT_NE(MediaFileTable[1].listFile, nullptr);
    EXPECT_EQ(MediaFileTable[0].listFile, nullptr);
    // Joined mode: the timeline stands at the first frame of the current input.
    EXPECT_EQ(currentFrame, 20);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"delete 0", "settings", "totals"}));
}

TEST_F(RemoveInputTest, ASelectionInsideTheRangeIsNotShifted)
{
    AddList("a.lst", 10);
    AddList("b.lst", 20);
    AddList("c.lst", 30);
    // AddList leaves the newest input open and selected. Closing it and opening input 1 by hand
    // sets up a selection in the middle of the table.
    CloseInput(2);
    selectedInput = currentInput = 1;
    ASSERT_TRUE(OpenInput(1));
    RemoveInput(0);
    // Index 1 now names what was input 2.
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(Name(selectedInput), "c.lst");
    EXPECT_NE(MediaFileTable[1].listFile, nullptr);
    // b.lst was open at index 1 when the removal began. It must be closed on its way to index 0,
    // or its file would stay open beside that of the new current input.
    EXPECT_EQ(MediaFileTable[0].listFile, nullptr);
    EXPECT_EQ(currentFrame, 20);
}

TEST_F(RemoveInputTest, RemovingTheSelectedLastInputSelectsTheOneBefore)
{
    AddList("a.lst", 10);
    AddList("b.lst", 20);
    // Index 1 was the last one, so the selection falls back to 0, and the timeline to frame 0,
    // where that input starts.
    RemoveInput(1);
    EXPECT_EQ(inputCount, 1);
    EXPECT_EQ(selectedInput, 0);
    EXPECT_EQ(currentInput, 0);
    EXPECT_EQ(currentFrame, 0);
    EXPECT_NE(MediaFileTable[0].listFile, nullptr);
    EXPECT_EQ(MediaFileTable[1].listFile, nullptr);
}

TEST_F(RemoveInputTest, AnInputThatCannotBeReopenedIsRemovedByThePostedCommand)
{
    AddList("a.lst", 10);
    AddList("b.lst", 20);
    AddList("c.lst", 30);
    // The list disappears while its record is still in the table, so the failure comes only when
    // the removal below selects index 1 and tries to open it again.
    std::filesystem::remove(folder.File("b.lst"));
    host.calls.clear();
    RemoveInput(2);
    EXPECT_EQ(selectedInput, 1);
    EXPECT_TRUE(log.Has("Could not open file list " + folder.File("b.lst") + ".", kImageListCaption)) << log.All();
    // The settings and totals calls of a successful removal are absent. The input that failed is
    // left to a posted command and is not removed from within this call.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"delete 2", "post remove"}));
}

TEST_F(RemoveInputTest, AudioCountAndJoinedBufferFollowTheInputsWithAudio)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    AddList("a.lst", 10);
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviMono8));
    EXPECT_EQ(audioInputCount, 2);
    // The image list moves to index 0 and the mono clip to 1, which is why the next removal names
    // index 1.
    RemoveInput(0);
    EXPECT_EQ(audioInputCount, 1);
    EXPECT_EQ(joinedAudioRate, 44100);
    EXPECT_NE(joinedSecondaryBuffer, nullptr);
    // With the last sound gone, the joined rate and buffer are cleared although an input without
    // audio remains.
    RemoveInput(1);
    EXPECT_EQ(audioInputCount, 0);
    EXPECT_EQ(joinedAudioRate, 0);
    EXPECT_EQ(joinedSecondaryBuffer, nullptr);
    EXPECT_EQ(inputCount, 1);
}

TEST_F(RemoveInputTest, BatchModeFreesSecondaryBuffersAndRestartsTheTimeline)
{
    batchMode = true;
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviMono8));
    ASSERT_TRUE(AddMedia(SharedMediaFiles().mp4));
    ASSERT_NE(MediaFileTable[0].secondaryBuffer, nullptr);
    // Any position other than zero will do; it shows that the removal resets the timeline in batch
    // mode, where the selected input does not start behind the ones before it.
    currentFrame = 17;
    RemoveInput(1);
    // The removed input's buffer went with it; the selected one (2, now 1) was freed as well.
    EXPECT_NE(MediaFileTable[0].secondaryBuffer, nullptr);
    EXPECT_EQ(MediaFileTable[1].secondaryBuffer, nullptr);
    EXPECT_EQ(std::string(MediaFileTable[1].inputPath), SharedMediaFiles().mp4);
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(currentInput, 1);
    EXPECT_EQ(currentFrame, 0);
    EXPECT_NE(MediaFileTable[1].multiMediaStream, nullptr);
}

} // namespace
