#include "gui/ExtendedPanel.h"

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
constexpr int kWidth = 214;
constexpr int kHeight = 232;
/// Each pane: 96 x 72 dialog units (4:3 in the usual fonts), the source pane left, the
/// output pane right.
constexpr int kPaneWidth = 96;
constexpr int kPaneHeight = 72;
constexpr int kSourceX = kLeft + 2;
constexpr int kOutputX = kLeft + 104;
constexpr int kPaneY = 6;
/// Height of one row of edits and buttons, and the step from one row to the next.
constexpr int kRow = 12;
constexpr int kRowStep = 15;
/// Text added to an edit's widest value when its width is measured (see AddEdit).
constexpr const char* kPaddingAllowance = "00";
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
}

wxSize ExtendedPanel::DialogSize(const wxSize& compactSize)
{
    return wxSize(kLeft + kWidth, std::max(compactSize.y, kHeight));
}

wxSize ExtendedPanel::PixelExtent() const
{
    wxSize extent;
    for (const wxWindow* window : windows) {
        const wxRect rect = window->GetRect();
        extent.x = std::max(extent.x, rect.GetRight() + 1);
        extent.y = std::max(extent.y, rect.GetBottom() + 1);
    }
    return extent;
}

wxRect ExtendedPanel::PaneRect(int x, int y) const
{
    return wxRect(panel.ConvertDialogToPixels(wxPoint(x, y)),
                  panel.ConvertDialogToPixels(wxSize(kPaneWidth, kPaneHeight)));
}

int ExtendedPanel::AddEdit(TEdit& model, const char* label, int x, int y, int labelWidth, int width,
                           const char* widest, bool readOnly)
{
    if (labelWidth > 0)
        AddLabel(label, x, y, labelWidth - 2);
    auto* edit = new wxTextCtrl(&panel, model.Id(), "", panel.ConvertDialogToPixels(wxPoint(x + labelWidth, y)),
                                panel.ConvertDialogToPixels(wxSize(width, kRow)),
                                readOnly ? wxTE_READONLY : 0);
    // The theme's frame and padding take a share of the width that dialog units do not know.
    // The toolkit tells all of it only after its first layout of the new edit, which comes
    // later than this: the width of two more digits covers what it leaves out here.
    const int needed = edit->GetSizeFromTextSize(edit->GetTextExtent(wxString(widest) + kPaddingAllowance)).x;
    if (edit->GetSize().x < needed)
        edit->SetSize(wxSize(needed, edit->GetSize().y));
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
    return panel.ConvertPixelsToDialog(wxPoint(edit->GetRect().GetRight() + 1, 0)).x;
}

int ExtendedPanel::AddUpDown(TControl& model, int x, int y)
{
    // The toolkit draws its up-down buttons at a size of its own: take it.
    auto* spin = new wxSpinButton(&panel, model.Id(), panel.ConvertDialogToPixels(wxPoint(x, y)), wxDefaultSize,
                                  wxSP_VERTICAL);
    spin->SetRange(-kSpinRange, kSpinRange);
    windows.push_back(spin);
    models.push_back(&model);
    spins.push_back({spin, &model});
    spin->Bind(wxEVT_SPIN_UP, [this, &model](wxSpinEvent& event) { OnSpin(event, &model, +1); });
    spin->Bind(wxEVT_SPIN_DOWN, [this, &model](wxSpinEvent& event) { OnSpin(event, &model, -1); });
    return x + panel.ConvertPixelsToDialog(spin->GetSize()).x;
}

int ExtendedPanel::AddSpinner(TSlider& model, int x, int y)
{
    return AddUpDown(model, x, y);
}

void ExtendedPanel::AddLabel(const char* text, int x, int y, int width)
{
    windows.push_back(new wxStaticText(&panel, wxID_ANY, text, panel.ConvertDialogToPixels(wxPoint(x, y + 2)),
                                       panel.ConvertDialogToPixels(wxSize(width, 8))));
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
    auto* slider = new wxSlider(&panel, model.Id(), 0, 0, 1, panel.ConvertDialogToPixels(wxPoint(x, y)),
                                panel.ConvertDialogToPixels(wxSize(width, kRow)), wxSL_HORIZONTAL);
    windows.push_back(slider);
    models.push_back(&model);
    // Only the end of a scroll moves the pane: each position decodes a frame.
    slider->Bind(wxEVT_SCROLL_CHANGED, [this, slider, &model](wxScrollEvent&) {
        model.SetPosition(slider->GetValue());
        command(model.Id());
    });
    return slider;
}

void ExtendedPanel::AddButton(TButton& model, const char* caption, int x, int y, int width)
{
    // Buttons reach the command table through the dialog's own button handler.
    windows.push_back(new wxButton(&panel, model.Id(), caption, panel.ConvertDialogToPixels(wxPoint(x, y)),
                                   panel.ConvertDialogToPixels(wxSize(width, kRow))));
    models.push_back(&model);
}

void ExtendedPanel::Create()
{
    TMainWindow& l = logic;
    const int sliderY = kPaneY + kPaneHeight + 2;
    frameSlider = AddSlider(l.frameSlider, kSourceX, sliderY, kPaneWidth);
    timelineSlider = AddSlider(l.timelineSlider, kOutputX, sliderY, kPaneWidth);
    int y = sliderY + 14;
    const int buttonStep = kPaneWidth / 3;
    AddButton(l.playSourceButton, "Play", kSourceX, y, buttonStep - 1);
    AddButton(l.stopSourceButton, "Stop", kSourceX + buttonStep, y, buttonStep - 1);
    AddButton(l.rewindSourceButton, "Rewind", kSourceX + 2 * buttonStep, y, buttonStep - 1);
    AddButton(l.playOutputButton, "Play", kOutputX, y, buttonStep - 1);
    AddButton(l.stopOutputButton, "Stop", kOutputX + buttonStep, y, buttonStep - 1);
    AddButton(l.rewindOutputButton, "Rewind", kOutputX + 2 * buttonStep, y, buttonStep - 1);

    // The widest values: frame numbers of a long job, repeat 32767, crop 9999, output 1920
    // (1152 high), the input count 256.
    constexpr const char* kWidestFrame = "9999999";
    y += kRowStep;
    AddEdit(l.frameNumberEdit, "Frame", kSourceX, y, 24, 30, kWidestFrame);
    int x = AddEdit(l.timelineFrameEdit, "Frame", kOutputX, y, 24, 26, kWidestFrame);
    AddEdit(l.sourceFrameDisplay, "src", x + 2, y, 14, 26, kWidestFrame, true);

    y += kRowStep;
    x = AddEdit(l.startFrameEdit, "Start", kSourceX, y, 20, 28, kWidestFrame);
    x = AddEdit(l.endFrameEdit, "End", x + 2, y, 16, 28, kWidestFrame);
    x = AddEdit(l.repeatEdit, "Repeat", x + 2, y, 26, 18, "32767");
    // The input on the timeline, counted from 1, and the spinner that steps through them.
    x = AddEdit(l.currentInputDisplay, "Input", x + 2, y, 20, 12, "256", true);
    AddSpinner(l.inputSpinner, x + 1, y);

    // Crop, two values a row; then the output size.
    struct UpDownEdit {
        TEdit* edit;
        TUpDown* upDown;
        const char* label;
        const char* widest;
    };
    const UpDownEdit rows[3][2] = {
        {{&l.cropLeftEdit, &l.cropLeftUpDown, "Left", "9999"}, {&l.cropTopEdit, &l.cropTopUpDown, "Top", "9999"}},
        {{&l.cropWidthEdit, &l.cropWidthUpDown, "Width", "9999"},
         {&l.cropHeightEdit, &l.cropHeightUpDown, "Height", "9999"}},
        {{&l.outputWidthEdit, &l.outputWidthUpDown, "Width", "1920"},
         {&l.outputHeightEdit, &l.outputHeightUpDown, "Height", "1152"}},
    };
    const char* rowLabels[3] = {"Crop", "", "Output"};
    // Each column of the three rows starts where the widest row before it ended.
    int columns[2] = {kSourceX + 28, 0};
    for (int column = 0; column < 2; ++column) {
        int columnEnd = 0;
        for (int row = 0; row < 3; ++row) {
            const UpDownEdit& item = rows[row][column];
            const int rowY = y + (row + 1) * kRowStep;
            if (column == 0 && rowLabels[row][0] != '\0')
                AddLabel(rowLabels[row], kSourceX, rowY, 26);
            const int editEnd = AddEdit(*item.edit, item.label, columns[column], rowY, 24, 24, item.widest);
            columnEnd = std::max(columnEnd, AddUpDown(*item.upDown, editEnd + 1, rowY) + 6);
        }
        if (column == 0)
            columns[1] = columnEnd;
    }
    y += 3 * kRowStep;

    y += kRowStep;
    AddCheck(l.fitAsIsCheck, "As is", kSourceX, y);
    AddCheck(l.fitKeepAspectCheck, "Keep aspect", kSourceX + 40, y);
    AddCheck(l.fitStretchCheck, "Stretch", kSourceX + 104, y);
    y += kRowStep;
    AddCheck(l.deinterlaceCheck, "Deinterlace", kSourceX, y);
    AddCheck(l.flipCheck, "Flip", kSourceX + 64, y);
    AddCheck(l.autoRefreshCheck, "Output follows settings", kSourceX + 104, y);

    y += kRowStep;
    AddEdit(l.projectNameDisplay, "Project", kSourceX, y, 28, kWidth - 32, "", true);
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
    bool ready = true;
    if (on) {
        auto place = [](TMainWindow::PaneRect& target, const wxRect& rect) {
            target = {rect.GetLeft(), rect.GetTop(), rect.GetLeft() + rect.GetWidth(), rect.GetTop() + rect.GetHeight()};
        };
        const wxRect sourceRect = PaneRect(kSourceX, kPaneY);
        const wxRect outputRect = PaneRect(kOutputX, kPaneY);
        place(logic.sourcePane, sourceRect);
        place(logic.outputPane, outputRect);
        ready = logic.CreatePanes();
        for (auto& [pane, rect] : {std::pair{logic.sourcePreview.get(), sourceRect},
                                   std::pair{logic.outputPreview.get(), outputRect}}) {
            if (!pane)
                continue;
            // A pane painted now: the window redraws that rectangle before going on.
            pane->paintNow = [this, rect](TPreviewDib&) {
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
        logic.sourcePreview.reset();
        logic.outputPreview.reset();
        logic.sourcePane = {};
        logic.outputPane = {};
    }
    panel.Refresh();
    return ready;
}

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

void ExtendedPanel::SyncFromLogic()
{
    if (!shown)
        return;
    for (const EditBinding& edit : edits) {
        const wxString text = Utf8(edit.model->GetText());
        if (edit.control->GetValue() != text)
            edit.control->ChangeValue(text);
    }
    for (const CheckBinding& check : checks)
        check.control->SetValue(check.model->IsChecked());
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

void ExtendedPanel::PaintPane(wxDC& dc, const TPreviewDib* pane)
{
    if (!pane || !pane->Bits || pane->Width <= 0 || pane->Height <= 0)
        return;
    const int width = pane->Width;
    const int height = pane->Height;
    auto* rgb = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 3));
    if (!rgb)
        return;
    // The bitmap stores its bottom row first, blue before red; the image wants neither.
    for (int y = 0; y < height; ++y) {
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
    wxImage image(width, height, rgb);
    dc.DrawBitmap(wxBitmap(image), pane->pane.left, pane->pane.top);
}

void ExtendedPanel::PaintPanes(wxDC& dc)
{
    if (!shown)
        return;
    PaintPane(dc, logic.sourcePreview.get());
    PaintPane(dc, logic.outputPreview.get());
}
