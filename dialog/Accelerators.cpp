// Accelerator table 1159: Return, and the letters that mark the current frame.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

namespace {

/// One entry of the table: a character (or '\r' for the Return key) and its command.
struct Accelerator {
    int key;
    int command;
};

constexpr Accelerator kAcceleratorTable[] = {
    {'\r', kIdEnter},
    {'n', kIdMarkEnd},
    {'N', kIdMarkEnd},
    {'t', kIdMarkStart},
    {'T', kIdMarkStart},
};

} // namespace

int TMainWindow::KeyCommand(int key, bool editFocused) const
{
    for (const Accelerator& entry : kAcceleratorTable) {
        if (entry.key != key)
            continue;
        // A letter typed into an edit is the user's text, not a command.
        if (editFocused && key != '\r')
            return 0;
        return entry.command;
    }
    return 0;
}

void TMainWindow::EnterCommand()
{
    if (playing) {
        stopPlayback = true;
        return;
    }
    // A path typed into the input field opens that file.
    if (focusedControl == kIdInputName && InputPathEntered())
        return;
    // Every edit that applies its value on leaving it applies it on Return too; posting
    // Convert instead would convert with the value the user has just replaced.
    const TEdit* applied[] = {&startFrameEdit, &endFrameEdit,  &frameNumberEdit, &timelineFrameEdit,
                              &repeatEdit,     &cropLeftEdit,  &cropTopEdit,     &cropWidthEdit,
                              &cropHeightEdit, &outputWidthEdit, &outputHeightEdit};
    for (const TEdit* edit : applied) {
        if (edit->Exists() && edit->Id() == focusedControl) {
            EditFocusLost(focusedControl);
            return;
        }
    }
    for (const TEdit& edit : trackLanguageEdits) {
        if (edit.Exists() && edit.Id() == focusedControl) {
            TrackLanguageEntered(focusedControl);
            return;
        }
    }
    PostCommand(kIdConvert);
}
