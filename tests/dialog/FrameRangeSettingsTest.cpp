// The per-input settings by command id over a real clip: every bound and
// message of the edits, the range and repeat with their audio selection, the
// fit-mode boxes, the up-down controls, marking frames with t and n, Return,
// and the compact layout in which none of those controls exists.
#include "convert/Timeline.h"
#include "tests/dialog/ExtendedWindowFixture.h"
#include "support/SharedFixtures.h"
#include "dialog/FrameRangeSettings.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

/// The clips the tests open, made once per build of the suite.
const SharedFixtureSet kClips("frame-range-clips", [](const std::string& folder) {
    // Both clips take MakeClip's default of one second: 25 frames, numbered 0 to 24. The bounds
    // and sums in the tests below are built on that.
    return extended_test::MakeClip(folder + "/clip.avi") && extended_test::MakeClip(folder + "/second.avi");
});

class FrameRangeSettingsTest : public ExtendedWindowTest {
protected:
    static void SetUpTestSuite()
    {
        // An empty folder means the clips could not be made. The flag is taken once for the suite,
        // and each SetUp asserts it before opening a clip.
        clipsMade = !clips->Folder().empty();
    }
    void SetUp() override
    {
        ExtendedWindowTest::SetUp();
        ASSERT_TRUE(clipsMade);
        ASSERT_TRUE(dialog->AppendInput(Clip().c_str())) << prompt.All();
        ASSERT_EQ(inputCount, 1);
        // One second at 25 frames per second, 64 x 48, 44100 Hz.
        ASSERT_EQ(Record().lastFrame, 24);
        ASSERT_EQ(Record().audioFormat.nSamplesPerSec, 44100u);
        ASSERT_TRUE(Record().hasAudio);
        // Comes after AppendInput because it ends with ShowInputSettings, which then fills the
        // edits from the input just added. Tests can rely on the edits showing values in force,
        // such as "24" for the end frame.
        PlaceExtendedControls();
        // Both lists are emptied so that a test counts only the messages it causes itself.
        prompt.messages.clear();
        prompt.entries.clear();
    }

    static std::string Clip() { return clips->File("clip.avi"); }
    static std::string SecondClip() { return clips->File("second.avi"); }
    // Looks up selectedInput at every call, so the same expression means the second input once
    // that one has been appended and selected.
    MediaFileRecord& Record() { return MediaFileTable[selectedInput]; }

    static const SharedFixtureSet* clips;
    static bool clipsMade;
};

const SharedFixtureSet* FrameRangeSettingsTest::clips = &kClips;
bool FrameRangeSettingsTest::clipsMade = false;

/// One refused entry: the edit, the text typed, the message and the value the edit shows again.
struct RefusedEntry {
    int edit;
    const char* text;
    const char* message;
    const char* shownAgain;
};

TEST_F(FrameRangeSettingsTest, EveryEditRefusesValuesOutsideItsBoundsWithItsMessage)
{
    // The numeric entries lie outside their bounds, many by a single step. "ten" is no number and
    // the twenty-digit entry fits no int, yet both get the same message as a value out of range.
    const RefusedEntry cases[] = {
        {kIdStartFrameEdit, "-1", "Invalid start frame number (0 .. 24).", "0"},
        {kIdStartFrameEdit, "25", "Invalid start frame number (0 .. 24).", "0"},
        {kIdStartFrameEdit, "ten", "Invalid start frame number (0 .. 24).", "0"},
        {kIdStartFrameEdit, "99999999999999999999", "Invalid start frame number (0 .. 24).", "0"},
        {kIdEndFrameEdit, "-1", "Invalid end frame number (0 .. 24).", "24"},
        {kIdEndFrameEdit, "25", "Invalid end frame number (0 .. 24).", "24"},
        {kIdFrameNumberEdit, "-1", "Invalid frame number (0 .. 24).", "0"},
        {kIdFrameNumberEdit, "25", "Invalid frame number (0 .. 24).", "0"},
        // The timeline frame counts job frames: the 25 frames at 25 per second are 29 at 29.97.
        {kIdTimelineFrameEdit, "-1", "Invalid frame number (0 .. 28).", "0"},
        {kIdTimelineFrameEdit, "29", "Invalid frame number (0 .. 28).", "0"},
        {kIdRepeatEdit, "-1", "Invalid repeat value (0 .. 32767).", "0"},
        {kIdRepeatEdit, "32768", "Invalid repeat value (0 .. 32767).", "0"},
        {kIdCropLeftEdit, "-1", "Left crop value range is (0 .. 9999).", "0"},
        {kIdCropLeftEdit, "10000", "Left crop value range is (0 .. 9999).", "0"},
        {kIdCropTopEdit, "10000", "Top crop value range is (0 .. 9999).", "0"},
        {kIdCropWidthEdit, "10000", "Crop width value range is (0 .. 9999).", "0"},
        {kIdCropHeightEdit, "-5", "Crop height value range is (0 .. 9999).", "0"},
        {kIdOutputWidthEdit, "1", "MPEG width range is (2 .. 1920).", "352"},
        {kIdOutputWidthEdit, "1921", "MPEG width range is (2 .. 1920).", "352"},
        {kIdOutputHeightEdit, "1", "MPEG height range is (2 .. 1152).", "240"},
        {kIdOutputHeightEdit, "1153", "MPEG height range is (2 .. 1152).", "240"},
    };
    // The table above names edits by command id, so each case finds its edit here. An id without
    // an edit in this list stops the test at the ASSERT_NE.
    TEdit* edits[] = {&dialog->startFrameEdit, &dialog->endFrameEdit,     &dialog->frameNumberEdit,
                      &dialog->timelineFrameEdit, &dialog->repeatEdit,    &dialog->cropLeftEdit,
                      &dialog->cropTopEdit,    &dialog->cropWidthEdit,    &dialog->cropHeightEdit,
                      &dialog->outputWidthEdit, &dialog->outputHeightEdit};
    // A copy, not a reference. It is compared byte by byte after the loop, so a change to a field
    // that no edit shows would be noticed as well.
    const MediaFileRecord before = Record();
    const int widthBefore = outputWidth;
    const int heightBefore = outputHeight;
    for (const RefusedEntry& c : cases) {
        TEdit* edit = nullptr;
        for (TEdit* candidate : edits)
            if (candidate->Id() == c.edit)
                edit = candidate;
        ASSERT_NE(edit, nullptr);
        // Emptied for each case, so that the single expected message surely belongs to this entry.
        prompt.entries.clear();
        Type(*edit, c.text);
        ASSERT_EQ(prompt.entries.size(), 1u) << c.edit << " " << c.text << "\n" << prompt.All();
        EXPECT_EQ(prompt.entries[0].text, c.message) << c.edit << " " << c.text;
        EXPECT_EQ(prompt.entries[0].caption, "invalid entry");
        EXPECT_EQ(edit->GetText(), c.shownAgain) << c.edit << " " << c.text;
    }
    // No refused entry changed the record or the output size.
    EXPECT_EQ(std::memcmp(&before, &Record(), sizeof before), 0);
    EXPECT_EQ(outputWidth, widthBefore);
    EXPECT_EQ(outputHeight, heightBefore);
}

/// One accepted entry and what it leaves behind.
struct AcceptedEntry {
    int edit;
    const char* text;
    // A function, because the results live in different places: fields of the record, or globals
    // such as currentFrame and outputWidth. It is called after the entry has been applied.
    std::function<int()> stored;
    int expected;
};

TEST_F(FrameRangeSettingsTest, BoundsThemselvesAreAcceptedWithoutAMessage)
{
    // The cases run in order on one record. Start 24 is undone by 0 and repeat 32767 by 0, so the
    // full range, shown once, is back before timeline frame 28 is tried. The repeat edit counts
    // additional showings: 32767 is stored as 32768 and 0 as 1. Blanks around a number, as in " 7
    // ", are accepted.
    const AcceptedEntry cases[] = {
        {kIdEndFrameEdit, "24", [] { return MediaFileTable[0].selEndFrame; }, 24},
        {kIdStartFrameEdit, "24", [] { return MediaFileTable[0].selStartFrame; }, 24},
        {kIdStartFrameEdit, "0", [] { return MediaFileTable[0].selStartFrame; }, 0},
        {kIdFrameNumberEdit, "24", [] { return MediaFileTable[0].previewFrame; }, 24},
        {kIdRepeatEdit, "32767", [] { return MediaFileTable[0].frameRepeat; }, 32768},
        {kIdRepeatEdit, "0", [] { return MediaFileTable[0].frameRepeat; }, 1},
        // The last job frame at 29.97 shows source frame trunc(28 * 25 / 29.97).
        {kIdTimelineFrameEdit, "28", [] { return currentFrame; }, 23},
        {kIdCropLeftEdit, " 7 ", [] { return MediaFileTable[0].cropLeft; }, 7},
        {kIdOutputWidthEdit, "1920", [] { return outputWidth; }, 1920},
        {kIdOutputWidthEdit, "2", [] { return outputWidth; }, 2},
        {kIdOutputHeightEdit, "1152", [] { return outputHeight; }, 1152},
        {kIdOutputHeightEdit, "2", [] { return outputHeight; }, 2},
    };
    TEdit* edits[] = {&dialog->startFrameEdit, &dialog->endFrameEdit,     &dialog->frameNumberEdit,
                      &dialog->timelineFrameEdit, &dialog->repeatEdit,    &dialog->cropLeftEdit,
                      &dialog->outputWidthEdit, &dialog->outputHeightEdit};
    for (const AcceptedEntry& c : cases) {
        TEdit* edit = nullptr;
        for (TEdit* candidate : edits)
            if (candidate->Id() == c.edit)
                edit = candidate;
        ASSERT_NE(edit, nullptr);
        Type(*edit, c.text);
        EXPECT_EQ(c.stored(), c.expected) << c.edit << " " << c.text;
    }
    // The list is not emptied inside the loop, so this one check covers every entry above.
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
}

/// A crop value outside the frame: its warning, and the value is stored all the same.
struct CropWarning {
    int edit;
    const char* text;
    const char* message;
    const char* caption;
    // A pointer to the field lets one loop check four different members of the record.
    int32_t MediaFileRecord::*field;
    int expected;
};

TEST_F(FrameRangeSettingsTest, CropOutsideTheFrameWarnsAndStoresTheValue)
{
    // The order matters, as each sum uses the value stored before it. In the 64 x 48 frame a left
    // of 65 plus a width of 1 gives 66, and a top of 49 plus a height of 1 gives 50, both outside.
    const CropWarning cases[] = {
        {kIdCropLeftEdit, "65", "Warning, crop left value is greater than width of frame!", "crop left warning",
         &MediaFileRecord::cropLeft, 65},
        {kIdCropTopEdit, "49", "Warning, crop top value is greater than height of frame!", "crop top warning",
         &MediaFileRecord::cropTop, 49},
        // cropLeft is 65 now: any width lies outside.
        {kIdCropWidthEdit, "1", "Warning, crop left plus width is greater than width of frame!",
         "crop width warning", &MediaFileRecord::cropWidth, 1},
        {kIdCropHeightEdit, "1", "Warning, crop top plus height is greater than height of frame!",
         "crop top warning", &MediaFileRecord::cropHeight, 1},
    };
    TEdit* edits[] = {&dialog->cropLeftEdit, &dialog->cropTopEdit, &dialog->cropWidthEdit, &dialog->cropHeightEdit};
    for (const CropWarning& c : cases) {
        TEdit* edit = nullptr;
        for (TEdit* candidate : edits)
            if (candidate->Id() == c.edit)
                edit = candidate;
        prompt.entries.clear();
        Type(*edit, c.text);
        ASSERT_EQ(prompt.entries.size(), 1u) << c.edit << "\n" << prompt.All();
        EXPECT_EQ(prompt.entries[0].text, c.message);
        EXPECT_EQ(prompt.entries[0].caption, c.caption);
        EXPECT_EQ(Record().*c.field, c.expected);
    }
    // Inside the frame: no warning.
    Type(dialog->cropLeftEdit, "8");
    Type(dialog->cropTopEdit, "4");
    // Drops the last warning of the loop, so that only messages caused by the width and height
    // below are counted.
    prompt.entries.clear();
    // 8 + 56 = 64 and 4 + 44 = 48 reach the frame's edges exactly, which still counts as inside.
    Type(dialog->cropWidthEdit, "56");
    Type(dialog->cropHeightEdit, "44");
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
    EXPECT_EQ(Record().cropWidth, 56);
    EXPECT_EQ(Record().cropHeight, 44);
}

TEST_F(FrameRangeSettingsTest, StartPastEndMovesTheEndAndEndBeforeStartMovesTheStart)
{
    Type(dialog->endFrameEdit, "10");
    // The new start lies past the end of 10, so the end is drawn along to 20 and a range of one
    // frame remains.
    Type(dialog->startFrameEdit, "20");
    EXPECT_EQ(Record().selStartFrame, 20);
    EXPECT_EQ(Record().selEndFrame, 20);
    EXPECT_EQ(dialog->endFrameEdit.GetText(), "20");
    // With one selected frame the output count equals the repeat, which is 1 here. The only input
    // therefore gives a total of 1.
    EXPECT_EQ(Record().outputFrameCount, Record().frameRepeat);
    EXPECT_EQ(totalFrames, 1);

    // 15 lies before the end of 20, and the end 18 after it lies past 15, so neither moves the
    // other bound. They open a range of several frames for the next step.
    Type(dialog->startFrameEdit, "15");
    Type(dialog->endFrameEdit, "18");
    // Now the end falls before the start of 15, and the start follows it down to 5.
    Type(dialog->endFrameEdit, "5");
    EXPECT_EQ(Record().selStartFrame, 5);
    EXPECT_EQ(Record().selEndFrame, 5);
    EXPECT_EQ(dialog->startFrameEdit.GetText(), "5");
    EXPECT_EQ(Record().outputFrameCount, 1);
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
}

TEST_F(FrameRangeSettingsTest, AnUnchangedValueRecomputesNothing)
{
    // A hand-made audio selection shows whether the range was recomputed.
    Record().selSampleCount = 1234;
    // 0 and 24 are the values already in force. Had either entry recomputed the range, 1234 would
    // have been replaced by the sound of all 25 frames.
    Type(dialog->startFrameEdit, "0");
    Type(dialog->endFrameEdit, "24");
    EXPECT_EQ(Record().selSampleCount, 1234);
    EXPECT_TRUE(prompt.entries.empty());
}

TEST_F(FrameRangeSettingsTest, RepeatAndRangeSelectTheSoundUnderTheSelectedPictures)
{
    // 44100 Hz at 25 frames per second: 1764 samples per source frame.
    Type(dialog->startFrameEdit, "10");
    Type(dialog->endFrameEdit, "19");
    // Both ends belong to the range: 10 to 19 are 10 frames. Their sound starts at sample 17640
    // and is as long again.
    EXPECT_EQ(Record().outputFrameCount, 10);
    EXPECT_EQ(Record().selStartSample, 10 * 1764);
    EXPECT_EQ(Record().selSampleCount, 10 * 1764);

    Type(dialog->repeatEdit, "2");
    // The edit holds the additional showings, the record the total: 2 typed means each frame is
    // shown three times, and 10 frames become 30.
    EXPECT_EQ(Record().frameRepeat, 3);
    EXPECT_EQ(Record().outputFrameCount, 30);
    EXPECT_EQ(totalFrames, 30);
    // A changed repeat takes the timeline to the first frame of the selected input, which is 0 for
    // the first input.
    EXPECT_EQ(currentFrame, 0);
    // A video file keeps the sound of its selection under a repeat...
    EXPECT_EQ(Record().selStartSample, 10 * 1764);
    EXPECT_EQ(Record().selSampleCount, 10 * 1764);

    // ...and a new range under a repeat starts the sound under the first selected picture
    // (not at frame start / repeat), with the sound of the selected frames.
    Type(dialog->startFrameEdit, "12");
    // Frames 12 to 19 are 8, shown three times each, so 24. The sound is not multiplied: it starts
    // at 12 x 1764 = 21168 and runs for 8 x 1764 = 14112 samples.
    EXPECT_EQ(Record().outputFrameCount, 8 * 3);
    EXPECT_EQ(Record().selStartSample, 12 * 1764);
    EXPECT_EQ(Record().selSampleCount, 8 * 1764);

    // The selection never reaches past the input's sound.
    Type(dialog->endFrameEdit, "24");
    // Frames 12 to 24 are 13, or 22932 samples. Added to the start at 21168 this gives 44100, the
    // end of the one-second sound.
    EXPECT_EQ(Record().selStartSample + Record().selSampleCount, Record().sampleCount);
}

TEST_F(FrameRangeSettingsTest, RepeatMovesTheTimelineToTheSelectedInput)
{
    ASSERT_TRUE(dialog->AppendInput(SecondClip().c_str())) << prompt.All();
    // Appending selects the new input, so the repeat typed next applies to the second record and
    // leaves the first at 25 frames.
    ASSERT_EQ(selectedInput, 1);
    Type(dialog->repeatEdit, "1");
    // One additional showing doubles the 25 frames to 50.
    EXPECT_EQ(MediaFileTable[1].outputFrameCount, 50);
    EXPECT_EQ(totalFrames, 25 + 50);
    EXPECT_EQ(currentInput, 1);
    // currentFrame counts the inputs' own frames, so the second input begins right after the 25 of
    // the first.
    EXPECT_EQ(currentFrame, 25);
    // The output pane counts job frames: the first input's 25 frames are 29 at 29.97.
    EXPECT_EQ(dialog->timelineFrameEdit.GetText(), "29");
}

TEST_F(FrameRangeSettingsTest, TimelineFrameShowsTheInputAndSourceFrame)
{
    ASSERT_TRUE(dialog->AppendInput(SecondClip().c_str())) << prompt.All();
    // Job frames at 29.97: each input's 25 frames make 29, the first 0 to 28, the second 29 to 57;
    // job frame 35 shows its source frame trunc(6 * 25 / 29.97).
    Type(dialog->timelineFrameEdit, "35");
    // Job frame 35 is the second input's job frame 6, as 29 come before it. 6 x 25 / 29.97 is a
    // little over 5 and is cut to 5, and 25 + 5 = 30.
    EXPECT_EQ(currentFrame, 30);
    EXPECT_EQ(currentInput, 1);
    // The display counts inputs from 1, while currentInput counts from 0.
    EXPECT_EQ(dialog->currentInputDisplay.GetText(), "2");
    EXPECT_EQ(dialog->sourceFrameDisplay.GetText(), "5");
    EXPECT_EQ(dialog->timelineSlider.Position(), 35);
    EXPECT_EQ(dialog->timelineFrameEdit.GetText(), "35");
    // Two inputs of 29 job frames make 58, numbered 0 to 57, so 58 is the first number past the
    // end.
    Type(dialog->timelineFrameEdit, "58");
    ASSERT_EQ(prompt.entries.size(), 1u);
    EXPECT_EQ(prompt.entries[0].text, "Invalid frame number (0 .. 57).");
}

TEST_F(FrameRangeSettingsTest, FrameNumberMovesTheFrameSlider)
{
    Type(dialog->frameNumberEdit, "17");
    EXPECT_EQ(Record().previewFrame, 17);
    // Here the slider follows the edit. The marking commands go the other way and read the
    // slider's position.
    EXPECT_EQ(dialog->frameSlider.Position(), 17);
}

/// A click on a fit-mode box with the box's new state, and the three fields afterwards.
struct FitClick {
    int box;
    // The state the box already has when its command arrives.
    bool checked;
    bool asIs;
    bool keepAspect;
    bool stretch;
};

TEST_F(FrameRangeSettingsTest, FitModeBoxesExcludeEachOther)
{
    // Each click starts from the state the one before it left, so the order is part of the test.
    const FitClick clicks[] = {
        {kIdFitAsIs, true, true, false, false},
        {kIdFitKeepAspect, true, false, true, false},
        {kIdFitStretch, true, false, false, true},
        {kIdFitKeepAspect, true, false, true, false},
        // Unchecking leaves all three clear.
        {kIdFitKeepAspect, false, false, false, false},
        {kIdFitStretch, true, false, false, true},
        {kIdFitAsIs, true, true, false, false},
    };
    TCheckBox* boxes[] = {&dialog->fitAsIsCheck, &dialog->fitKeepAspectCheck, &dialog->fitStretchCheck};
    for (const FitClick& click : clicks) {
        // Sets only the clicked box, as a real click would, before the command is sent. Clearing
        // the other two is left to the command, which the checks below verify on the record and on
        // the boxes.
        for (TCheckBox* box : boxes)
            if (box->Id() == click.box)
                box->SetChecked(click.checked);
        ASSERT_TRUE(dialog->DispatchCommand(click.box));
        EXPECT_EQ(Record().scaleAsIs, click.asIs) << click.box << " " << click.checked;
        EXPECT_EQ(Record().scaleKeepAspect, click.keepAspect) << click.box << " " << click.checked;
        EXPECT_EQ(Record().scaleStretch, click.stretch) << click.box << " " << click.checked;
        EXPECT_EQ(dialog->fitAsIsCheck.IsChecked(), click.asIs);
        EXPECT_EQ(dialog->fitKeepAspectCheck.IsChecked(), click.keepAspect);
        EXPECT_EQ(dialog->fitStretchCheck.IsChecked(), click.stretch);
    }
}

TEST_F(FrameRangeSettingsTest, PictureBoxesAndOutputRefreshTakeTheirBoxState)
{
    dialog->deinterlaceCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdDeinterlace));
    EXPECT_TRUE(Record().deinterlace);
    dialog->flipCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdFlipVertical));
    EXPECT_TRUE(Record().flipVertical);
    // Tried in both directions, so that a command which merely switches the setting on would fail.
    dialog->deinterlaceCheck.SetChecked(false);
    ASSERT_TRUE(dialog->DispatchCommand(kIdDeinterlace));
    EXPECT_FALSE(Record().deinterlace);
    dialog->autoRefreshCheck.SetChecked(false);
    ASSERT_TRUE(dialog->DispatchCommand(kIdAutoRefreshOutput));
    // This setting is a global for the whole program, unlike the two picture settings, which
    // belong to the selected input.
    EXPECT_FALSE(autoRefreshOutput);
    dialog->autoRefreshCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdAutoRefreshOutput));
    EXPECT_TRUE(autoRefreshOutput);
}

TEST_F(FrameRangeSettingsTest, UpDownsStoreInsideTheirRangeOnlyAndSilently)
{
    // Notify takes the present position and the step, and the command stores their sum: 4 + 1 = 5.
    dialog->cropLeftUpDown.Notify(4, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdCropLeftUpDown));
    EXPECT_EQ(Record().cropLeft, 5);
    EXPECT_EQ(dialog->cropLeftEdit.GetText(), "5");
    // Outside the frame, but an up-down warns of nothing.
    dialog->cropTopUpDown.Notify(99, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdCropTopUpDown));
    // 99 + 1 = 100 is far below the 48-line frame but within 0 to 9999, so it is stored.
    EXPECT_EQ(Record().cropTop, 100);
    // 9999 + 1 would pass the upper bound, so the width keeps its 0. The height below is tried at
    // the lower bound with 0 - 1.
    dialog->cropWidthUpDown.Notify(9999, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdCropWidthUpDown));
    EXPECT_EQ(Record().cropWidth, 0);
    dialog->cropHeightUpDown.Notify(0, -1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdCropHeightUpDown));
    EXPECT_EQ(Record().cropHeight, 0);

    // 1920 + 1 exceeds the largest width, so 352 stays. The next step, 1919 + 1, lands exactly on
    // the bound and is taken.
    dialog->outputWidthUpDown.Notify(1920, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdOutputWidthUpDown));
    EXPECT_EQ(outputWidth, 352);
    dialog->outputWidthUpDown.Notify(1919, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdOutputWidthUpDown));
    EXPECT_EQ(outputWidth, 1920);
    // 2 - 1 falls below the smallest height, so 240 stays, while 1151 + 1 = 1152 further down is
    // the largest one allowed.
    dialog->outputHeightUpDown.Notify(2, -1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdOutputHeightUpDown));
    EXPECT_EQ(outputHeight, 240);
    dialog->outputHeightUpDown.Notify(1151, 1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdOutputHeightUpDown));
    EXPECT_EQ(outputHeight, 1152);
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
}

TEST_F(FrameRangeSettingsTest, OutputSizeGoesToTheInputInBatchMode)
{
    // The window made by SetUp is given up first, then the program state is reset. batchMode is
    // set after the reset, so the reset cannot undo it, and before the new window is set up and
    // takes its input.
    dialog.reset();
    ResetProgramState();
    batchMode = true;
    dialog = std::make_unique<TMainWindow>();
    EncoderEntryPoints points = QuietEncoder();
    ASSERT_TRUE(dialog->SetupWindow(&points));
    ASSERT_TRUE(dialog->AppendInput(Clip().c_str())) << prompt.All();
    // Again after AppendInput, as in SetUp, so that the edits are filled from the new input.
    PlaceExtendedControls();
    const int joinedWidth = outputWidth;
    // In batch mode the edit shows the input's own target width, which starts as the clip's 64,
    // and not the shared output width.
    EXPECT_EQ(dialog->outputWidthEdit.GetText(), "64");
    Type(dialog->outputWidthEdit, "320");
    // One past the largest height of 1152: the entry is refused and the target keeps the clip's 48
    // lines.
    Type(dialog->outputHeightEdit, "1153");
    EXPECT_EQ(MediaFileTable[0].targetWidth, 320);
    EXPECT_EQ(MediaFileTable[0].targetHeight, 48);
    EXPECT_EQ(dialog->outputHeightEdit.GetText(), "48");
    // The shared output width must stay untouched, since the size typed above belongs to this
    // input alone.
    EXPECT_EQ(outputWidth, joinedWidth);
}

TEST_F(FrameRangeSettingsTest, KeysTAndNMarkTheSourcePanesFrame)
{
    // The frame slider mirrors previewFrame; it is what the marking commands take.
    dialog->frameSlider.SetPosition(6);
    // KeyCommand turns the key into a command id, which is then dispatched like any control's
    // command. Small and capital letters both work, as the N below shows.
    ASSERT_TRUE(dialog->DispatchCommand(dialog->KeyCommand('t', false)));
    EXPECT_EQ(Record().selStartFrame, 6);
    EXPECT_EQ(dialog->startFrameEdit.GetText(), "6");
    dialog->frameSlider.SetPosition(15);
    ASSERT_TRUE(dialog->DispatchCommand(dialog->KeyCommand('N', false)));
    EXPECT_EQ(Record().selEndFrame, 15);
    EXPECT_EQ(dialog->endFrameEdit.GetText(), "15");
    // Frames 6 to 15, both included, are 10.
    EXPECT_EQ(Record().outputFrameCount, 10);
    // Marking an end before the start moves the start, as typing it would.
    dialog->frameSlider.SetPosition(3);
    // Frame 3 lies before the start of 6, so the start moves with the end and one frame remains.
    ASSERT_TRUE(dialog->DispatchCommand(dialog->KeyCommand('n', false)));
    EXPECT_EQ(Record().selStartFrame, 3);
    EXPECT_EQ(Record().selEndFrame, 3);
    // The popup's items send the same commands.
    ASSERT_EQ(dialog->popupMenu.size(), 2u);
    dialog->frameSlider.SetPosition(20);
    // The first item marks the start, like the t key. 20 lies past the end of 3, so the end moves
    // along to 20.
    ASSERT_TRUE(dialog->DispatchCommand(dialog->popupMenu[0].command));
    EXPECT_EQ(Record().selStartFrame, 20);
    EXPECT_EQ(Record().selEndFrame, 20);
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
}

TEST_F(FrameRangeSettingsTest, ReturnAppliesTheFocusedEditElsePostsConvert)
{
    // The text is set without sending the edit's own command, as when the user has typed but not
    // yet left the edit. focusedControl tells Return which edit to apply.
    dialog->startFrameEdit.SetText("8");
    dialog->focusedControl = kIdStartFrameEdit;
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    EXPECT_EQ(Record().selStartFrame, 8);
    EXPECT_TRUE(dialog->jobResults.empty());

    // 40000 is above the limit of 32767. Return shows the usual message and puts the value in
    // force, 0, back into the edit.
    dialog->repeatEdit.SetText("40000");
    dialog->focusedControl = kIdRepeatEdit;
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    EXPECT_TRUE(prompt.Has("Invalid repeat value (0 .. 32767).", "invalid entry")) << prompt.All();
    EXPECT_EQ(dialog->repeatEdit.GetText(), "0");

    // The crop and output-size edits apply their value too: Return never converts with
    // the value the user has just replaced.
    struct Applied {
        TEdit* edit;
        const char* text;
        std::function<int()> stored;
    };
    // The crop values fit the 64 x 48 frame: 3 + 50 = 53 and 4 + 40 = 44. The lambdas that call
    // Record() capture this, because it is a member of the fixture.
    const Applied applied[] = {
        {&dialog->cropLeftEdit, "3", [this] { return static_cast<int>(Record().cropLeft); }},
        {&dialog->cropTopEdit, "4", [this] { return static_cast<int>(Record().cropTop); }},
        {&dialog->cropWidthEdit, "50", [this] { return static_cast<int>(Record().cropWidth); }},
        {&dialog->cropHeightEdit, "40", [this] { return static_cast<int>(Record().cropHeight); }},
        {&dialog->outputWidthEdit, "640", [] { return static_cast<int>(outputWidth); }},
        {&dialog->outputHeightEdit, "360", [] { return static_cast<int>(outputHeight); }},
    };
    for (const Applied& entry : applied) {
        entry.edit->SetText(entry.text);
        dialog->focusedControl = entry.edit->Id();
        ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
        EXPECT_EQ(entry.stored(), std::stoi(entry.text)) << entry.edit->Id();
    }
    // Checked once after the loop: none of the Returns pressed on an edit has planned a job.
    EXPECT_EQ(dialog->jobsPlanned, 0);
    EXPECT_TRUE(dialog->jobResults.empty());
    // An invalid output width is refused by Return as by Tab.
    dialog->outputWidthEdit.SetText("1921");
    dialog->focusedControl = kIdOutputWidthEdit;
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    EXPECT_TRUE(prompt.Has("MPEG width range is (2 .. 1920).", "invalid entry")) << prompt.All();
    // 640 is the width applied in the loop above, so the refused 1921 has not replaced it.
    EXPECT_EQ(outputWidth, 640);
    EXPECT_EQ(dialog->jobsPlanned, 0);

    // Outside the edits Return converts.
    dialog->focusedControl = 0;
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    // With focusedControl at 0 no edit can claim the key, and this first conversion brings the
    // count from 0 to 1.
    EXPECT_EQ(dialog->jobsPlanned, 1);

    // During a playback Return ends it where it is.
    playing = true;
    // The focus is on an edit that would otherwise take the key, which shows that a playback comes
    // first.
    dialog->focusedControl = kIdStartFrameEdit;
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    EXPECT_TRUE(stopPlayback);
    // playing was set by hand and no playback runs that would clear it, so the test does so itself
    // before the window is destroyed.
    playing = false;
}

TEST_F(FrameRangeSettingsTest, CompactLayoutTakesTheValuesFromTheRecord)
{
    // Without the extended controls an edit's command finds the value in force and
    // changes nothing; marking takes previewFrame.
    dialog.reset();
    // A new window on a fresh program state, this time without PlaceExtendedControls, so the
    // extended controls stay absent.
    ResetProgramState();
    dialog = std::make_unique<TMainWindow>();
    EncoderEntryPoints points = QuietEncoder();
    ASSERT_TRUE(dialog->SetupWindow(&points));
    ASSERT_TRUE(dialog->AppendInput(Clip().c_str())) << prompt.All();
    prompt.entries.clear();
    // As a start frame this text would be refused with a message if it were read. The empty prompt
    // below shows that the command takes the value from the record instead.
    dialog->startFrameEdit.SetText("junk");
    for (int id : {kIdStartFrameEdit, kIdEndFrameEdit, kIdFrameNumberEdit, kIdTimelineFrameEdit, kIdRepeatEdit,
                   kIdCropLeftEdit, kIdOutputWidthEdit, kIdOutputHeightEdit})
        ASSERT_TRUE(dialog->DispatchCommand(id));
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
    EXPECT_EQ(Record().selStartFrame, 0);
    Record().previewFrame = 9;
    ASSERT_TRUE(dialog->DispatchCommand(dialog->KeyCommand('T', false)));
    EXPECT_EQ(Record().selStartFrame, 9);
    // Frames 9 to 24, both included, are 16 at a repeat of 1.
    EXPECT_EQ(totalFrames, 16);
    // An absent edit is never written.
    EXPECT_EQ(dialog->startFrameEdit.GetText(), "junk");
}

} // namespace

namespace {

// Both ends of the range count: 10 to 19 are 10 frames, times 3 is 30. In the last case 100000
// frames x 32768 is 3276800000, above the 32-bit limit of 2147483647, so the result stops at that
// limit.
TEST(OutputFrameCountOf, MultipliesTheRangeByTheRepeatWithoutOverflowing)
{
    EXPECT_EQ(OutputFrameCountOf(10, 19, 3), 30);
    EXPECT_EQ(OutputFrameCountOf(5, 5, 1), 1);
    // An hour and more at 25 frames per second, each frame 32768 times.
    EXPECT_EQ(OutputFrameCountOf(0, 99999, 32768), INT32_MAX);
}

TEST(SelectAudioRange, KeepsTheSelectionInsideTheInputsSound)
{
    // The braces zero every field, so the function sees only the values set here.
    MediaFileRecord record{};
    record.isMediaFile = true;
    record.hasAudio = true;
    record.frameRate = 25.0;
    record.audioFormat.nSamplesPerSec = 48000;
    record.sampleCount = 48000;
    record.selStartFrame = 20;
    record.selEndFrame = 29;
    // A repeat other than 1 must not matter for a media file: the start is still expected at 20 x
    // 1920, neither divided nor multiplied by 4.
    record.frameRepeat = 4;
    SelectAudioRange(record);
    // 1920 samples per frame at the input's own rate; the last frames lie past the sound.
    EXPECT_EQ(record.selStartSample, 20 * 1920);
    // Ten frames would need 19200 samples from 38400 on, but the sound ends at 48000, so 9600 are
    // left.
    EXPECT_EQ(record.selSampleCount, 48000 - 20 * 1920);
    // Frame 26 would start at sample 49920, past the end. The start is held at 48000 and nothing
    // remains to select.
    record.selStartFrame = 26;
    SelectAudioRange(record);
    EXPECT_EQ(record.selStartSample, 48000);
    EXPECT_EQ(record.selSampleCount, 0);

    // A silent track: samplesPerFrame per timeline frame, repeats included.
    MediaFileRecord list{};
    // With isMediaFile, hasAudio and frameRate left at zero, the length of a frame has to come
    // from samplesPerFrame.
    list.samplesPerFrame = 1764;
    list.sampleCount = 10 * 1764;
    list.selStartFrame = 0;
    list.selEndFrame = 1;
    list.frameRepeat = 3;
    // Two frames shown three times each. It is set by hand because SelectAudioRange takes the
    // count from the record. The 6 x 1764 = 10584 samples stay below the 17640 available, so
    // nothing is cut off.
    list.outputFrameCount = 6;
    SelectAudioRange(list);
    EXPECT_EQ(list.selStartSample, 0);
    EXPECT_EQ(list.selSampleCount, 6 * 1764);
}

} // namespace
