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
#include <wx/dnd.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/// The widest value of the split edit: the largest piece size.
constexpr const char* kWidestSplitSize = "2047";
/// Text added to an edit's widest value when its width is measured: the theme's frame and
/// padding are known in full only after the toolkit's first layout of the edit.
constexpr const char* kPaddingAllowance = "00";
/// The margin around the dialog and the gap between its controls, in dialog units (which
/// follow the desktop's font): the template's margin is 7 units.
constexpr int kBorderUnits = 7;
constexpr int kGapUnits = 3;
/// The width the disc-use line asks for, in pixels at 96 dpi: it wraps at whatever its box has.
constexpr int kDiscUseLeastWidth = 200;
/// What the output edit holds.
constexpr const char* kOutputEditTip = "The MPEG file Convert writes (in batch mode: the selected input's)";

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

/// An edit at least wide enough to show widest whole in the toolkit's font and frame.
void FitEditTo(wxTextCtrl* edit, const char* widest)
{
    const int needed = edit->GetSizeFromTextSize(edit->GetTextExtent(wxString(widest) + kPaddingAllowance)).x;
    edit->SetMinSize(wxSize(std::max(needed, edit->GetMinSize().x), -1));
}

/// Takes files dropped from a file manager and hands them to the dialog; any window of the
/// dialog that the toolkit gives a drop of its own (the edits, the list) carries one too.
class InputDropTarget final : public wxFileDropTarget {
public:
    explicit InputDropTarget(MainDialogPanel& panel) : panel(panel) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override
    {
        std::vector<std::string> paths;
        for (const wxString& name : names)
            paths.emplace_back(name.utf8_str());
        return panel.DropFiles(paths);
    }

private:
    MainDialogPanel& panel;
};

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
    extended = std::make_unique<ExtendedPanel>(
        *this, logic,
        [this](int id) {
            if (id < 0)
                EditFocusLost(-id);
            else
                Command(id);
        },
        [this](wxSizer* sizer) { PlaceExtended(sizer); },
        [this](int x, int y) { RightButtonAt(x, y); });
    CreateAccelerators();
    SetSizerAndFit(topSizer);
    Bind(wxEVT_TIMER, &MainDialogPanel::OnPlaybackTimer, this, playbackTimer.GetId());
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
    SyncFromLogic();
    Refresh();
}

void MainDialogPanel::PlaceExtended(wxSizer* sizer)
{
    if (sizer && !topSizer->GetItem(sizer))
        topSizer->Add(sizer, 3, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, ConvertDialogToPixels(wxSize(kBorderUnits, 0)).x);
    if (sizer)
        topSizer->Show(sizer, extended->IsShown());
    // The window takes the size the controls ask for; a wider window keeps its width.
    FitFrame(true);
}

bool MainDialogPanel::WrapDiscUse()
{
    // The width the sizer lays the line out at, the box's; at the least, the width it asks for.
    // Wrapping sets the label's size to its lines', which is not a width to wrap at.
    const int width = std::max(discUseLabel->GetSize().x, FromDIP(kDiscUseLeastWidth));
    if (wrappingDiscUse || width == discUseWrapWidth)
        return false;
    wrappingDiscUse = true;
    discUseWrapWidth = width;
    discUseLabel->SetLabel(discUseText);
    discUseLabel->Wrap(width);
    wrappingDiscUse = false;
    return true;
}

void MainDialogPanel::FitFrame(bool refit)
{
    Layout();
    const wxSize least = GetSizer()->GetMinSize();
    frame->SetMinClientSize(least);
    const wxSize client = frame->GetClientSize();
    if (refit)
        frame->SetClientSize(least);
    else if (client.x < least.x || client.y < least.y)
        frame->SetClientSize(wxSize(std::max(client.x, least.x), std::max(client.y, least.y)));
    frame->Layout();
    Layout();
}

bool MainDialogPanel::DropFiles(const std::vector<std::string>& paths)
{
    if (inCommand || syncing || destroying || !logic.windowEnabled || converting || playing)
        return false;
    // The drop ends before the files are opened: the opens show boxes and dispatch events.
    CallAfter([this, paths] {
        if (inCommand || destroying)
            return;
        inCommand = true;
        SyncToLogic();
        logic.OpenDroppedFiles(paths);
        SyncFromLogic();
        inCommand = false;
        SchedulePlayback();
        Refresh();
    });
    return true;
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
    // The controls in the template's order of reading, which is also their tab order: the
    // input and output rows, the type and the format, the inputs, then the three buttons.
    const int gap = ConvertDialogToPixels(wxSize(kGapUnits, 0)).x;
    auto* compact = new wxBoxSizer(wxVERTICAL);
    auto* names = new wxFlexGridSizer(2, gap, gap);
    names->AddGrowableCol(1, 1);
    auto label = [this](wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); };
    // The name edits start at a width of their own and grow with the window.
    const int nameWidth = ConvertDialogToPixels(wxSize(64, 0)).x;

    names->Add(label(this, "Input file"), 0, wxALIGN_CENTER_VERTICAL);
    auto* inputRow = new wxBoxSizer(wxHORIZONTAL);
    inputNameEdit = new wxTextCtrl(this, kIdInputName, "", wxDefaultPosition, wxSize(nameWidth, -1));
    inputNameEdit->SetToolTip("The selected input. Type the path of a file here and press Return to open it "
                              "in place of the selected input.");
    openButton = new wxButton(this, kIdOpen, "Open");
    openButton->SetToolTip("Open one or more video files or image lists (.lst) in place of the selected input "
                           "(Ctrl+O)");
    previewButton = new wxButton(this, kIdPreview, "Preview");
    previewButton->SetToolTip("Play the selected input in the desktop's media player");
    inputRow->Add(inputNameEdit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    inputRow->Add(openButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    inputRow->Add(previewButton, 0, wxALIGN_CENTER_VERTICAL);
    names->Add(inputRow, 1, wxEXPAND);

    names->Add(label(this, "Output File"), 0, wxALIGN_CENTER_VERTICAL);
    auto* outputRow = new wxBoxSizer(wxHORIZONTAL);
    outputEdit = new wxTextCtrl(this, kIdOutputEdit, "", wxDefaultPosition, wxSize(nameWidth, -1));
    outputEdit->SetToolTip(kOutputEditTip);
    browseButton = new wxButton(this, kIdBrowse, "Browse");
    browseButton->SetToolTip("Choose the output file");
    outputRow->Add(outputEdit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    outputRow->Add(browseButton, 0, wxALIGN_CENTER_VERTICAL);
    names->Add(outputRow, 1, wxEXPAND);
    compact->Add(names, 0, wxEXPAND | wxBOTTOM, gap);

    auto* typeBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Output Type");
    wxWindow* types = typeBox->GetStaticBox();
    vcdRadio = new wxRadioButton(types, kIdVcd, "VCD", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    vcdRadio->SetToolTip("Video CD: MPEG-1, 352 x 288 (PAL) or 352 x 240 (NTSC)");
    svcdRadio = new wxRadioButton(types, kIdSvcd, "SVCD");
    svcdRadio->SetToolTip("Super Video CD: MPEG-2, 480 x 576 (PAL) or 480 x 480 (NTSC)");
    dvdRadio = new wxRadioButton(types, kIdDvd, "DVD");
    dvdRadio->SetToolTip("DVD: MPEG-2, 720 x 576 (PAL) or 720 x 480 (NTSC)");
    for (wxRadioButton* radio : {vcdRadio, svcdRadio, dvdRadio})
        typeBox->Add(radio, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    compact->Add(typeBox, 0, wxBOTTOM, gap);

    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    auto* formatBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Format");
    wxWindow* formats = formatBox->GetStaticBox();
    ntscRadio = new wxRadioButton(formats, kIdNtsc, "NTSC", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    ntscRadio->SetToolTip("NTSC: 29.97 frames a second (America, Japan)");
    palRadio = new wxRadioButton(formats, kIdPal, "PAL");
    palRadio->SetToolTip("PAL: 25 frames a second (Europe, Australia, most of Asia and Africa)");
    formatBox->Add(ntscRadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    formatBox->Add(palRadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    // The split size belongs to the format's row, as in the template, beside its box.
    splitCheck = new wxCheckBox(this, kIdSplitCheck, "Split", wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    splitCheck->SetToolTip("Write the output in pieces of at most the size given, each a file of its own");
    // The template's edit takes digits only: typed letters and signs never reach it.
    splitEdit = new wxTextCtrl(this, kIdSplitEdit, "", wxDefaultPosition, wxDefaultSize, wxTE_CENTRE,
                               wxTextValidator(wxFILTER_DIGITS));
    splitEdit->SetToolTip("The size of each piece, in megabytes");
    mbytesLabel = label(this, "Mbytes");
    choices->Add(formatBox, 0, wxEXPAND | wxRIGHT, gap);
    choices->Add(splitCheck, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    choices->Add(splitEdit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    choices->Add(mbytesLabel, 0, wxALIGN_CENTER_VERTICAL);
    compact->Add(choices, 0, wxEXPAND | wxBOTTOM, gap);

    // The inputs in timeline order, the list commands, the mode and what the disc would hold.
    auto* inputsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Inputs");
    wxWindow* inputs = inputsBox->GetStaticBox();
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    inputList = new wxListBox(inputs, kIdInputList, wxDefaultPosition, ConvertDialogToPixels(wxSize(153, 37)), 0,
                              nullptr, wxLB_SINGLE | wxLB_HSCROLL | wxLB_NEEDED_SB);
    inputList->SetToolTip("The inputs in the order they are joined; the selected one is shown and edited. "
                          "Files dropped on the window are added here.");
    listRow->Add(inputList, 1, wxEXPAND | wxRIGHT, gap);
    auto* listButtons = new wxBoxSizer(wxVERTICAL);
    addButton = new wxButton(inputs, kIdAdd, "Add");
    addButton->SetToolTip("Add one or more video files or image lists after the others (Ctrl+Shift+O)");
    removeButton = new wxButton(inputs, kIdRemove, "Remove");
    removeButton->SetToolTip("Remove the selected input");
    moveUpButton = new wxButton(inputs, kIdMoveUp, "Up");
    moveUpButton->SetToolTip("Move the selected input one place earlier");
    moveDownButton = new wxButton(inputs, kIdMoveDown, "Down");
    moveDownButton->SetToolTip("Move the selected input one place later");
    for (wxButton* button : {addButton, removeButton, moveUpButton, moveDownButton})
        listButtons->Add(button, 0, wxEXPAND | wxBOTTOM, gap);
    listRow->Add(listButtons, 0, wxEXPAND);
    inputsBox->Add(listRow, 1, wxEXPAND | wxALL, gap);
    batchCheck = new wxCheckBox(inputs, kIdBatch, "Batch");
    batchCheck->SetToolTip("Convert each input into an output file of its own instead of joining them into one");
    inputsBox->Add(batchCheck, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    // How much of its disc the image would take, under the inputs it is reckoned from.
    discUseLabel = new wxStaticText(inputs, kIdDiscUseDisplay, "");
    // The line wraps at the box's width, so a long plan makes the window taller, never wider
    // than its other controls ask.
    discUseLabel->SetMinSize(wxSize(FromDIP(kDiscUseLeastWidth), -1));
    inputsBox->Add(discUseLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    discUseLabel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (WrapDiscUse())
            CallAfter([this] {
                if (!destroying)
                    FitFrame(false);
            });
    });
    compact->Add(inputsBox, 1, wxEXPAND | wxBOTTOM, gap);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    convertButton = new wxButton(this, kIdConvert, "Convert");
    convertButton->SetToolTip("Convert the inputs into the output file (Return)");
    convertButton->SetDefault();
    auto* helpButton = new wxButton(this, kIdHelp, "Help");
    helpButton->SetToolTip("Open the help pages (F1)");
    auto* exitButton = new wxButton(this, kIdExit, "Exit");
    exitButton->SetToolTip("Leave the program (Ctrl+Q)");
    buttons->Add(convertButton, 0);
    buttons->AddStretchSpacer(1);
    buttons->Add(helpButton, 0, wxRIGHT, gap);
    buttons->Add(exitButton, 0);
    compact->Add(buttons, 0, wxEXPAND);

    topSizer = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(compact, 2, wxEXPAND | wxALL, ConvertDialogToPixels(wxSize(kBorderUnits, 0)).x);

    // Files dropped anywhere on the dialog, its edits and its list included, are added.
    for (wxWindow* target : std::initializer_list<wxWindow*>{this, inputNameEdit, outputEdit, splitEdit, inputList})
        target->SetDropTarget(new InputDropTarget(*this));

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

bool MainDialogPanel::Setup()
{
    // Measured again now that the window is on screen and the toolkit knows its theme.
    FitEditTo(splitEdit, kWidestSplitSize);
    FitFrame(false);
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
    // The keys go to the inputs first: Return converts, the arrows choose an input.
    inputList->SetFocus();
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
    logic.inputNameEdit.SetText(std::string(inputNameEdit->GetValue().utf8_str()));
    extended->SyncToLogic();
    // Return in the input field opens what was typed there.
    if (wxWindow::FindFocus() == inputNameEdit)
        logic.focusedControl = kIdInputName;
    else if (!extended->IsShown())
        logic.focusedControl = 0;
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
    // The field takes a typed path whenever the window takes commands.
    inputNameEdit->Enable(true);
    mirrorEdit(outputEdit, logic.outputEdit);
    // A long name scrolls in its edit; the tooltip holds all of it.
    const wxString outputTip = logic.outputEdit.GetText().empty()
                                   ? wxString(kOutputEditTip)
                                   : wxString(kOutputEditTip) + ":\n" + outputEdit->GetValue();
    if (outputEdit->GetToolTipText() != outputTip)
        outputEdit->SetToolTip(outputTip);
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
    // The list takes the focus and drops while it is empty too.
    inputList->Enable(true);
    inputList->Show(lines.IsVisible());
    const wxString discUse = Utf8(logic.discUseDisplay.GetText());
    bool relayout = false;
    if (discUseText != discUse) {
        discUseText = discUse;
        discUseWrapWidth = 0;
        WrapDiscUse();
        discUseLabel->SetToolTip("How much of the disc the image of these inputs would take");
        relayout = true;
    }
    discUseLabel->SetForegroundColour(logic.discUseOver ? *wxRED : wxNullColour);
    relayout = relayout || discUseLabel->IsShown() != logic.discUseDisplay.IsVisible();
    discUseLabel->Show(logic.discUseDisplay.IsVisible());
    discUseLabel->Refresh();
    // The line is shown whole: the window grows down when it would not hold it.
    if (relayout)
        FitFrame(false);
    addButton->Enable(logic.addButton.IsEnabled());
    removeButton->Enable(logic.removeButton.IsEnabled());
    moveUpButton->Enable(logic.moveUpButton.IsEnabled());
    moveDownButton->Enable(logic.moveDownButton.IsEnabled());
    // Rows of the track list that come or go are laid out anew; the window grows to hold them.
    if (extended->SyncFromLogic())
        FitFrame(false);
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
    if (id >= kIdPictureSizeAuto && id <= kIdPictureSizeHalf) {
        SyncToLogic();
        if (!converting)
            logic.PictureSizeClicked(id);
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
    RightButtonAt(event.GetX(), event.GetY());
}

void MainDialogPanel::RightButtonAt(int x, int y)
{
    if (!logic.RightButton(x, y))
        return;
    wxMenu popup;
    for (const TMainWindow::PopupItem& item : logic.popupMenu) {
        popup.Append(item.command, Utf8(item.text));
        popup.Enable(item.command, logic.IsCommandAvailable(item.command));
    }
    PopupMenu(&popup, wxPoint(x, y));
}
