/*
 * Builds the dialog's widgets and passes their events to logic, which holds the real state. A
 * handler writes the user's choice into the matching control object and calls the logic's command;
 * SyncFromLogic then copies text, checked and enabled states back to the screen. The shared flags
 * converting and playing hold back a second Convert, and converting also blocks a change of type
 * or standard. Setup must follow construction, since it fills the widgets that CreateControls
 * made.
 */
#include "app/wx/MainDialogPanel.h"

#include "app/AppState.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Control ids of the template that the logic does not bind.
constexpr int kIdHelp = 1150;
constexpr int kIdExit = 1149;

/// Size of the dialog template in dialog units.
const wxSize kDialogSize(253, 138);

// The control objects keep their text as UTF-8. Bytes that are not valid UTF-8 give an empty
// wxString.
wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

} // namespace

MainDialogPanel::MainDialogPanel(wxFrame* frame) : wxPanel(frame, wxID_ANY), frame(frame)
{
    CreateControls();
    // Dialog units follow the font: a horizontal unit is a quarter of the average character width,
    // a vertical one an eighth of the character height. With 8 x 16 pixel characters, 253 x 138
    // units become 506 x 276 pixels.
    SetClientSize(ConvertDialogToPixels(kDialogSize));
    Bind(wxEVT_CHAR_HOOK, &MainDialogPanel::OnCharHook, this);
}

void MainDialogPanel::CreateControls()
{
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    // GTK sizes radio buttons and check boxes itself; the template's sizes are too small for its theme.

    openButton = new wxButton(this, kIdOpen, "Open", at(174, 9), size(32, 13));
    inputNameEdit = new wxTextCtrl(this, kIdInputName, "", at(52, 9), size(112, 12), wxTE_READONLY);
    browseButton = new wxButton(this, kIdBrowse, "Browse", at(211, 29), size(32, 12));
    outputEdit = new wxTextCtrl(this, kIdOutputEdit, "", at(52, 29), size(153, 12));
    convertButton = new wxButton(this, kIdConvert, "Convert", at(7, 111), size(42, 14));
    convertButton->SetDefault();
    new wxButton(this, kIdHelp, "Help", at(135, 111), size(42, 14));
    new wxButton(this, kIdExit, "Exit", at(199, 111), size(42, 14));
    new wxStaticBox(this, wxID_ANY, "", at(52, 46), size(153, 20));
    // wxRB_GROUP starts an exclusive group that runs until the next button with that flag: VCD,
    // SVCD and DVD form one, NTSC and PAL the other. The creation order therefore decides which
    // buttons exclude each other.
    vcdRadio = new wxRadioButton(this, kIdVcd, "VCD", at(65, 53), wxDefaultSize, wxRB_GROUP);
    svcdRadio = new wxRadioButton(this, kIdSvcd, "SVCD", at(109, 53), wxDefaultSize);
    dvdRadio = new wxRadioButton(this, kIdDvd, "DVD", at(156, 53), wxDefaultSize);
    new wxStaticBox(this, wxID_ANY, "", at(52, 71), size(97, 20));
    ntscRadio = new wxRadioButton(this, kIdNtsc, "NTSC", at(65, 78), wxDefaultSize, wxRB_GROUP);
    palRadio = new wxRadioButton(this, kIdPal, "PAL", at(109, 78), wxDefaultSize);
    splitCheck = new wxCheckBox(this, kIdSplitCheck, "Split", at(158, 77), wxDefaultSize, wxALIGN_RIGHT);
    new wxStaticText(this, wxID_ANY, "Mbytes", at(217, 79), size(24, 8));
    splitEdit = new wxTextCtrl(this, kIdSplitEdit, "", at(196, 76), size(19, 12), wxTE_CENTRE);
    new wxStaticText(this, wxID_ANY, "Input file", at(7, 11), size(37, 8));
    new wxStaticText(this, wxID_ANY, "Output File", at(7, 31), size(37, 9));
    new wxStaticText(this, wxID_ANY, "Output Type", at(7, 53), size(40, 8));
    previewButton = new wxButton(this, kIdPreview, "Preview", at(211, 9), size(32, 13));
    new wxStaticText(this, wxID_ANY, "Format", at(7, 78), size(29, 11));

    Bind(wxEVT_BUTTON, &MainDialogPanel::OnOpen, this, kIdOpen);
    Bind(wxEVT_BUTTON, &MainDialogPanel::OnBrowse, this, kIdBrowse);
    Bind(wxEVT_BUTTON, &MainDialogPanel::OnConvert, this, kIdConvert);
    Bind(wxEVT_BUTTON, &MainDialogPanel::OnHelp, this, kIdHelp);
    Bind(wxEVT_BUTTON, &MainDialogPanel::OnExit, this, kIdExit);
    Bind(wxEVT_BUTTON, &MainDialogPanel::OnPreview, this, kIdPreview);
    for (int id : {kIdVcd, kIdSvcd, kIdDvd})
        Bind(wxEVT_RADIOBUTTON, &MainDialogPanel::OnOutputType, this, id);
    for (int id : {kIdNtsc, kIdPal})
        Bind(wxEVT_RADIOBUTTON, &MainDialogPanel::OnStandard, this, id);
    Bind(wxEVT_CHECKBOX, &MainDialogPanel::OnSplit, this, kIdSplitCheck);
    Bind(wxEVT_TEXT, &MainDialogPanel::OnOutputText, this, kIdOutputEdit);
    Bind(wxEVT_TEXT, &MainDialogPanel::OnSplitText, this, kIdSplitEdit);
}

bool MainDialogPanel::Setup()
{
    // Set before SetupWindow, so that the handle is already there while it runs. The screen is
    // synced even when setup fails.
    logic.frameWindowHandle = frame;
    bool ready = logic.SetupWindow();
    SyncFromLogic();
    return ready;
}

void MainDialogPanel::SyncFromLogic()
{
    syncing = true;
    auto mirrorEdit = [](wxTextCtrl* edit, const TEdit& model) {
        wxString text = Utf8(model.GetText());
        // Rewriting equal text could move the caret, so a field that already matches is left
        // alone. ChangeValue, unlike SetValue, sends no wxEVT_TEXT.
        if (edit->GetValue() != text)
            edit->ChangeValue(text);
        edit->Enable(model.IsEnabled());
    };
    auto mirrorCheck = [](auto* box, const TCheckBox& model) {
        box->SetValue(model.IsChecked());
        box->Enable(model.IsEnabled());
    };
    mirrorEdit(inputNameEdit, logic.inputNameEdit);
    inputNameEdit->Enable(true); // read-only display, kept legible
    mirrorEdit(outputEdit, logic.outputEdit);
    mirrorEdit(splitEdit, logic.splitEdit);
    mirrorCheck(vcdRadio, logic.vcdRadio);
    mirrorCheck(svcdRadio, logic.svcdRadio);
    mirrorCheck(dvdRadio, logic.dvdRadio);
    mirrorCheck(ntscRadio, logic.ntscRadio);
    mirrorCheck(palRadio, logic.palRadio);
    mirrorCheck(splitCheck, logic.splitCheck);
    browseButton->Enable(logic.browseButton.IsEnabled());
    previewButton->Enable(logic.previewButton.IsEnabled());
    convertButton->Enable(logic.convertButton.IsEnabled());
    syncing = false;
}

void MainDialogPanel::OnOpen(wxCommandEvent&)
{
    logic.OpenCommand();
    SyncFromLogic();
    Refresh();
}

void MainDialogPanel::OnBrowse(wxCommandEvent&)
{
    logic.BrowseCommand();
    SyncFromLogic();
}

void MainDialogPanel::OnConvert(wxCommandEvent&)
{
    // The encoder's callbacks keep the window live during a job; a second Convert
    // would start a job inside the running one.
    if (converting || playing)
        return;
    logic.outputEdit.SetText(std::string(outputEdit->GetValue().utf8_str()));
    logic.Convert();
    SyncFromLogic();
}

void MainDialogPanel::OnHelp(wxCommandEvent&)
{
    logic.HelpCommand();
}

void MainDialogPanel::OnExit(wxCommandEvent&)
{
    // Close only asks: the frame's close handler may still veto it. If the frame agrees, wxWidgets
    // defers the deletion of a top-level window, so the panel still exists for the sync below.
    if (logic.ExitCommand())
        frame->Close();
    SyncFromLogic();
}

void MainDialogPanel::OnPreview(wxCommandEvent&)
{
    logic.PreviewCommand();
}

void MainDialogPanel::OnOutputType(wxCommandEvent& event)
{
    // The clicked radio button has already changed on screen; syncing puts the old choice back
    // while a job runs.
    if (converting) {
        SyncFromLogic();
        return;
    }
    // Only the three type ids are bound to this handler, so what is neither VCD nor SVCD is DVD. A
    // click on SVCD gives kOutputSvcd, which checks svcdRadio and clears the other two before
    // OutputTypeClicked runs.
    int type = event.GetId() == kIdVcd ? kOutputVcd : event.GetId() == kIdSvcd ? kOutputSvcd : kOutputDvd;
    logic.vcdRadio.SetChecked(type == kOutputVcd);
    logic.svcdRadio.SetChecked(type == kOutputSvcd);
    logic.dvdRadio.SetChecked(type == kOutputDvd);
    logic.OutputTypeClicked(type);
    SyncFromLogic();
}

void MainDialogPanel::OnStandard(wxCommandEvent& event)
{
    if (converting) {
        SyncFromLogic();
        return;
    }
    bool pal = event.GetId() == kIdPal;
    logic.palRadio.SetChecked(pal);
    logic.ntscRadio.SetChecked(!pal);
    logic.StandardClicked(pal);
    SyncFromLogic();
}

void MainDialogPanel::OnSplit(wxCommandEvent&)
{
    logic.splitCheck.SetChecked(splitCheck->GetValue());
    logic.SplitClicked();
    SyncFromLogic();
}

void MainDialogPanel::OnOutputText(wxCommandEvent&)
{
    // Stores each edit as it is typed. Without this the next SyncFromLogic would find a difference
    // and overwrite the typed text with the older one.
    if (!syncing)
        logic.outputEdit.SetText(std::string(outputEdit->GetValue().utf8_str()));
}

void MainDialogPanel::OnSplitText(wxCommandEvent&)
{
    if (!syncing)
        logic.splitEdit.SetText(std::string(splitEdit->GetValue().utf8_str()));
}

void MainDialogPanel::OnCharHook(wxKeyEvent& event)
{
    // Return anywhere in the dialog means Convert.
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        // Returning without Skip consumes the key, so a focused button such as Browse is not
        // pressed as well. OnConvert ignores its event, so an empty one will do.
        wxCommandEvent command;
        OnConvert(command);
        return;
    }
    // Without Skip the key would go no further, and nothing could be typed into the edits.
    event.Skip();
}
