#include "gui/MainDialogPanel.h"

#include "app/AppState.h"
#include "gui/ExtendedPanel.h"
#include "gui/MainMenuBar.h"
#include "platform/MediaCancel.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>

namespace {

/// Size of the dialog in dialog units: the compact template, with the input list
/// and its buttons in a band of 48 units below it.
const wxSize kDialogSize(253, 186);

/// The widest value of the split edit: the largest piece size.
constexpr const char* kWidestSplitSize = "2047";

/// Ids of the keys of the accelerator table, told apart so the handler knows the key.
enum KeyId : int {
    kKeyReturn = wxID_HIGHEST + 1,
    kKeyLowerT,
    kKeyUpperT,
    kKeyLowerN,
    kKeyUpperN,
};

struct KeyBinding {
    int id;
    int flags;
    int keyCode;
    /// The key as the logic's table names it.
    int key;
};

const KeyBinding kKeys[] = {
    {kKeyReturn, wxACCEL_NORMAL, WXK_RETURN, '\r'},
    {kKeyLowerT, wxACCEL_NORMAL, 'T', 't'},
    {kKeyUpperT, wxACCEL_SHIFT, 'T', 'T'},
    {kKeyLowerN, wxACCEL_NORMAL, 'N', 'n'},
    {kKeyUpperN, wxACCEL_SHIFT, 'N', 'N'},
};

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

/// The focused window when it is a text edit the user can type into, else null.
wxTextCtrl* FocusedEdit()
{
    auto* edit = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    return edit && edit->IsEditable() && edit->IsEnabled() ? edit : nullptr;
}

} // namespace

void ScreenMainWindow::EnableMainWindow(bool enable)
{
    TMainWindow::EnableMainWindow(enable);
    panel.EnableWindow(windowEnabled);
}

void ScreenMainWindow::PostCloseMessage()
{
    TMainWindow::PostCloseMessage();
    panel.CloseFrame();
}

void ScreenMainWindow::BusyChanged()
{
    panel.ShowBusy();
}

void MainDialogPanel::ShowBusy()
{
    SyncFromLogic();
    if (wxMenuBar* menuBar = frame->GetMenuBar())
        UpdateMainMenuBar(*menuBar, logic);
    if (converting)
        frame->SetStatusText(Utf8(kBusyStatus));
    Update();
}

MainDialogPanel::MainDialogPanel(wxFrame* frame)
    : wxPanel(frame, wxID_ANY), frame(frame), logic(*this), playbackTimer(this)
{
    CreateControls();
    extended = std::make_unique<ExtendedPanel>(*this, logic, [this](int id) {
        if (id < 0)
            EditFocusLost(-id);
        else
            Command(id);
    });
    CreateAccelerators();
    SetClientSize(ConvertDialogToPixels(kDialogSize));
    Bind(wxEVT_PAINT, &MainDialogPanel::OnPaint, this);
    Bind(wxEVT_TIMER, &MainDialogPanel::OnPlaybackTimer, this);
}

MainDialogPanel::~MainDialogPanel()
{
    SetMediaCancelToken(nullptr);
    playbackTimer.Stop();
    // The children go while the logic is still there: a focused edit that is destroyed
    // reports losing the focus.
    destroying = true;
    DestroyChildren();
}

void MainDialogPanel::SetExtendedView(bool on)
{
    extendedView = on;
    extended->Show(on);
    wxSize size = ConvertDialogToPixels(on ? ExtendedPanel::DialogSize(kDialogSize) : kDialogSize);
    if (on) {
        // Leave the same margin right of the widest control as the template leaves on its left.
        const wxSize extent = extended->PixelExtent() + ConvertDialogToPixels(wxSize(7, 7));
        size.x = std::max(size.x, extent.x);
        size.y = std::max(size.y, extent.y);
    }
    SetClientSize(size);
    frame->SetClientSize(GetSize());
    SyncFromLogic();
    Refresh();
}

void MainDialogPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    extended->PaintPanes(dc);
}

void MainDialogPanel::SchedulePlayback()
{
    const int delay = logic.PlaybackDelay();
    if (delay < 0) {
        playbackTimer.Stop();
        return;
    }
    // A frame due now still waits a moment, so the window's own events come first.
    playbackTimer.StartOnce(std::max(delay, 5));
}

void MainDialogPanel::OnPlaybackTimer(wxTimerEvent&)
{
    if (inCommand) {
        SchedulePlayback();
        return;
    }
    inCommand = true;
    SyncToLogic();
    logic.PlaybackTimer();
    SyncFromLogic();
    inCommand = false;
    SchedulePlayback();
}

void MainDialogPanel::EditFocusLost(int id)
{
    // A message box of the running command takes the focus: that is no entry of the user's.
    // Nor is the focus leaving a window that is closing (its menu bar may be gone already).
    if (inCommand || syncing || destroying || IsBeingDeleted() || frame->IsBeingDeleted() || !logic.windowEnabled)
        return;
    Command(id);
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
    vcdRadio = new wxRadioButton(this, kIdVcd, "VCD", at(65, 53), wxDefaultSize, wxRB_GROUP);
    svcdRadio = new wxRadioButton(this, kIdSvcd, "SVCD", at(109, 53), wxDefaultSize);
    dvdRadio = new wxRadioButton(this, kIdDvd, "DVD", at(156, 53), wxDefaultSize);
    new wxStaticBox(this, wxID_ANY, "", at(52, 71), size(97, 20));
    ntscRadio = new wxRadioButton(this, kIdNtsc, "NTSC", at(65, 78), wxDefaultSize, wxRB_GROUP);
    palRadio = new wxRadioButton(this, kIdPal, "PAL", at(109, 78), wxDefaultSize);
    splitCheck = new wxCheckBox(this, kIdSplitCheck, "Split", at(158, 77), wxDefaultSize, wxALIGN_RIGHT);
    // The template's edit takes digits only: typed letters and signs never reach it.
    splitEdit = new wxTextCtrl(this, kIdSplitEdit, "", at(196, 76), size(19, 12), wxTE_CENTRE,
                               wxTextValidator(wxFILTER_DIGITS));
    mbytesLabel = new wxStaticText(this, wxID_ANY, "Mbytes", at(217, 79), size(24, 8));
    new wxStaticText(this, wxID_ANY, "Input file", at(7, 11), size(37, 8));
    new wxStaticText(this, wxID_ANY, "Output File", at(7, 31), size(37, 9));
    new wxStaticText(this, wxID_ANY, "Output Type", at(7, 53), size(40, 8));
    previewButton = new wxButton(this, kIdPreview, "Preview", at(211, 9), size(32, 13));
    new wxStaticText(this, wxID_ANY, "Format", at(7, 78), size(29, 11));

    // Below the template: the inputs in timeline order, the list commands and the mode.
    new wxStaticText(this, wxID_ANY, "Inputs", at(7, 136), size(37, 8));
    inputList = new wxListBox(this, kIdInputList, at(52, 134), size(153, 37), 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL | wxLB_NEEDED_SB);
    // How much of its disc the image would take, under the inputs it is reckoned from; its
    // text may run past the label, so the tooltip carries all of it.
    discUseLabel = new wxStaticText(this, kIdDiscUseDisplay, "", at(7, 174), size(198, 8),
                                    wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    addButton = new wxButton(this, kIdAdd, "Add", at(211, 134), size(32, 11));
    removeButton = new wxButton(this, kIdRemove, "Remove", at(211, 146), size(32, 11));
    moveUpButton = new wxButton(this, kIdMoveUp, "Up", at(211, 158), size(32, 11));
    moveDownButton = new wxButton(this, kIdMoveDown, "Down", at(211, 170), size(32, 11));
    batchCheck = new wxCheckBox(this, kIdBatch, "Batch", at(7, 152), wxDefaultSize);

    Bind(wxEVT_BUTTON, &MainDialogPanel::OnCommandEvent, this);
    Bind(wxEVT_RADIOBUTTON, &MainDialogPanel::OnCommandEvent, this);
    Bind(wxEVT_CHECKBOX, &MainDialogPanel::OnCommandEvent, this);
    Bind(wxEVT_LISTBOX, &MainDialogPanel::OnListSelect, this, kIdInputList);
    Bind(wxEVT_TEXT, &MainDialogPanel::OnOutputText, this, kIdOutputEdit);
    Bind(wxEVT_TEXT, &MainDialogPanel::OnSplitText, this, kIdSplitEdit);
    Bind(wxEVT_RIGHT_DOWN, &MainDialogPanel::OnRightButton, this);
    Bind(wxEVT_RIGHT_UP, &MainDialogPanel::OnRightButton, this);
    // The popup's items and the menu bar's entries arrive as menu commands.
    Bind(wxEVT_MENU, &MainDialogPanel::OnCommandEvent, this, kIdMarkEnd, kIdMarkStart);
}

void MainDialogPanel::CreateAccelerators()
{
    // Accelerator table 1159.
    std::vector<wxAcceleratorEntry> entries;
    for (const KeyBinding& binding : kKeys)
        entries.emplace_back(binding.flags, binding.keyCode, binding.id);
    entries.emplace_back(wxACCEL_NORMAL, WXK_NUMPAD_ENTER, kKeyReturn);
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    Bind(wxEVT_MENU, &MainDialogPanel::OnKey, this, kKeyReturn, kKeyUpperN);
}

void MainDialogPanel::FitSplitEdit()
{
    // Wide enough for the largest piece size in the theme's frame and padding, which the
    // template's 19 units do not leave room for ("670" showed as "67"). The toolkit knows
    // all of the padding only after its first layout of the window, which may come later
    // than this: the width of two more digits covers what it leaves out before.
    const int needed = splitEdit->GetSizeFromTextSize(splitEdit->GetTextExtent(wxString(kWidestSplitSize) + "00")).x;
    if (splitEdit->GetSize().x < needed)
        splitEdit->SetSize(wxSize(needed, splitEdit->GetSize().y));
    const wxPoint label = mbytesLabel->GetPosition();
    mbytesLabel->Move(std::max(label.x, splitEdit->GetRect().GetRight() + ConvertDialogToPixels(wxSize(2, 0)).x),
                      label.y);
}

bool MainDialogPanel::Setup()
{
    FitSplitEdit();
    logic.frameWindowHandle = frame;
    // The authoring steps in the status line; meanwhile Escape, Exit and the close box
    // stop the tools (the logic pumps the window's messages while they run).
    logic.discProgress = [this](const std::string& step, int percent) {
        frame->SetStatusText(Utf8((percent < 0 ? step + "..." : step + ": " + std::to_string(percent) + "%")
                                  + " (Esc cancels; the window waits until the disc image is made)"));
        if (wxStatusBar* bar = frame->GetStatusBar())
            bar->Update();
        if (wxMenuBar* menuBar = frame->GetMenuBar())
            UpdateMainMenuBar(*menuBar, logic);
    };
    frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (logic.Authoring() && event.GetKeyCode() == WXK_ESCAPE)
            logic.CancelAuthoring();
        else
            event.Skip();
    });
    // The panes' pictures are decoded off the window's thread; each comes back through the
    // event queue (a queued call dies with the panel) and is drawn there.
    logic.postToWindow = [this](std::function<void()> call) {
        CallAfter([this, call = std::move(call)] {
            call();
            Refresh(false);
        });
    };
    // A close or Escape during a conversion stops its reads too.
    SetMediaCancelToken(&logic.cancelToken);
    bool ready = logic.SetupWindow();
    logic.aspectChoice = widescreen ? AspectChoice::kAutomatic : AspectChoice::kStandard;
    if (ready && extendedView)
        SetExtendedView(true);
    SyncFromLogic();
    return ready;
}

void MainDialogPanel::EnableWindow(bool enable)
{
    Enable(enable);
    if (wxMenuBar* menuBar = frame->GetMenuBar())
        UpdateMainMenuBar(*menuBar, logic);
}

void MainDialogPanel::CloseFrame()
{
    wxFrame* target = frame;
    wxTheApp->CallAfter([target] { target->Close(); });
}

void MainDialogPanel::SyncToLogic()
{
    logic.outputEdit.SetText(std::string(outputEdit->GetValue().utf8_str()));
    logic.splitCheck.SetChecked(splitCheck->GetValue());
    logic.batchCheck.SetChecked(batchCheck->GetValue());
    extended->SyncToLogic();
}

void MainDialogPanel::SyncFromLogic()
{
    syncing = true;
    auto mirrorEdit = [](wxTextCtrl* edit, const TEdit& model) {
        wxString text = Utf8(model.GetText());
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
    mirrorCheck(batchCheck, logic.batchCheck);
    browseButton->Enable(logic.browseButton.IsEnabled());
    previewButton->Enable(logic.previewButton.IsEnabled());
    convertButton->Enable(logic.convertButton.IsEnabled());

    const TListBox& lines = logic.inputList;
    bool same = static_cast<int>(inputList->GetCount()) == lines.Count();
    for (int i = 0; same && i < lines.Count(); ++i)
        same = inputList->GetString(static_cast<unsigned>(i)) == Utf8(lines.Line(i));
    if (!same) {
        inputList->Clear();
        for (int i = 0; i < lines.Count(); ++i)
            inputList->Append(Utf8(lines.Line(i)));
    }
    if (lines.GetSelIndex() >= 0)
        inputList->SetSelection(lines.GetSelIndex());
    else
        inputList->SetSelection(wxNOT_FOUND);
    inputList->Enable(lines.IsEnabled());
    inputList->Show(lines.IsVisible());
    const wxString discUse = Utf8(logic.discUseDisplay.GetText());
    if (discUseLabel->GetLabel() != discUse) {
        discUseLabel->SetLabel(discUse);
        discUseLabel->SetToolTip(discUse);
    }
    discUseLabel->SetForegroundColour(logic.discUseOver ? *wxRED : wxNullColour);
    discUseLabel->Show(logic.discUseDisplay.IsVisible());
    discUseLabel->Refresh();
    removeButton->Enable(logic.removeButton.IsEnabled());
    moveUpButton->Enable(logic.moveUpButton.IsEnabled());
    moveDownButton->Enable(logic.moveDownButton.IsEnabled());
    extended->SyncFromLogic();
    if (wxMenuBar* menuBar = frame->GetMenuBar())
        UpdateMainMenuBar(*menuBar, logic);
    syncing = false;
}

void MainDialogPanel::Command(int id)
{
    // The disc's items change no control: what was typed is kept through the sync back.
    if (id == kIdDiscImage) {
        SyncToLogic();
        if (!converting) {
            discImage = !discImage;
            logic.RefreshDiscUse();
        }
        SyncFromLogic();
        return;
    }
    if (id >= kIdDiscSizeDvd5 && id <= kIdDiscSizeUsual) {
        SyncToLogic();
        if (!converting)
            logic.DiscSizeClicked(id);
        SyncFromLogic();
        return;
    }
    if (id == kIdExtendedView) {
        if (logic.windowEnabled && !converting)
            SetExtendedView(!extendedView);
        return;
    }
    if (id == kIdWidescreen) {
        if (logic.windowEnabled && !converting) {
            widescreen = !widescreen;
            logic.aspectChoice = widescreen ? AspectChoice::kAutomatic : AspectChoice::kStandard;
            // The output pane shows the frame in the shape it will be shown with.
            if (extendedView)
                logic.RefreshOutputPane();
            logic.RefreshDiscUse();
        }
        SyncFromLogic();
        return;
    }
    const bool outer = !inCommand;
    inCommand = true;
    SyncToLogic();
    bool convert = id == kIdConvert || id == kIdEnter;
    logic.DispatchCommand(id);
    // The window may be gone by now only through CloseFrame, which waits for this event to end.
    SyncFromLogic();
    if (outer) {
        inCommand = false;
        SchedulePlayback();
    }
    // A Convert refused before any job clears the notice of the one before; one that comes
    // while a job or its disc image is under way is told why it is not taken.
    if (convert)
        frame->SetStatusText(Utf8(converting ? kBusyStatus : logic.jobNotice));
    Refresh();
}

void MainDialogPanel::OnCommandEvent(wxCommandEvent& event)
{
    Command(event.GetId());
}

void MainDialogPanel::OnListSelect(wxCommandEvent& event)
{
    if (syncing)
        return;
    logic.inputList.SetSelIndex(inputList->GetSelection());
    Command(kIdInputList);
}

void MainDialogPanel::OnOutputText(wxCommandEvent&)
{
    if (!syncing)
        logic.outputEdit.SetText(std::string(outputEdit->GetValue().utf8_str()));
}

void MainDialogPanel::OnSplitText(wxCommandEvent&)
{
    if (syncing)
        return;
    // A paste can bring what typing cannot: the edit then keeps what it held.
    if (!logic.splitEdit.EnterText(std::string(splitEdit->GetValue().utf8_str()))) {
        syncing = true;
        splitEdit->ChangeValue(Utf8(logic.splitEdit.GetText()));
        splitEdit->SetInsertionPointEnd();
        syncing = false;
    }
}

void MainDialogPanel::OnKey(wxCommandEvent& event)
{
    for (const KeyBinding& binding : kKeys) {
        if (binding.id != event.GetId())
            continue;
        wxTextCtrl* edit = FocusedEdit();
        int command = logic.KeyCommand(binding.key, edit != nullptr);
        if (command != 0)
            Command(command);
        else if (edit)
            edit->WriteText(wxString(static_cast<wxChar>(binding.key)));
        return;
    }
}

void MainDialogPanel::OnRightButton(wxMouseEvent& event)
{
    event.Skip();
    if (!logic.RightButton(event.GetX(), event.GetY()))
        return;
    wxMenu popup;
    for (const TMainWindow::PopupItem& item : logic.popupMenu) {
        popup.Append(item.command, Utf8(item.text));
        popup.Enable(item.command, logic.IsCommandAvailable(item.command));
    }
    PopupMenu(&popup, event.GetPosition());
}
