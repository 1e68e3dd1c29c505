// The frame window: holds the main dialog as its client, keeps its position in
// the profile and hands the focus to the encoder's window while a job runs.
#pragma once

#include "app/Settings.h"

#include <wx/frame.h>

#include <string>

class MainDialogPanel;

class TMyFrameWindow : public wxFrame {
public:
    TMyFrameWindow();

    /// Sets the dialog up; false when the program must close.
    bool Setup();
    /// The status line's text, which its tooltip repeats whole.
    void SetStatusText(const wxString& text, int number = 0) override;

private:
    void OnClose(wxCloseEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnMove(wxMoveEvent& event);
    /// Writes the control map when the windows have changed since it was last written.
    void OnIdle(wxIdleEvent& event);
    /// A menu bar entry: its command goes to the dialog's command table.
    void OnMenu(wxCommandEvent& event);

    /// The dialog shown as the client.
    MainDialogPanel* dialog;
    /// The last position the window had while neither minimised nor maximised.
    WindowPosition position;
    /// Where the control map goes (empty: nowhere), and what was written there last.
    std::string controlMap;
    std::string controlMapWritten;
};
