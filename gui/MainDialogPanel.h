// The main dialog on screen: the compact template's controls plus the input
// list with its buttons and the batch box, each mirroring the control object
// of the same id in the dialog's logic (TMainWindow). Every command, from a
// control, the menu bar, a key or the popup, goes to the logic's command table;
// afterwards the screen is brought in line with it.
#pragma once

#include "dialog/TMainWindow.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxFrame;
class wxListBox;
class wxSizer;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class ExtendedPanel;
class MainDialogPanel;

/// The dialog's logic with the window's answers to what it asks of its window.
class ScreenMainWindow final : public TMainWindow {
public:
    explicit ScreenMainWindow(MainDialogPanel& panel) : panel(panel) {}
    /// Disables the whole window, menu bar included, while an input is opened.
    void EnableMainWindow(bool enable) override;
    /// Closes the frame once the current event has been handled.
    void PostCloseMessage() override;
    /// Greys the controls (or gives them back) and says why in the status line.
    void BusyChanged() override;

private:
    MainDialogPanel& panel;
};

class MainDialogPanel : public wxPanel {
public:
    MainDialogPanel(wxFrame* frame);
    ~MainDialogPanel() override;

    /// Sets the logic up (frame buffer, encoder module). False when the program must close.
    bool Setup();
    /// The dialog's logic.
    TMainWindow& Logic() { return logic; }
    /// Runs command id through the logic's command table and shows the result.
    void Command(int id);
    /// Enables or disables the panel and the frame's menu bar.
    void EnableWindow(bool enable);
    /// Closes the frame window (after the event being handled).
    void CloseFrame();
    /// Shows the logic's busy state: greyed controls and menu entries, and the status line.
    void ShowBusy();
    /// Shows or hides the extended panel and sizes the frame to fit; kept in extendedView.
    void SetExtendedView(bool on);
    /// Files dropped on the dialog: opened once the drop is over, when the window takes
    /// commands. False when it does not take them now.
    bool DropFiles(const std::vector<std::string>& paths);
    /// The popup of the source pane, for a right button in the pane at (x, y) of this panel.
    void RightButtonAt(int x, int y);

private:
    void CreateControls();
    void CreateAccelerators();
    /// Puts the extended panel's sizer (once made) beside the compact layout, shown or hidden
    /// as the panel is, and fits the window to it.
    void PlaceExtended(wxSizer* sizer);
    /// Lays the dialog out and makes the frame at least as large as the controls ask;
    /// refit gives it just that size.
    void FitFrame(bool refit);
    /// Wraps the disc-use line at the width its box has now; true when its lines changed.
    bool WrapDiscUse();
    /// Brings every on-screen control in line with its control object.
    void SyncFromLogic();
    /// Copies what the user changed on screen into the control objects.
    void SyncToLogic();

    void OnCommandEvent(wxCommandEvent& event);
    void OnListSelect(wxCommandEvent& event);
    void OnOutputText(wxCommandEvent& event);
    void OnSplitText(wxCommandEvent& event);
    void OnKey(wxCommandEvent& event);
    void OnRightButton(wxMouseEvent& event);
    /// The playback timer: the logic shows the next frame when it is due.
    void OnPlaybackTimer(wxTimerEvent& event);
    /// An edit of the extended panel lost the focus.
    void EditFocusLost(int id);
    /// Starts the playback timer for the logic's next frame, or stops it.
    void SchedulePlayback();

    /// The frame window that holds the panel.
    wxFrame* frame;
    /// The dialog's logic: control objects, inputs, Convert.
    ScreenMainWindow logic;
    /// True while SyncFromLogic writes into the edits, so their change events are not echoed back.
    bool syncing = false;
    /// A command is being run (its message boxes run events, the timer and focus changes among them).
    bool inCommand = false;
    /// The panel is being destroyed: its controls' last events are ignored.
    bool destroying = false;
    /// The per-input settings, preview panes and playback, shown by View > Extended view.
    std::unique_ptr<ExtendedPanel> extended;
    /// Paces a playback: fires when the logic's next frame is due.
    wxTimer playbackTimer;
    /// The compact layout beside the extended panel's.
    wxBoxSizer* topSizer = nullptr;

    wxTextCtrl* inputNameEdit = nullptr;
    wxTextCtrl* outputEdit = nullptr;
    wxTextCtrl* splitEdit = nullptr;
    /// The unit after the split edit, moved along when the edit grows.
    wxStaticText* mbytesLabel = nullptr;
    /// The disc-use line under the inputs (mirrors discUseDisplay; red when over the disc).
    wxStaticText* discUseLabel = nullptr;
    /// The disc-use line as the logic words it, and the width it was last wrapped at.
    wxString discUseText;
    int discUseWrapWidth = 0;
    bool wrappingDiscUse = false;
    wxButton* openButton = nullptr;
    wxButton* browseButton = nullptr;
    wxButton* convertButton = nullptr;
    wxButton* previewButton = nullptr;
    wxRadioButton* vcdRadio = nullptr;
    wxRadioButton* svcdRadio = nullptr;
    wxRadioButton* dvdRadio = nullptr;
    wxRadioButton* ntscRadio = nullptr;
    wxRadioButton* palRadio = nullptr;
    wxCheckBox* splitCheck = nullptr;
    wxListBox* inputList = nullptr;
    wxButton* addButton = nullptr;
    wxButton* removeButton = nullptr;
    wxButton* moveUpButton = nullptr;
    wxButton* moveDownButton = nullptr;
    wxCheckBox* batchCheck = nullptr;
};
