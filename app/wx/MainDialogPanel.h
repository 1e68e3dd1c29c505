// The main dialog on screen: the compact template's controls, each mirroring
// the control object of the same id in the dialog's logic (TMainWindow). Every
// command goes to the logic; afterwards the screen is brought in line with it.
#pragma once

#include "ui/TMainWindow.h"

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxFrame;
class wxRadioButton;
class wxTextCtrl;

class MainDialogPanel : public wxPanel {
public:
    MainDialogPanel(wxFrame* frame);

    /// Sets the logic up (frame buffer, encoder module). False when the program must close.
    bool Setup();
    /// The dialog's logic.
    TMainWindow& Logic() { return logic; }

private:
    void CreateControls();
    /// Brings every on-screen control in line with its control object.
    void SyncFromLogic();

    void OnOpen(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnConvert(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnOutputType(wxCommandEvent& event);
    void OnStandard(wxCommandEvent& event);
    void OnSplit(wxCommandEvent& event);
    void OnOutputText(wxCommandEvent& event);
    void OnSplitText(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    /// The frame window that holds the panel.
    wxFrame* frame;
    /// The dialog's logic: control objects, inputs, Convert.
    TMainWindow logic;
    /// True while SyncFromLogic writes into the edits, so their change events are not echoed back.
    bool syncing = false;

    wxTextCtrl* inputNameEdit = nullptr;
    wxTextCtrl* outputEdit = nullptr;
    wxTextCtrl* splitEdit = nullptr;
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
};
