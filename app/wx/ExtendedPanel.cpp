/*
 * Builds the extended half of the window and keeps its wx controls in step with the models in
 * TMainWindow. Create makes each control once and records it in lists, which Show uses to reveal
 * or hide the whole set and the two Sync methods use to copy values. User actions end in the
 * command callback with the control's id, or the negated id when an edit loses focus. Show also
 * creates and drops the previews, whose pictures PaintPanes draws. While the panel is hidden,
 * syncing and painting do nothing, so the models keep their values.
 */
#include "app/wx/ExtendedPanel.h"

#include "app/AppState.h"
#include "frame/TPreviewDib.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

/// Left edge of the panel, in dialog units: just right of the compact template.
constexpr int kLeft = 256;
/// Width and height of the panel in dialog units.
constexpr int kWidth = 252;
// The last row of Create starts at 196 and is 12 high, so it ends at 208 and leaves 6 units below.
constexpr int kHeight = 214;
/// Each pane: 120 x 84 dialog units, the source pane left, the output pane right.
constexpr int kPaneWidth = 120;
constexpr int kPaneHeight = 84;
constexpr int kSourceX = kLeft + 2;
// The source pane ends at 258 + 120 = 378 and this one starts at 384, which leaves a gap of 6
// units.
constexpr int kOutputX = kLeft + 128;
constexpr int kPaneY = 6;
/// Height of one row of edits and buttons.
constexpr int kRow = 12;
/// The spinners' own range; only their steps count, the logic keeps the position.
constexpr int kSpinRange = 1000;

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

} // namespace

ExtendedPanel::ExtendedPanel(wxPanel& panel, TMainWindow& logic, std::function<void(int)> command)
    : panel(panel), logic(logic), command(std::move(command))
{
    // The controls are children of panel, which deletes them; the lists here only point to them.
    // Hiding them at once leaves the compact window until Show(true).
    Create();
    for (wxWindow* window : windows)
        window->Hide();
}

wxSize ExtendedPanel::DialogSize(const wxSize& compactSize)
{
    // The width is fixed at 256 + 252 = 508 units, while the height never falls below the compact
    // one: 180 becomes 214, but 240 stays 240.
    return wxSize(kLeft + kWidth, std::max(compactSize.y, kHeight));
}

wxRect ExtendedPanel::PaneRect(int x, int y) const
{
    return wxRect(panel.ConvertDialogToPixels(wxPoint(x, y)),
                  panel.ConvertDialogToPixels(wxSize(kPaneWidth, kPaneHeight)));
}

wxTextCtrl* ExtendedPanel::AddEdit(TEdit& model, const char* label, int x, int y, int labelWidth, int width,
                                   bool readOnly)
{
    // The label is 8 units high in a row of 12, so y + 2 centres it. A labelWidth of 0 makes no
    // label and puts the edit at x itself.
    if (labelWidth > 0)
        windows.push_back(new wxStaticText(&panel, wxID_ANY, label, panel.ConvertDialogToPixels(wxPoint(x, y + 2)),
                                           panel.ConvertDialogToPixels(wxSize(labelWidth - 2, 8))));
    auto* edit = new wxTextCtrl(&panel, model.Id(), "", panel.ConvertDialogToPixels(wxPoint(x + labelWidth, y)),
                                panel.ConvertDialogToPixels(wxSize(width, kRow)),
                                readOnly ? wxTE_READONLY : 0);
    // The three lists serve different steps: windows are shown and hidden, models are told whether
    // they exist, and edits pair the two for copying text. An edit left out of the last would no
    // longer be synchronised.
    windows.push_back(edit);
    models.push_back(&model);
    edits.push_back({edit, &model});
    if (!readOnly) {
        const int id = model.Id();
        // Leaving an edit applies what was typed into it.
        edit->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& event) {
            // Skipping lets the native control finish its own focus handling, which wx needs on a
            // focus loss.
            event.Skip();
            command(-id);
        });
    }
    return edit;
}

void ExtendedPanel::AddUpDown(TUpDown& model, int x, int y)
{
    auto* spin = new wxSpinButton(&panel, model.Id(), panel.ConvertDialogToPixels(wxPoint(x, y)),
                                  panel.ConvertDialogToPixels(wxSize(9, kRow)), wxSP_VERTICAL);
    spin->SetRange(-kSpinRange, kSpinRange);
    windows.push_back(spin);
    models.push_back(&model);
    spins.push_back({spin, &model});
    // The handlers hold a reference to the model, so the logic's models must outlive these
    // controls.
    spin->Bind(wxEVT_SPIN_UP, [this, &model](wxSpinEvent& event) { OnSpin(event, &model, +1); });
    spin->Bind(wxEVT_SPIN_DOWN, [this, &model](wxSpinEvent& event) { OnSpin(event, &model, -1); });
}

void ExtendedPanel::AddCheck(TCheckBox& model, const char* caption, int x, int y)
{
    auto* box = new wxCheckBox(&panel, model.Id(), caption, panel.ConvertDialogToPixels(wxPoint(x, y)));
    windows.push_back(box);
    models.push_back(&model);
    checks.push_back({box, &model});
}

wxSlider* ExtendedPanel::AddSlider(TSlider& model, int x, int y, int width)
{
    // The range 0 to 1 is a placeholder until SyncFromLogic copies the model's limits.
    auto* slider = new wxSlider(&panel, model.Id(), 0, 0, 1, panel.ConvertDialogToPixels(wxPoint(x, y)),
                                panel.ConvertDialogToPixels(wxSize(width, kRow)), wxSL_HORIZONTAL);
    windows.push_back(slider);
    models.push_back(&model);
    // Only the end of a scroll moves the pane: each position decodes a frame.
    slider->Bind(wxEVT_SCROLL_CHANGED, [this, slider, &model](wxScrollEvent&) {
        // The model gets the new position before the command runs, so the command already sees it.
        model.SetPosition(slider->GetValue());
        command(model.Id());
    });
    return slider;
}

void ExtendedPanel::AddButton(TButton& model, const char* caption, int x, int y)
{
    // Buttons reach the command table through the dialog's own button handler.
    windows.push_back(new wxButton(&panel, model.Id(), caption, panel.ConvertDialogToPixels(wxPoint(x, y)),
                                   panel.ConvertDialogToPixels(wxSize(28, kRow))));
    // A button has no value to copy, so it joins no binding list.
    models.push_back(&model);
}

// Lays out the controls from top to bottom in dialog units. The buttons stand at y = 6 + 84 + 16 =
// 106, and each later row is 15 lower: 121, 136, 151, 166, 181 and 196. A new row must also fit
// into kHeight.
void ExtendedPanel::Create()
{
    TMainWindow& l = logic;
    frameSlider = AddSlider(l.frameSlider, kSourceX, kPaneY + kPaneHeight + 2, kPaneWidth);
    timelineSlider = AddSlider(l.timelineSlider, kOutputX, kPaneY + kPaneHeight + 2, kPaneWidth);
    int y = kPaneY + kPaneHeight + 16;
    AddButton(l.playSourceButton, "Play", kSourceX, y);
    AddButton(l.stopSourceButton, "Stop", kSourceX + 30, y);
    AddButton(l.rewindSourceButton, "Rewind", kSourceX + 60, y);
    AddButton(l.refreshSourceButton, "Show", kSourceX + 90, y);
    AddButton(l.playOutputButton, "Play", kOutputX, y);
    AddButton(l.stopOutputButton, "Stop", kOutputX + 30, y);
    AddButton(l.rewindOutputButton, "Rewind", kOutputX + 60, y);
    AddButton(l.refreshOutputButton, "Show", kOutputX + 90, y);

    y += 15;
    AddEdit(l.frameNumberEdit, "Frame", kSourceX, y, 24, 30);
    AddEdit(l.timelineFrameEdit, "Frame", kOutputX, y, 24, 30);
    AddEdit(l.currentInputDisplay, "Input", kOutputX + 56, y, 18, 14, true);
    // The input spinner steps through the inputs on the timeline.
    auto* inputSpin = new wxSpinButton(&panel, l.inputSpinner.Id(), panel.ConvertDialogToPixels(wxPoint(kOutputX + 88, y)),
                                       panel.ConvertDialogToPixels(wxSize(9, kRow)), wxSP_VERTICAL);
    // The range is symmetric around 0, so both arrows have room to move from the resting value.
    inputSpin->SetRange(-kSpinRange, kSpinRange);
    windows.push_back(inputSpin);
    models.push_back(&l.inputSpinner);
    spins.push_back({inputSpin, &l.inputSpinner});
    inputSpin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& event) { OnSpin(event, &logic.inputSpinner, +1); });
    inputSpin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& event) { OnSpin(event, &logic.inputSpinner, -1); });
    AddEdit(l.sourceFrameDisplay, "at", kOutputX + 99, y, 8, 20, true);

    y += 15;
    AddEdit(l.startFrameEdit, "Start", kSourceX, y, 20, 28);
    AddEdit(l.endFrameEdit, "End", kSourceX + 52, y, 16, 28);
    AddEdit(l.repeatEdit, "Repeat", kSourceX + 100, y, 26, 20);
    AddCheck(l.autoRefreshCheck, "Follow settings", kOutputX + 20, y + 1);

    y += 15;
    // Labels made by hand must join windows too, or they would stay visible when the panel is
    // hidden.
    windows.push_back(new wxStaticText(&panel, wxID_ANY, "Crop", panel.ConvertDialogToPixels(wxPoint(kSourceX, y + 2)),
                                       panel.ConvertDialogToPixels(wxSize(20, 8))));
    AddEdit(l.cropLeftEdit, "L", kSourceX + 20, y, 7, 24);
    // Each spinner starts where its edit ends, here 20 + 7 + 24 = 51. Changing a label or edit
    // width means moving the spinner as well.
    AddUpDown(l.cropLeftUpDown, kSourceX + 51, y);
    AddEdit(l.cropTopEdit, "T", kSourceX + 64, y, 7, 24);
    AddUpDown(l.cropTopUpDown, kSourceX + 95, y);
    AddEdit(l.cropWidthEdit, "W", kSourceX + 108, y, 9, 24);
    AddUpDown(l.cropWidthUpDown, kSourceX + 141, y);
    AddEdit(l.cropHeightEdit, "H", kSourceX + 154, y, 8, 24);
    AddUpDown(l.cropHeightUpDown, kSourceX + 186, y);

    y += 15;
    windows.push_back(new wxStaticText(&panel, wxID_ANY, "Size", panel.ConvertDialogToPixels(wxPoint(kSourceX, y + 2)),
                                       panel.ConvertDialogToPixels(wxSize(20, 8))));
    AddEdit(l.outputWidthEdit, "W", kSourceX + 20, y, 9, 26);
    AddUpDown(l.outputWidthUpDown, kSourceX + 55, y);
    AddEdit(l.outputHeightEdit, "H", kSourceX + 68, y, 8, 26);
    AddUpDown(l.outputHeightUpDown, kSourceX + 102, y);

    y += 15;
    AddCheck(l.fitAsIsCheck, "As is", kSourceX, y);
    AddCheck(l.fitKeepAspectCheck, "Keep aspect", kSourceX + 36, y);
    AddCheck(l.fitStretchCheck, "Stretch", kSourceX + 94, y);
    AddCheck(l.deinterlaceCheck, "Deinterlace", kSourceX + 138, y);
    AddCheck(l.flipCheck, "Flip", kSourceX + 196, y);

    y += 15;
    // The edit starts at 258 + 26 = 284 and is 222 wide, so it ends at 506, 2 units inside the
    // panel's right edge.
    AddEdit(l.projectNameDisplay, "Project", kSourceX, y, 26, kWidth - 30, true);
}

// Showing follows a fixed order: controls, pane rectangles, previews, their paint callbacks, then
// settings and pictures. The result is false when CreatePanes fails, yet the controls stay shown
// and a missing preview is skipped.
bool ExtendedPanel::Show(bool on)
{
    // Set before anything else, because the Sync methods and PaintPanes test it.
    shown = on;
    for (TControl* model : models)
        model->SetExists(on);
    for (wxWindow* window : windows)
        window->Show(on);
    bool ready = true;
    if (on) {
        auto place = [](TMainWindow::PaneRect& target, const wxRect& rect) {
            // Right and bottom lie one past the last pixel: left 10 and width 200 give 210, where
            // wxRect::GetRight would give 209.
            target = {rect.GetLeft(), rect.GetTop(), rect.GetLeft() + rect.GetWidth(), rect.GetTop() + rect.GetHeight()};
        };
        const wxRect sourceRect = PaneRect(kSourceX, kPaneY);
        const wxRect outputRect = PaneRect(kOutputX, kPaneY);
        place(logic.sourcePane, sourceRect);
        place(logic.outputPane, outputRect);
        ready = logic.CreatePanes();
        for (auto& [pane, rect] : {std::pair{logic.sourcePreview.get(), sourceRect},
                                   std::pair{logic.outputPreview.get(), outputRect}}) {
            // Either preview can be null here, so each is checked by itself.
            if (!pane)
                continue;
            // A pane painted now: the window redraws that rectangle before going on.
            pane->paintNow = [this, rect](TPreviewDib&) {
                // Only this pane's rectangle is marked, without erasing its background, which
                // avoids flicker. Update then paints at once instead of waiting for the event
                // loop, so a picture appears even during a long operation.
                panel.RefreshRect(rect, false);
                panel.Update();
            };
        }
        logic.ShowInputSettings();
        if (!playing) {
            logic.RefreshSourcePane();
            logic.RefreshOutputPane();
        }
    } else {
        // Dropping the previews also drops the callbacks that point to this panel; PaintPane
        // accepts the null pointers left behind.
        logic.sourcePreview.reset();
        logic.outputPreview.reset();
        logic.sourcePane = {};
        logic.outputPane = {};
    }
    panel.Refresh();
    return ready;
}

// Copies what the user sees into the models, so it belongs before logic that reads them. Spinners
// are left out because their steps reach the models through OnSpin.
void ExtendedPanel::SyncToLogic()
{
    if (!shown)
        return;
    for (const EditBinding& edit : edits)
        edit.model->SetText(std::string(edit.control->GetValue().utf8_str()));
    for (const CheckBinding& check : checks)
        check.model->SetChecked(check.control->GetValue());
    logic.frameSlider.SetPosition(frameSlider->GetValue());
    logic.timelineSlider.SetPosition(timelineSlider->GetValue());
    logic.focusedControl = FocusedEditId();
}

// The opposite direction, for use after the logic has changed its models; typed text not yet
// copied by SyncToLogic is overwritten.
void ExtendedPanel::SyncFromLogic()
{
    if (!shown)
        return;
    for (const EditBinding& edit : edits) {
        const wxString text = Utf8(edit.model->GetText());
        // Setting equal text again would move the caret, so only a difference is written.
        // ChangeValue sends no text event, unlike SetValue.
        if (edit.control->GetValue() != text)
            edit.control->ChangeValue(text);
    }
    for (const CheckBinding& check : checks)
        check.control->SetValue(check.model->IsChecked());
    for (auto [control, model] : {std::pair{frameSlider, &logic.frameSlider},
                                  std::pair{timelineSlider, &logic.timelineSlider}}) {
        // A slider needs a maximum above its minimum. A model with limits 0 and 0 gives the
        // control 0 to 1, and the Enable call below then disables it because there is nowhere to
        // move.
        const int upper = std::max(model->Upper(), model->Lower() + 1);
        if (control->GetMin() != model->Lower() || control->GetMax() != upper)
            control->SetRange(model->Lower(), upper);
        if (control->GetValue() != model->Position())
            control->SetValue(model->Position());
        control->Enable(model->Upper() > model->Lower() && !playing);
    }
    // Puts the native value back in the middle of its range; the real position is in the model.
    for (const SpinBinding& spin : spins)
        spin.control->SetValue(0);
}

// Compares the focused window with the panel's own edits; 0 means that the focus is elsewhere or
// nowhere.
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
    // Refusing the native change keeps the control's own value in place, so it cannot run into the
    // end of its range and stop sending steps.
    event.Veto();
    if (auto* upDown = dynamic_cast<TUpDown*>(model)) {
        // The model receives its present position and the step, and settles the new position
        // itself.
        upDown->Notify(upDown->Position(), step);
    } else if (auto* slider = dynamic_cast<TSlider*>(model)) {
        // Clamping holds the position at the ends: at Upper, a step of +1 changes nothing, though
        // the command is still sent.
        slider->SetPosition(std::clamp(slider->Position() + step, slider->Lower(), slider->Upper()));
    }
    command(model->Id());
}

void ExtendedPanel::PaintPane(wxDC& dc, const TPreviewDib* pane)
{
    // Nothing is drawn for a preview that is missing, has no pixels or has an empty size.
    if (!pane || !pane->Bits || pane->Width <= 0 || pane->Height <= 0)
        return;
    const int width = pane->Width;
    const int height = pane->Height;
    // Allocated with malloc because wxImage takes ownership of the buffer and releases it with
    // free. The cast comes first so that the product is computed in size_t, not int.
    auto* rgb = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 3));
    if (!rgb)
        return;
    // The bitmap stores its bottom row first, blue before red; the image wants neither.
    for (int y = 0; y < height; ++y) {
        // With a height of 3, image row 0 reads bitmap row 2 and image row 2 reads bitmap row 0.
        // Stepping by Stride rather than width * 3 passes over any padding at a row's end.
        const uint8_t* source = pane->Bits + static_cast<size_t>(height - 1 - y) * pane->Stride;
        unsigned char* target = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            source += 3;
            target += 3;
        }
    }
    // From here the image owns rgb, so it must not be freed in this method.
    wxImage image(width, height, rgb);
    dc.DrawBitmap(wxBitmap(image), pane->pane.left, pane->pane.top);
}

// Draws from the pictures the previews already hold and decodes nothing, so it can run on each
// repaint.
void ExtendedPanel::PaintPanes(wxDC& dc)
{
    if (!shown)
        return;
    PaintPane(dc, logic.sourcePreview.get());
    PaintPane(dc, logic.outputPreview.get());
}
