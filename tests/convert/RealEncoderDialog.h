// The dialog with the real encoder module loaded from the build tree, and a
// way to change the inputs in the middle of its job: the module asks for all
// the sound before the first picture, so what is done at an audio read is done
// after the job planned its frames and before it reads them.
#pragma once

#include "convert/EncoderModule.h"
#include "dialog/TMainWindow.h"
#include "media/StreamSession.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

class RealEncoderDialogTest : public CleanStateTest {
protected:
    void SetUp() override
    {
        setenv(kEncoderModuleVariable, QUENBAR_BUILD_DIR "/rendrel.so", 1);
        dialog = std::make_unique<TMainWindow>();
        ASSERT_TRUE(dialog->SetupWindow());
    }
    void TearDown() override
    {
        SetAudioReadHook(nullptr);
        AtAudioRead() = nullptr;
        dialog.reset();
        unsetenv(kEncoderModuleVariable);
    }

    /// Runs change at audio read number read (from 1) of the next job.
    static void ChangeAtAudioRead(int read, std::function<void()> change)
    {
        AudioReads() = 0;
        AtAudioRead() = [read, change] {
            if (++AudioReads() == read)
                change();
        };
        SetAudioReadHook([] { AtAudioRead()(); });
    }
    /// Audio reads made since ChangeAtAudioRead.
    static int& AudioReads()
    {
        static int reads = 0;
        return reads;
    }

    /// Runs Convert as the command does and returns what the module wrote on stderr.
    std::string ConvertKeepingModuleLines()
    {
        testing::internal::CaptureStderr();
        dialog->ConvertCommand();
        return testing::internal::GetCapturedStderr();
    }

    TempFolder folder;
    RecordingPrompt prompt;
    std::unique_ptr<TMainWindow> dialog;

private:
    static std::function<void()>& AtAudioRead()
    {
        static std::function<void()> action;
        return action;
    }
};
