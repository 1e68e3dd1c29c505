// Addressing timeline frames: the input that holds a frame, its source frame,
// clamping, and which inputs are opened and closed on the way.
#include "app/AppState.h"
#include "convert/Timeline.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "support/CleanStateTest.h"
#include "support/RecordingHost.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

/// Inputs are image lists on plain text files: opening one opens its list file, which
/// shows whether the timeline opened or closed it.
class TimelineTest : public CleanStateTest {
protected:
    // AddInput adds to this total, so each test has to start from zero.
    void SetUp() override { totalFrames = 0; }

    /// Adds a closed input that contributes outputFrames frames (frameRepeat 1, from frame 0).
    void AddInput(int outputFrames)
    {
        MediaFileRecord& r = MediaFileTable[inputCount];
        // Zeroing leaves listFile null, which is how OpenInputs recognises a closed input.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        std::snprintf(r.inputPath, kMaxPathSize, "%s/input%d.lst", folder.Path().c_str(), inputCount);
        FILE* file = std::fopen(r.inputPath, "w");
        std::fputs("x.bmp\n", file);
        std::fclose(file);
        r.frameRepeat = 1;
        // The last frame is inclusive: 100 frames end at 99, and an input of 0 frames gets -1.
        r.selEndFrame = r.lastFrame = outputFrames - 1;
        r.frameCount = r.outputFrameCount = outputFrames;
        totalFrames += outputFrames;
        // Raised last, because the slot and the file name above both use the old count as the new
        // input's index.
        ++inputCount;
    }

    /// Three inputs of 100, 50 and 200 frames, input 0 selected, current and open.
    void ThreeInputs()
    {
        AddInput(100);
        AddInput(50);
        AddInput(200);
        selectedInput = currentInput = 0;
        ASSERT_TRUE(OpenInput(0));
    }

    // One flag per input in table order, true while its list file is held open.
    std::vector<bool> OpenInputs() const
    {
        std::vector<bool> open;
        for (int i = 0; i < inputCount; ++i)
            open.push_back(MediaFileTable[i].listFile != nullptr);
        return open;
    }

    TempFolder folder;
    RecordingPrompt prompt;
    RecordingHost host;
};

// The timeline frame asked for, then what AddressFrame must leave in currentInput, sourceFrame and
// currentFrame.
struct AddressCase {
    int frame;
    int input;
    int source;
    int addressed;
};

TEST_F(TimelineTest, JoinedFramesMapToTheirInputs)
{
    ThreeInputs();
    // Checks both sides of each join: input 1 holds frames 100 to 149, so 149 is its source frame
    // 49. Of the 350 frames the last is 349, so 350 and 1000 clamp to it, and -5 clamps to 0.
    const AddressCase cases[] = {
        {0, 0, 0, 0},     {99, 0, 99, 99},    {100, 1, 0, 100},   {149, 1, 49, 149},   {150, 2, 0, 150},
        {349, 2, 199, 349}, {350, 2, 199, 349}, {1000, 2, 199, 349}, {-5, 0, 0, 0},
    };
    for (const AddressCase& c : cases) {
        currentFrame = c.frame;
        ASSERT_TRUE(AddressFrame()) << "frame " << c.frame;
        EXPECT_EQ(currentInput, c.input) << "frame " << c.frame;
        EXPECT_EQ(sourceFrame, c.source) << "frame " << c.frame;
        EXPECT_EQ(currentFrame, c.addressed) << "frame " << c.frame;
    }
}

TEST_F(TimelineTest, RepeatAndSelectionStartShapeTheSourceFrame)
{
    ThreeInputs();
    MediaFileTable[0].frameRepeat = 3;
    MediaFileTable[0].selStartFrame = 10;
    // Each source frame lasts three timeline frames, counted from the selection start: frame 6
    // gives 10 + 6 / 3 = 12.
    const int expected[] = {10, 10, 10, 11, 11, 11, 12};
    for (int frame = 0; frame < 7; ++frame) {
        currentFrame = frame;
        ASSERT_TRUE(AddressFrame());
        EXPECT_EQ(sourceFrame, expected[frame]) << "frame " << frame;
    }
}

TEST_F(TimelineTest, BatchModeStaysOnTheCurrentInputAndItsOwnLength)
{
    ThreeInputs();
    batchMode = true;
    currentInput = 1;
    MediaFileTable[1].frameRepeat = 2;
    MediaFileTable[1].selStartFrame = 5;
    // Frames count from the start of input 1 here, not of the whole timeline: frame 3 gives 5 + 3
    // / 2 = 6. Frame 120 clamps to 49, the end of this input's 50 output frames, although the
    // joined timeline has 350.
    const AddressCase cases[] = {{0, 1, 5, 0}, {3, 1, 6, 3}, {49, 1, 29, 49}, {120, 1, 29, 49}, {-1, 1, 5, 0}};
    for (const AddressCase& c : cases) {
        currentFrame = c.frame;
        ASSERT_TRUE(AddressFrame());
        EXPECT_EQ(currentInput, c.input);
        EXPECT_EQ(sourceFrame, c.source) << "frame " << c.frame;
        EXPECT_EQ(currentFrame, c.addressed) << "frame " << c.frame;
    }
}

TEST_F(TimelineTest, MovingOnClosesThePreviousInputButNeverTheSelectedOne)
{
    ThreeInputs();
    // Frame 120 lies in input 1. Input 0 is left behind but stays open because it is the selected
    // one.
    currentFrame = 120;
    ASSERT_TRUE(AddressFrame());
    EXPECT_EQ(OpenInputs(), (std::vector<bool>{true, true, false}));
    // Moving from input 1 to input 2 closes input 1, which is not selected.
    currentFrame = 200;
    ASSERT_TRUE(AddressFrame());
    EXPECT_EQ(OpenInputs(), (std::vector<bool>{true, false, true}));
    currentFrame = 10;
    ASSERT_TRUE(AddressFrame());
    EXPECT_EQ(OpenInputs(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(currentInput, 0);
}

TEST_F(TimelineTest, AnInputThatCannotBeOpenedIsRemoved)
{
    ThreeInputs();
    // Input 1 is still closed, so deleting its list file makes the open fail when frame 120 first
    // needs it.
    std::filesystem::remove(MediaFileTable[1].inputPath);
    currentFrame = 120;
    EXPECT_FALSE(AddressFrame());
    // The host is told the index of the removed input, and the table shrinks from three to two.
    EXPECT_EQ(host.deleted, std::vector<int>{1});
    EXPECT_EQ(inputCount, 2);
}

TEST_F(TimelineTest, AnEmptyTimelineAddressesFrameZeroAndTouchesNothing)
{
    // With no inputs at all, the call still succeeds, resets the frame to 0 and leaves no current
    // input.
    currentFrame = 12;
    EXPECT_TRUE(AddressFrame());
    EXPECT_EQ(currentFrame, 0);
    EXPECT_EQ(sourceFrame, 0);
    EXPECT_EQ(currentInput, -1);

    // An input that contributes no frames keeps the total at 0, so frame 5 also becomes 0 while
    // the current input stays as set.
    AddInput(0);
    selectedInput = currentInput = 0;
    currentFrame = 5;
    EXPECT_TRUE(AddressFrame());
    EXPECT_EQ(currentFrame, 0);
    EXPECT_EQ(currentInput, 0);
}

TEST_F(TimelineTest, CloseInputIgnoresIndicesOutsideTheTable)
{
    ThreeInputs();
    // The valid indices are 0 to 2, so -1 and 3 are the nearest ones outside on either side.
    CloseInput(-1);
    CloseInput(3);
    EXPECT_EQ(OpenInputs(), (std::vector<bool>{true, false, false}));
    // A direct call closes even the selected input; only moving along the timeline spares it.
    CloseInput(0);
    EXPECT_EQ(OpenInputs(), (std::vector<bool>{false, false, false}));
}

} // namespace
