// The base fixture of every test that touches the media table or the
// application's flags: each test starts with an empty table and the flags as
// the dialog's setup leaves them, and leaves the same behind, with every input
// closed and its buffers freed. It works in its constructor and destructor, so
// a derived fixture's own SetUp and TearDown need not call it.
#pragma once

#include "app/AppState.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

class CleanStateTest : public ::testing::Test {
protected:
    CleanStateTest() { ResetProgramState(); }
    ~CleanStateTest() override { ResetProgramState(); }

    /// Closes every input, frees the audio buffers the table owns, empties the
    /// table and puts the flags back to their values after setup.
    static void ResetProgramState()
    {
        CloseAllInputs();
        for (MediaFileRecord& record : MediaFileTable) {
            std::free(record.secondaryBuffer);
            record.secondaryBuffer = nullptr;
        }
        std::free(joinedSecondaryBuffer);
        joinedSecondaryBuffer = nullptr;
        ClearMediaFileTable();
        batchMode = false;
        editFilters = false;
        converting = false;
        stopFlag = false;
        playing = false;
        stopPlayback = false;
        rewindPlayback = false;
        autoRefreshOutput = true;
        lastOutputType = 1;
        lastStandardPal = false;
        recentProjects.clear();
    }
};
