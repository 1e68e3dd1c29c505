// The dialog with the fake encoder module, which pulls every job through the
// two callbacks as the real module does, and a folder and prompt for the test.
#pragma once

#include "convert/FakeEncoder.h"

#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <memory>

class FakeEncoderDialogTest : public CleanStateTest {
protected:
    void SetUp() override
    {
        TheFakeEncoder() = FakeEncoder{};
        TheFakeEncoder().pull = true;
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = FakeEncoder::EntryPoints();
        ASSERT_TRUE(dialog->SetupWindow(&points));
    }

    void TearDown() override { dialog.reset(); }

    TempFolder folder;
    RecordingPrompt prompt;
    std::unique_ptr<TMainWindow> dialog;
};
