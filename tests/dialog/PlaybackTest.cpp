// Playback in the two panes by command id against a clock the test moves:
// start, a frame per period of the input's rate, restart by a second play,
// stop where it is, stop and rewind, the end of the frames; then the frame
// slider, the timeline slider and the input spinner.
#include "convert/Timeline.h"
#include "tests/dialog/PreviewFixture.h"
#include "support/SharedFixtures.h"

#include <functional>
#include <string>

namespace {

/// The clips the tests open, made once per build of the suite.
const SharedFixtureSet kClips("playback-clips", [](const std::string& folder) {
    return extended_test::MakeClip(folder + "/first.avi") && extended_test::MakeClip(folder + "/second.avi");
});

class PlaybackTest : public PreviewWindowTest {
protected:
    static void SetUpTestSuite()
    {
        clipsMade = !clips->Folder().empty();
    }
    void SetUp() override
    {
        PreviewWindowTest::SetUp();
        ASSERT_TRUE(clipsMade);
        ASSERT_TRUE(dialog->AppendInput(clips->File("first.avi").c_str())) << prompt.All();
        // 25 frames at 25 frames per second: one frame every 40 ms.
        ASSERT_EQ(Selected().lastFrame, 24);
        prompt.messages.clear();
    }

    MediaFileRecord& Selected() { return MediaFileTable[selectedInput]; }
    /// Moves the clock by ms and lets the window's timer run.
    void Elapse(int ms)
    {
        clock.now += ms;
        dialog->PlaybackTimer();
    }
    void AddSecond() { ASSERT_TRUE(dialog->AppendInput(clips->File("second.avi").c_str())) << prompt.All(); }

    static const SharedFixtureSet* clips;
    static bool clipsMade;
};

const SharedFixtureSet* PlaybackTest::clips = &kClips;
bool PlaybackTest::clipsMade = false;

TEST_F(PlaybackTest, SourcePlaybackShowsAFramePerPeriodAndRewindsAtTheEnd)
{
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    // The first frame is shown at once; the next is due one period later.
    EXPECT_TRUE(playing);
    EXPECT_EQ(Selected().previewFrame, 1);
    EXPECT_FALSE(dialog->convertButton.IsEnabled());
    EXPECT_EQ(dialog->PlaybackDelay(), 40);
    const auto firstPicture = SourcePixels();
    EXPECT_FALSE(preview_test::AllBlack(firstPicture));

    Elapse(39);
    EXPECT_EQ(Selected().previewFrame, 1) << "a frame before its time";
    Elapse(1);
    EXPECT_EQ(Selected().previewFrame, 2);
    EXPECT_EQ(dialog->frameSlider.Position(), 1);
    EXPECT_EQ(dialog->frameNumberEdit.GetText(), "1");
    EXPECT_NE(SourcePixels(), firstPicture) << "the pattern moves from frame to frame";

    // The playback leaves the last ten frames out: frames 0 to 14, then back to the first.
    for (int i = 0; i < 20 && playing; ++i)
        Elapse(40);
    EXPECT_FALSE(playing);
    EXPECT_EQ(Selected().previewFrame, Selected().firstFrame);
    EXPECT_EQ(SourcePixels(), firstPicture);
    EXPECT_TRUE(dialog->convertButton.IsEnabled());
    EXPECT_EQ(dialog->PlaybackDelay(), -1);
    EXPECT_TRUE(prompt.messages.empty()) << prompt.All();
}

TEST_F(PlaybackTest, PlayingFromTooNearTheEndStopsAtOnceAndRewinds)
{
    Selected().previewFrame = 15;
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    EXPECT_FALSE(playing);
    EXPECT_EQ(Selected().previewFrame, 0);
    EXPECT_TRUE(dialog->convertButton.IsEnabled());
}

/// A request made during a playback, and where the frame stands afterwards.
struct EndingCase {
    const char* name;
    int command;
    bool output;
    int expectedFrame;
};

TEST_F(PlaybackTest, StopEndsWhereItIsAndRewindEndsAtTheStart)
{
    const EndingCase cases[] = {
        {"stop source", kIdStopSource, false, 3},
        {"rewind source", kIdRewindSource, false, 0},
        {"stop output", kIdStopOutput, true, 3},
        {"rewind output", kIdRewindOutput, true, 0},
        // Either pane's buttons end whichever playback runs.
        {"stop output's button during source", kIdStopOutput, false, 3},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Selected().previewFrame = 0;
        currentFrame = 0;
        ASSERT_TRUE(dialog->DispatchCommand(c.output ? kIdPlayOutput : kIdPlaySource));
        Elapse(40);
        Elapse(40);
        ASSERT_TRUE(playing);
        ASSERT_TRUE(dialog->DispatchCommand(c.command));
        EXPECT_TRUE(playing) << "the timer ends the playback";
        EXPECT_EQ(dialog->PlaybackDelay(), 0);
        Elapse(0);
        EXPECT_FALSE(playing);
        EXPECT_EQ(c.output ? currentFrame : Selected().previewFrame, c.expectedFrame);
        EXPECT_TRUE(dialog->convertButton.IsEnabled());
    }
}

TEST_F(PlaybackTest, PlayDuringAPlaybackRestartsItFromWhereItWas)
{
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    Elapse(40);
    Elapse(40);
    ASSERT_EQ(Selected().previewFrame, 3);
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    // The new playback shows frame 3 at once and runs on from there with a fresh period.
    EXPECT_TRUE(playing);
    EXPECT_FALSE(stopPlayback);
    EXPECT_EQ(Selected().previewFrame, 4);
    EXPECT_EQ(dialog->PlaybackDelay(), 40);
    Elapse(40);
    EXPECT_EQ(Selected().previewFrame, 5);

    // Play output during the source playback ends that one and plays the timeline.
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlayOutput));
    EXPECT_TRUE(playing);
    EXPECT_EQ(dialog->playbackKind, TMainWindow::PlaybackKind::Output);
    EXPECT_EQ(Selected().previewFrame, 5);
    EXPECT_EQ(currentFrame, 1);
}

TEST_F(PlaybackTest, OutputPlaybackCrossesIntoTheNextInputAndRewindsAtTheEnd)
{
    AddSecond();
    ASSERT_EQ(totalFrames, 50);
    currentFrame = 0;
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlayOutput));
    for (int i = 0; i < 30; ++i)
        Elapse(40);
    EXPECT_EQ(currentFrame, 31);
    EXPECT_EQ(currentInput, 1);
    EXPECT_EQ(sourceFrame, 6);
    EXPECT_EQ(dialog->currentInputDisplay.GetText(), "2");
    EXPECT_FALSE(preview_test::AllBlack(OutputPixels()));
    for (int i = 0; i < 30 && playing; ++i)
        Elapse(40);
    EXPECT_FALSE(playing);
    EXPECT_EQ(currentFrame, 0);
    EXPECT_EQ(currentInput, 0);
    EXPECT_EQ(dialog->timelineSlider.Position(), 0);
}

TEST_F(PlaybackTest, ATimerThatFiresDuringACommandWaitsForIt)
{
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    clock.now += 40;
    // A command's own message box runs the window's events; the timer is one of them.
    prompt.onMessage = [this] { dialog->PlaybackTimer(); };
    dialog->frameNumberEdit.SetText("99");
    ASSERT_TRUE(dialog->DispatchCommand(kIdFrameNumberEdit));
    EXPECT_EQ(Selected().previewFrame, 1);
    prompt.onMessage = nullptr;
    dialog->PlaybackTimer();
    EXPECT_EQ(Selected().previewFrame, 2);
}

TEST_F(PlaybackTest, SlidersAndSpinnerMoveThePanesAndAreIgnoredDuringPlayback)
{
    AddSecond();
    dialog->InputListSelected(0);
    const auto firstPicture = SourcePixels();

    dialog->frameSlider.SetPosition(12);
    ASSERT_TRUE(dialog->DispatchCommand(kIdFrameSlider));
    EXPECT_EQ(Selected().previewFrame, 12);
    EXPECT_EQ(dialog->frameNumberEdit.GetText(), "12");
    EXPECT_NE(SourcePixels(), firstPicture);

    // The slider counts job frames: at 29.97 the first input's 25 frames are 0 to 28, and job
    // frame 35 shows source frame trunc(6 * 25 / 29.97) of the second.
    dialog->timelineSlider.SetPosition(35);
    ASSERT_TRUE(dialog->DispatchCommand(kIdTimelineSlider));
    EXPECT_EQ(currentFrame, 30);
    EXPECT_EQ(currentInput, 1);
    EXPECT_EQ(sourceFrame, 5);
    EXPECT_EQ(dialog->timelineFrameEdit.GetText(), "35");
    EXPECT_EQ(dialog->currentInputDisplay.GetText(), "2");
    EXPECT_EQ(dialog->sourceFrameDisplay.GetText(), "5");

    // The spinner goes to the first timeline frame of the input it names.
    dialog->inputSpinner.SetPosition(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    EXPECT_EQ(currentFrame, 0);
    EXPECT_EQ(currentInput, 0);
    dialog->inputSpinner.SetPosition(1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    EXPECT_EQ(currentFrame, 25);
    EXPECT_EQ(currentInput, 1);
    EXPECT_EQ(sourceFrame, 0);
    // A position past the inputs changes nothing.
    dialog->inputSpinner.SetPosition(2);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    EXPECT_EQ(currentFrame, 25);

    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    const int playedFrame = Selected().previewFrame;
    dialog->frameSlider.SetPosition(20);
    ASSERT_TRUE(dialog->DispatchCommand(kIdFrameSlider));
    EXPECT_EQ(Selected().previewFrame, playedFrame);
    dialog->timelineSlider.SetPosition(3);
    ASSERT_TRUE(dialog->DispatchCommand(kIdTimelineSlider));
    EXPECT_EQ(currentFrame, 25);
    // Nor does the source pane's popup show during a playback, press and release alike.
    EXPECT_FALSE(dialog->RightButton(10, 10));
    EXPECT_FALSE(dialog->RightButton(10, 10));
    ASSERT_TRUE(dialog->DispatchCommand(kIdStopSource));
    Elapse(0);
    EXPECT_FALSE(dialog->RightButton(10, 10));
    EXPECT_TRUE(dialog->RightButton(10, 10));
}

TEST_F(PlaybackTest, SpinnersFollowTheirSlidersAndAPlaybackKeepsTheTimelineFromTheSpinner)
{
    // Each case: the state reached, then the enabled state of the frame slider, the timeline
    // slider, the input spinner, a crop up-down and an output-size up-down.
    struct EnabledCase {
        const char* state;
        std::function<void()> reach;
        bool frameSlider, timelineSlider, spinner, cropUpDown, sizeUpDown;
    };
    const EnabledCase cases[] = {
        {"one input", [] {}, true, true, false, true, true},
        {"two inputs", [this] { AddSecond(); }, true, true, true, true, true},
        {"output playback", [this] { ASSERT_TRUE(dialog->DispatchCommand(kIdPlayOutput)); }, false, false, false,
         true, true},
        {"stopped", [this] {
             ASSERT_TRUE(dialog->DispatchCommand(kIdStopOutput));
             Elapse(0);
         }, true, true, true, true, true},
        {"source playback", [this] { ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource)); }, false, false, false,
         true, true},
        {"rewound", [this] {
             ASSERT_TRUE(dialog->DispatchCommand(kIdRewindSource));
             Elapse(0);
         }, true, true, true, true, true},
    };
    for (const EnabledCase& c : cases) {
        c.reach();
        EXPECT_EQ(dialog->frameSlider.IsEnabled(), c.frameSlider) << c.state;
        EXPECT_EQ(dialog->timelineSlider.IsEnabled(), c.timelineSlider) << c.state;
        EXPECT_EQ(dialog->inputSpinner.IsEnabled(), c.spinner) << c.state;
        EXPECT_EQ(dialog->cropLeftUpDown.IsEnabled(), c.cropUpDown) << c.state;
        EXPECT_EQ(dialog->outputWidthUpDown.IsEnabled(), c.sizeUpDown) << c.state;
    }

    // A spinner step that arrives during a playback anyway (a queued event) leaves the
    // timeline, the current input and the output pane where the playback has them.
    dialog->inputSpinner.SetPosition(1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    ASSERT_EQ(currentInput, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    const int32_t frame = currentFrame;
    const auto shown = OutputPixels();
    dialog->inputSpinner.SetPosition(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    EXPECT_EQ(currentFrame, frame);
    EXPECT_EQ(currentInput, 1);
    EXPECT_EQ(dialog->inputSpinner.Position(), 1);
    EXPECT_EQ(OutputPixels(), shown);
    ASSERT_TRUE(dialog->DispatchCommand(kIdStopSource));
    Elapse(0);
    EXPECT_EQ(currentFrame, frame);
    EXPECT_EQ(currentInput, 1);
}

TEST_F(PlaybackTest, NothingShowsMinusOneWithNothingOpen)
{
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_EQ(inputCount, 0);
    for (const TEdit* edit : {&dialog->timelineFrameEdit, &dialog->frameNumberEdit, &dialog->startFrameEdit,
                              &dialog->endFrameEdit, &dialog->repeatEdit, &dialog->currentInputDisplay,
                              &dialog->sourceFrameDisplay, &dialog->cropLeftEdit, &dialog->outputWidthEdit,
                              &dialog->outputHeightEdit})
        EXPECT_EQ(edit->GetText().find("-1"), std::string::npos) << edit->Id() << ": " << edit->GetText();
    EXPECT_EQ(dialog->timelineFrameEdit.GetText(), "");
    for (const TSlider* slider : {&dialog->frameSlider, &dialog->timelineSlider, &dialog->inputSpinner}) {
        EXPECT_GE(slider->Position(), 0) << slider->Id();
        EXPECT_FALSE(slider->IsEnabled()) << slider->Id();
    }
    for (const TUpDown* upDown : {&dialog->cropLeftUpDown, &dialog->cropTopUpDown})
        EXPECT_FALSE(upDown->IsEnabled()) << upDown->Id();
}

TEST_F(PlaybackTest, ACloseTheDesktopInsistsOnFollowsThePlaybacksEnd)
{
    ASSERT_TRUE(dialog->DispatchCommand(kIdPlaySource));
    EXPECT_EQ(dialog->CanClose(false), TMainWindow::CloseAnswer::Defer);
    EXPECT_FALSE(dialog->closePosted);
    Elapse(0);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(dialog->closePosted);
}

} // namespace
