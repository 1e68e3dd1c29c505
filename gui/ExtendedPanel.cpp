#include "gui/ExtendedPanel.h"

#include "app/AppState.h"
#include "frame/TPreviewDib.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

/// Each pane at least 96 x 72 dialog units (4:3 in the usual fonts); it keeps that shape
/// as it grows.
constexpr int kPaneWidth = 96;
constexpr int kPaneHeight = 72;
/// The gap between controls, in dialog units.
constexpr int kGapUnits = 3;
/// Text added to an edit's widest value when its width is measured (see AddEdit).
constexpr const char* kPaddingAllowance = "00";
/// The spinners' own range; only their steps count, the logic keeps the position.
constexpr int kSpinRange = 1000;
/// How long the panes wait after the last resize before their bitmaps are made anew.
constexpr int kResizeSettleMs = 150;

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

/// The window a pane is painted into: its bitmap at the window's corner (the bitmap is
/// made at the window's size), the right button handed on to the dialog.
class PaneView final : public wxWindow {
public:
    PaneView(wxWindow* parent, const char* name, const std::unique_ptr<TPreviewDib>& pane,
             std::function<void(int, int)> rightButton, std::function<void()> resized)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition,
                   parent->ConvertDialogToPixels(wxSize(kPaneWidth, kPaneHeight)), wxFULL_REPAINT_ON_RESIZE,
                   name),
          pane(pane), rightButton(std::move(rightButton)), resized(std::move(resized))
    {
        SetMinSize(GetSize());
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &PaneView::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            this->resized();
        });
        auto handOn = [this](wxMouseEvent& event) {
            const wxPoint at = event.GetPosition() + GetPosition();
            this->rightButton(at.x, at.y);
        };
        Bind(wxEVT_RIGHT_DOWN, handOn);
        Bind(wxEVT_RIGHT_UP, handOn);
    }

    /// The panes show; they take no keys.
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        const TPreviewDib* dib = pane.get();
        if (!dib || !dib->Bits || dib->Width <= 0 || dib->Height <= 0)
            return;
        const int width = dib->Width;
        const int height = dib->Height;
        auto* rgb = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 3));
        if (!rgb)
            return;
        // The bitmap stores its bottom row first, blue before red; the image wants neither.
        for (int y = 0; y < height; ++y) {
            const uint8_t* source = dib->Bits + static_cast<size_t>(height - 1 - y) * dib->Stride;
            unsigned char* target = rgb + static_cast<size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
                source += 3;
                target += 3;
            }
        }
        wxImage image(width, height, rgb);
        // Until a resize is taken, the bitmap of the size before sits in the middle.
        const wxSize room = GetClientSize();
        dc.DrawBitmap(wxBitmap(image), std::max(0, (room.x - width) / 2), std::max(0, (room.y - height) / 2));
    }

    /// The dialog's bitmap of this pane (null while none exists).
    const std::unique_ptr<TPreviewDib>& pane;
    std::function<void(int, int)> rightButton;
    std::function<void()> resized;
};

} // namespace

ExtendedPanel::ExtendedPanel(wxPanel& panel, TMainWindow& logic, std::function<void(int)> command,
                             std::function<void(wxSizer*)> place, std::function<void(int, int)> rightButton)
    : panel(panel), logic(logic), command(std::move(command)), place(std::move(place)),
      rightButton(std::move(rightButton)), resizeTimer(&panel)
{
    panel.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnResizeTimer(); }, resizeTimer.GetId());
}

wxTextCtrl* ExtendedPanel::AddEdit(TEdit& model, const char* widest, const char* tip, bool readOnly)
{
    auto* edit = new wxTextCtrl(&panel, model.Id(), "", wxDefaultPosition, wxDefaultSize, readOnly ? wxTE_READONLY : 0);
    // The theme's frame and padding take a share of the width that the text's extent does not
    // know. The toolkit tells all of it only after its first layout of the new edit, which comes
    // later than this: the width of two more digits covers what it leaves out here.
    const int needed = edit->GetSizeFromTextSize(edit->GetTextExtent(wxString(widest) + kPaddingAllowance)).x;
    edit->SetMinSize(wxSize(needed, -1));
    edit->SetToolTip(tip);
    windows.push_back(edit);
    models.push_back(&model);
    edits.push_back({edit, &model});
    if (!readOnly) {
        const int id = model.Id();
        // Leaving an edit applies what was typed into it.
        edit->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& event) {
            event.Skip();
            command(-id);
        });
    }
    return edit;
}

wxSpinButton* ExtendedPanel::AddUpDown(TControl& model, const char* tip)
{
    // The toolkit draws its up-down buttons at a size of its own: take it.
    auto* spin = new wxSpinButton(&panel, model.Id(), wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetRange(-kSpinRange, kSpinRange);
    spin->SetToolTip(tip);
    windows.push_back(spin);
    models.push_back(&model);
    spins.push_back({spin, &model});
    spin->Bind(wxEVT_SPIN_UP, [this, &model](wxSpinEvent& event) { OnSpin(event, &model, +1); });
    spin->Bind(wxEVT_SPIN_DOWN, [this, &model](wxSpinEvent& event) { OnSpin(event, &model, -1); });
    return spin;
}

wxWindow* ExtendedPanel::AddLabel(const char* text)
{
    auto* label = new wxStaticText(&panel, wxID_ANY, text);
    windows.push_back(label);
    return label;
}

wxWindow* ExtendedPanel::AddCheck(TCheckBox& model, const char* caption, const char* tip)
{
    auto* box = new wxCheckBox(&panel, model.Id(), caption);
    box->SetToolTip(tip);
    windows.push_back(box);
    models.push_back(&model);
    checks.push_back({box, &model});
    return box;
}

wxRadioButton* ExtendedPanel::AddRadio(TCheckBox& model, const char* caption, const char* tip, bool first)
{
    auto* radio = new wxRadioButton(&panel, model.Id(), caption, wxDefaultPosition, wxDefaultSize,
                                    first ? wxRB_GROUP : 0);
    radio->SetToolTip(tip);
    windows.push_back(radio);
    models.push_back(&model);
    checks.push_back({radio, &model});
    return radio;
}

wxSlider* ExtendedPanel::AddSlider(TSlider& model, const char* tip)
{
    auto* slider = new wxSlider(&panel, model.Id(), 0, 0, 1, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    slider->SetToolTip(tip);
    windows.push_back(slider);
    models.push_back(&model);
    // Only the end of a scroll moves the pane: each position decodes a frame.
    slider->Bind(wxEVT_SCROLL_CHANGED, [this, slider, &model](wxScrollEvent&) {
        model.SetPosition(slider->GetValue());
        command(model.Id());
    });
    return slider;
}

wxWindow* ExtendedPanel::AddButton(TButton& model, const char* caption, const char* tip)
{
    // Buttons reach the command table through the dialog's own button handler.
    auto* button = new wxButton(&panel, model.Id(), caption);
    button->SetToolTip(tip);
    windows.push_back(button);
    models.push_back(&model);
    return button;
}

void ExtendedPanel::Create()
{
    TMainWindow& l = logic;
    const int gap = panel.ConvertDialogToPixels(wxSize(kGapUnits, 0)).x;
    const int centred = wxALIGN_CENTER_VERTICAL | wxRIGHT;
    // The widest values: frame numbers of a long job, repeat 32767, crop 9999, output 1920
    // (1152 high), the input count 256.
    constexpr const char* kWidestFrame = "9999999";
    auto row = [] { return new wxBoxSizer(wxHORIZONTAL); };
    auto paneColumn = [&](wxStaticBoxSizer* column, wxWindow*& view, const char* name,
                          const std::unique_ptr<TPreviewDib>& pane) {
        view = new PaneView(&panel, name, pane, rightButton, [this] { PaneResized(); });
        windows.push_back(view);
        column->Add(view, 1, wxSHAPED | wxALIGN_CENTER_HORIZONTAL | wxALL, gap);
    };
    auto playRow = [&](TButton& play, TButton& stop, TButton& rewind, const char* what) {
        wxBoxSizer* line = row();
        const std::string playTip = std::string("Play ") + what + " in the pane";
        const std::string stopTip = std::string("Stop playing ") + what + " at the frame shown";
        const std::string rewindTip = std::string("Stop playing ") + what + " and go back to where it started";
        line->Add(AddButton(play, "Play", playTip.c_str()), 1, wxRIGHT, gap);
        line->Add(AddButton(stop, "Stop", stopTip.c_str()), 1, wxRIGHT, gap);
        line->Add(AddButton(rewind, "Rewind", rewindTip.c_str()), 1);
        return line;
    };

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    // The selected input: its pane, its own frames and the range taken from it.
    auto* input = new wxStaticBoxSizer(wxVERTICAL, &panel, "Selected input");
    windows.push_back(input->GetStaticBox());
    paneColumn(input, sourceView, "sourcePane", l.sourcePreview);
    frameSlider = AddSlider(l.frameSlider, "The frame of the selected input shown in the pane above");
    input->Add(frameSlider, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    input->Add(playRow(l.playSourceButton, l.stopSourceButton, l.rewindSourceButton, "the selected input"), 0,
               wxEXPAND | wxALL, gap);
    // Each value under the one before, its label beside it, so that the columns stay narrow.
    auto* values = new wxFlexGridSizer(2, gap, gap);
    auto value = [&](wxFlexGridSizer* grid, const char* text, wxWindow* control) {
        grid->Add(AddLabel(text), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    };
    value(values, "Frame", AddEdit(l.frameNumberEdit, kWidestFrame, "The frame of the selected input shown above"));
    value(values, "Start",
          AddEdit(l.startFrameEdit, kWidestFrame, "The first frame of the input that is converted (T marks the "
                                                  "frame shown)"));
    value(values, "End",
          AddEdit(l.endFrameEdit, kWidestFrame, "The last frame of the input that is converted (N marks the frame "
                                                "shown)"));
    value(values, "Repeat",
          AddEdit(l.repeatEdit, "32767", "How many more times each frame is shown: 0 shows every frame once, 1 "
                                         "twice (half the speed), and so on"));
    input->Add(values, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    columns->Add(input, 1, wxEXPAND | wxRIGHT, gap);

    // The output's timeline: its pane, the frame it is at and where that frame comes from.
    auto* timeline = new wxStaticBoxSizer(wxVERTICAL, &panel, "Output timeline");
    windows.push_back(timeline->GetStaticBox());
    paneColumn(timeline, outputView, "outputPane", l.outputPreview);
    timelineSlider = AddSlider(l.timelineSlider, "The frame of the output shown in the pane above");
    timeline->Add(timelineSlider, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    timeline->Add(playRow(l.playOutputButton, l.stopOutputButton, l.rewindOutputButton, "the output"), 0,
                  wxEXPAND | wxALL, gap);
    values = new wxFlexGridSizer(2, gap, gap);
    value(values, "Frame",
          AddEdit(l.timelineFrameEdit, kWidestFrame, "The frame of the output shown above, counted over all inputs"));
    value(values, "Source frame",
          AddEdit(l.sourceFrameDisplay, kWidestFrame, "The frame of its input that this output frame is made from",
                  true));
    auto* inputLine = row();
    inputLine->Add(AddEdit(l.currentInputDisplay, "256", "The input this output frame belongs to, counted from 1", true),
                   0, centred, gap);
    inputLine->Add(AddUpDown(l.inputSpinner, "Step the output pane to the next or the previous input"), 0,
                   wxALIGN_CENTER_VERTICAL);
    values->Add(AddLabel("Input"), 0, wxALIGN_CENTER_VERTICAL);
    values->Add(inputLine, 0, wxALIGN_CENTER_VERTICAL);
    timeline->Add(values, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    // As high as the input's column below its pane, which has one row more, so that the two
    // panes get the same room.
    timeline->AddSpacer(edits.back().control->GetBestSize().y + gap);
    columns->Add(timeline, 1, wxEXPAND);
    topSizer->Add(columns, 1, wxEXPAND | wxBOTTOM, gap);

    // The picture of the selected input: its crop, the output size, the fit and the flags.
    auto* picture = new wxStaticBoxSizer(wxVERTICAL, &panel, "Picture");
    windows.push_back(picture->GetStaticBox());
    struct UpDownEdit {
        TEdit* edit;
        TUpDown* upDown;
        const char* label;
        const char* widest;
        const char* tip;
    };
    const UpDownEdit rows[3][2] = {
        {{&l.cropLeftEdit, &l.cropLeftUpDown, "Left", "9999", "Pixels cut off the picture's left edge"},
         {&l.cropTopEdit, &l.cropTopUpDown, "Top", "9999", "Pixels cut off the picture's top edge"}},
        {{&l.cropWidthEdit, &l.cropWidthUpDown, "Width", "9999", "Width of the part of the picture that is kept"},
         {&l.cropHeightEdit, &l.cropHeightUpDown, "Height", "9999", "Height of the part of the picture that is kept"}},
        {{&l.outputWidthEdit, &l.outputWidthUpDown, "Width", "1920", "Width of the output frame, in pixels"},
         {&l.outputHeightEdit, &l.outputHeightUpDown, "Height", "1152", "Height of the output frame, in pixels"}},
    };
    const char* rowLabels[3] = {"Crop", "", "Output"};
    auto* grid = new wxFlexGridSizer(7, gap, gap);
    for (int r = 0; r < 3; ++r) {
        grid->Add(AddLabel(rowLabels[r]), 0, wxALIGN_CENTER_VERTICAL);
        for (const UpDownEdit& item : rows[r]) {
            grid->Add(AddLabel(item.label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
            grid->Add(AddEdit(*item.edit, item.widest, item.tip), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(AddUpDown(*item.upDown, item.tip), 0, wxALIGN_CENTER_VERTICAL);
        }
    }
    picture->Add(grid, 0, wxALL, gap);
    wxBoxSizer* line = row();
    line->Add(AddLabel("Fit"), 0, centred, gap);
    fitAsIsRadio = AddRadio(l.fitAsIsCheck, "As is",
                            "The picture keeps its size in pixels: a larger one is cut, a smaller one framed in black",
                            true);
    fitKeepAspectRadio = AddRadio(l.fitKeepAspectCheck, "Keep aspect",
                                  "The picture is scaled to the frame keeping its shape, with black bars where the "
                                  "shapes differ",
                                  false);
    fitStretchRadio = AddRadio(l.fitStretchCheck, "Stretch",
                               "The picture is scaled to fill the whole frame, whatever its shape", false);
    for (wxWindow* radio : {static_cast<wxWindow*>(fitAsIsRadio), static_cast<wxWindow*>(fitKeepAspectRadio),
                            static_cast<wxWindow*>(fitStretchRadio)})
        line->Add(radio, 0, centred, gap);
    picture->Add(line, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    line = row();
    line->Add(AddCheck(l.deinterlaceCheck, "Deinterlace", "Blend the two fields of an interlaced picture"), 0,
              centred, gap);
    line->Add(AddCheck(l.flipCheck, "Flip", "Turn the picture upside down"), 0, centred, gap);
    line->Add(AddCheck(l.autoRefreshCheck, "Output follows settings",
                       "Draw the output pane again after every change of a setting"),
              0, centred, gap);
    picture->Add(line, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);

    // The tracks of the selected input a DVD takes: a row each (shown
    // while the input has that many), then Add subtitles.
    auto* tracks = new wxStaticBoxSizer(wxVERTICAL, &panel, "Tracks");
    windows.push_back(tracks->GetStaticBox());
    auto* trackGrid = new wxFlexGridSizer(2, gap, gap);
    trackGrid->AddGrowableCol(0, 1);
    for (int row = 0; row < kTrackRows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row);
        auto* box = static_cast<wxCheckBox*>(AddCheck(l.trackChecks[at], "Track",
                                                      "Put this track on the disc (DVD); a track left "
                                                      "unchecked is not converted"));
        wxTextCtrl* language =
            AddEdit(l.trackLanguageEdits[at], "unknown",
                    "The track's language on the disc: a code such as de, en or fra; empty for unknown");
        language->SetHint("unknown");
        trackGrid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
        trackGrid->Add(language, 0, wxALIGN_CENTER_VERTICAL);
        trackRows.push_back({box, language});
    }
    tracks->Add(trackGrid, 0, wxEXPAND | wxALL, gap);
    addSubtitlesButton = AddButton(l.addSubtitlesButton, "Add subtitles...",
                                   "Add a subtitle file (.srt, .ass, .ssa, .vtt) to the selected input; its "
                                   "language is taken from a name such as film.de.srt");
    tracks->Add(addSubtitlesButton, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    // Under the picture, as wide: the window grows no wider for them.
    topSizer->Add(picture, 0, wxEXPAND | wxBOTTOM, gap);
    topSizer->Add(tracks, 0, wxEXPAND | wxBOTTOM, gap);

    line = row();
    line->Add(AddLabel("Project"), 0, centred, gap);
    wxTextCtrl* project = AddEdit(l.projectNameDisplay, "", "The project file last opened or saved", true);
    line->Add(project, 1, wxALIGN_CENTER_VERTICAL);
    topSizer->Add(line, 0, wxEXPAND);
    sizer = topSizer;
}

bool ExtendedPanel::PlacePanes()
{
    auto placeOf = [](TMainWindow::PaneRect& target, const wxWindow* view) {
        const wxPoint at = view->GetPosition();
        const wxSize size = view->GetClientSize();
        target = {at.x, at.y, at.x + size.x, at.y + size.y};
    };
    placeOf(logic.sourcePane, sourceView);
    placeOf(logic.outputPane, outputView);
    const bool ready = logic.CreatePanes();
    for (auto& [pane, view] : {std::pair{logic.sourcePreview.get(), sourceView},
                               std::pair{logic.outputPreview.get(), outputView}}) {
        if (!pane)
            continue;
        // A pane painted now: its window redraws before going on.
        pane->paintNow = [view = view](TPreviewDib&) {
            view->Refresh(false);
            view->Update();
        };
    }
    return ready;
}

bool ExtendedPanel::Show(bool on)
{
    // The controls are made when first shown, in a window already on screen: only then
    // does the toolkit know its theme's frame and padding, which the edits' widths need.
    if (on && windows.empty())
        Create();
    shown = on;
    for (TControl* model : models)
        model->SetExists(on);
    for (wxWindow* window : windows)
        window->Show(on);
    // The track list shows the rows the selected input fills, before the window is fitted.
    if (on) {
        logic.RefreshTrackList();
        for (std::size_t row = 0; row < trackRows.size(); ++row) {
            if (logic.trackChecks[row].IsVisible())
                trackRows[row].box->SetLabel(Utf8(logic.trackChecks[row].Caption()));
            trackRows[row].box->Show(logic.trackChecks[row].IsVisible());
            trackRows[row].language->Show(logic.trackChecks[row].IsVisible());
        }
    }
    place(sizer);
    bool ready = true;
    if (on) {
        ready = PlacePanes();
        logic.ShowInputSettings();
        if (!playing) {
            logic.RefreshSourcePane();
            logic.RefreshOutputPane();
        }
    } else {
        resizeTimer.Stop();
        logic.sourcePreview.reset();
        logic.outputPreview.reset();
        logic.sourcePane = {};
        logic.outputPane = {};
    }
    panel.Refresh();
    return ready;
}

void ExtendedPanel::PaneResized()
{
    if (shown)
        resizeTimer.StartOnce(kResizeSettleMs);
}

void ExtendedPanel::OnResizeTimer()
{
    if (!shown || !sourceView)
        return;
    // A playback, a job or an open holds the panes it draws into: wait until it is over.
    if (playing || converting || !logic.windowEnabled) {
        resizeTimer.StartOnce(kResizeSettleMs);
        return;
    }
    const wxSize source = sourceView->GetClientSize();
    const wxSize output = outputView->GetClientSize();
    const TMainWindow::PaneRect& s = logic.sourcePane;
    const TMainWindow::PaneRect& o = logic.outputPane;
    if (source == wxSize(s.right - s.left, s.bottom - s.top) && output == wxSize(o.right - o.left, o.bottom - o.top)
        && sourceView->GetPosition() == wxPoint(s.left, s.top) && outputView->GetPosition() == wxPoint(o.left, o.top))
        return;
    if (PlacePanes()) {
        logic.RefreshSourcePane();
        logic.RefreshOutputPane();
    }
}

void ExtendedPanel::SyncToLogic()
{
    if (!shown)
        return;
    for (const EditBinding& edit : edits)
        edit.model->SetText(std::string(edit.control->GetValue().utf8_str()));
    for (const CheckBinding& check : checks) {
        if (auto* box = dynamic_cast<wxCheckBox*>(check.control))
            check.model->SetChecked(box->GetValue());
        else if (auto* radio = dynamic_cast<wxRadioButton*>(check.control))
            check.model->SetChecked(radio->GetValue());
    }
    logic.frameSlider.SetPosition(frameSlider->GetValue());
    logic.timelineSlider.SetPosition(timelineSlider->GetValue());
    logic.focusedControl = FocusedEditId();
}

bool ExtendedPanel::SyncFromLogic()
{
    if (!shown)
        return false;
    for (const EditBinding& edit : edits) {
        const wxString text = Utf8(edit.model->GetText());
        if (edit.control->GetValue() != text)
            edit.control->ChangeValue(text);
    }
    for (const CheckBinding& check : checks)
        if (auto* box = dynamic_cast<wxCheckBox*>(check.control))
            box->SetValue(check.model->IsChecked());
    // One fit mode is always on: none set has keep aspect's effect.
    (logic.fitAsIsCheck.IsChecked()     ? fitAsIsRadio
     : logic.fitStretchCheck.IsChecked() ? fitStretchRadio
                                         : fitKeepAspectRadio)
        ->SetValue(true);
    for (auto [control, model] : {std::pair{frameSlider, &logic.frameSlider},
                                  std::pair{timelineSlider, &logic.timelineSlider}}) {
        const int upper = std::max(model->Upper(), model->Lower() + 1);
        if (control->GetMin() != model->Lower() || control->GetMax() != upper)
            control->SetRange(model->Lower(), upper);
        if (control->GetValue() != model->Position())
            control->SetValue(model->Position());
        control->Enable(model->IsEnabled());
    }
    // The spin buttons follow the same state as the sliders beside them.
    for (const SpinBinding& spin : spins) {
        spin.control->SetValue(0);
        spin.control->Enable(spin.model->IsEnabled());
    }
    bool rowsChanged = false;
    for (std::size_t row = 0; row < trackRows.size(); ++row) {
        const TCheckBox& box = logic.trackChecks[row];
        const wxString caption = Utf8(box.Caption());
        if (trackRows[row].box->GetLabel() != caption) {
            trackRows[row].box->SetLabel(caption);
            rowsChanged = true;
        }
        trackRows[row].box->Enable(box.IsEnabled());
        trackRows[row].language->Enable(logic.trackLanguageEdits[row].IsEnabled());
        for (wxWindow* window : {static_cast<wxWindow*>(trackRows[row].box),
                                 static_cast<wxWindow*>(trackRows[row].language)}) {
            if (window->IsShown() != box.IsVisible()) {
                window->Show(box.IsVisible());
                rowsChanged = true;
            }
        }
    }
    addSubtitlesButton->Enable(logic.addSubtitlesButton.IsEnabled());
    return rowsChanged;
}

int ExtendedPanel::FocusedEditId() const
{
    wxWindow* focus = wxWindow::FindFocus();
    for (const EditBinding& edit : edits)
        if (edit.control == focus)
            return edit.model->Id();
    return 0;
}

void ExtendedPanel::OnSpin(wxSpinEvent& event, TControl* model, int step)
{
    event.Veto();
    if (auto* upDown = dynamic_cast<TUpDown*>(model)) {
        upDown->Notify(upDown->Position(), step);
    } else if (auto* slider = dynamic_cast<TSlider*>(model)) {
        slider->SetPosition(std::clamp(slider->Position() + step, slider->Lower(), slider->Upper()));
    }
    command(model->Id());
}

