// What the tests of the extended commands share: a dialog set up with a quiet
// encoder, the recording prompt, a folder, real clips made with the ffmpeg tool,
// and a switch that places every control of the extended set.
#pragma once

#include "app/AppState.h"
#include "support/CleanStateTest.h"
#include "support/QuietEncoder.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace extended_test {

/// seconds of 64 x 48 video at 25 frames per second with 44100 Hz stereo sound.
inline bool MakeClip(const std::string& path, int seconds = 1)
{
    ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=s=64x48:r=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                     "-t", std::to_string(seconds), "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt",
                                     "yuvj420p", "-ac", "2", "-c:a", "pcm_s16le", path});
    return made.exitCode == 0;
}

} // namespace extended_test

class ExtendedWindowTest : public CleanStateTest {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = QuietEncoder();
        ASSERT_TRUE(dialog->SetupWindow(&points));
    }
    void TearDown() override { dialog.reset(); }

    /// Every control of the extended set, as a layout that places them all.
    void PlaceExtendedControls()
    {
        TControl* controls[] = {
            &dialog->startFrameEdit,     &dialog->endFrameEdit,       &dialog->frameNumberEdit,
            &dialog->timelineFrameEdit,  &dialog->repeatEdit,         &dialog->cropLeftEdit,
            &dialog->cropTopEdit,        &dialog->cropWidthEdit,      &dialog->cropHeightEdit,
            &dialog->cropLeftUpDown,     &dialog->cropTopUpDown,      &dialog->cropWidthUpDown,
            &dialog->cropHeightUpDown,   &dialog->outputWidthEdit,    &dialog->outputHeightEdit,
            &dialog->outputWidthUpDown,  &dialog->outputHeightUpDown, &dialog->fitAsIsCheck,
            &dialog->fitKeepAspectCheck, &dialog->fitStretchCheck,    &dialog->deinterlaceCheck,
            &dialog->flipCheck,          &dialog->autoRefreshCheck,   &dialog->frameSlider,
            &dialog->timelineSlider,     &dialog->inputSpinner,       &dialog->currentInputDisplay,
            &dialog->sourceFrameDisplay, &dialog->projectNameDisplay,
        };
        for (TControl* control : controls)
            control->SetExists(true);
        dialog->ShowInputSettings();
    }

    /// Types text into the edit id and moves the focus away from it.
    void Type(TEdit& edit, const std::string& text)
    {
        edit.SetText(text);
        ASSERT_TRUE(dialog->DispatchCommand(edit.Id()));
    }

    TempFolder folder;
    RecordingPrompt prompt;
    std::unique_ptr<TMainWindow> dialog;
};
