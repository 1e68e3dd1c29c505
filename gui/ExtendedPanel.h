// The extended panel of the main dialog: the per-input settings, the two
// preview panes with their playback buttons, the sliders, the input spinner,
// the two read-only displays and the project name. Its controls are children
// of the dialog's panel, to the right of the compact template, each bound to
// the control object of the same id in the dialog's logic; they exist (for the
// logic too) only while the View menu's Extended view is on.
#pragma once

#include "dialog/TMainWindow.h"

#include <wx/gdicmn.h>

#include <functional>
#include <vector>

class wxCheckBox;
class wxDC;
class wxPanel;
class wxSlider;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;
class wxWindow;

class ExtendedPanel {
public:
    /// Takes the panel the controls go into when first shown. command runs a command id through the
    /// dialog's command table; an edit that loses the focus calls it with minus its id.
    ExtendedPanel(wxPanel& panel, TMainWindow& logic, std::function<void(int)> command);

    /// Size of the dialog with the panel shown, in dialog units.
    static wxSize DialogSize(const wxSize& compactSize);
    /// The right and bottom edges of the panel's controls, in pixels: the toolkit's own
    /// sizes (up-down buttons above all) can reach past the dialog-unit layout.
    wxSize PixelExtent() const;
    /// Shows or hides the panel: the control objects exist while it is shown, and the
    /// pane bitmaps are made for it (true unless they could not be created).
    bool Show(bool on);
    bool IsShown() const { return shown; }
    /// Brings the controls in line with their control objects.
    void SyncFromLogic();
    /// Copies what the user changed on screen into the control objects.
    void SyncToLogic();
    /// Paints both panes from their bitmaps.
    void PaintPanes(wxDC& dc);
    /// The id of the focused edit of the panel, or 0.
    int FocusedEditId() const;

private:
    struct EditBinding {
        wxTextCtrl* control;
        TEdit* model;
    };
    struct CheckBinding {
        wxCheckBox* control;
        TCheckBox* model;
    };
    struct SpinBinding {
        wxSpinButton* control;
        TControl* model;
    };
    void Create();
    /// An edit of the settings, with its label before it, at least width dialog units wide and
    /// wide enough to show widest (its largest value) whole in the toolkit's font and frame.
    /// Returns its right edge in dialog units.
    int AddEdit(TEdit& model, const char* label, int x, int y, int labelWidth, int width, const char* widest,
                bool readOnly = false);
    /// An up-down control (of an edit, or the input spinner) at x; returns its right edge.
    int AddUpDown(TControl& model, int x, int y);
    int AddSpinner(TSlider& model, int x, int y);
    void AddLabel(const char* text, int x, int y, int width);
    void AddCheck(TCheckBox& model, const char* caption, int x, int y);
    wxSlider* AddSlider(TSlider& model, int x, int y, int width);
    void AddButton(TButton& model, const char* caption, int x, int y, int width);
    /// Where a pane lies in the panel, in pixels.
    wxRect PaneRect(int x, int y) const;
    void OnSpin(wxSpinEvent& event, TControl* model, int step);
    void PaintPane(wxDC& dc, const TPreviewDib* pane);

    wxPanel& panel;
    TMainWindow& logic;
    std::function<void(int)> command;
    /// Every window of the panel, labels included, shown and hidden together.
    std::vector<wxWindow*> windows;
    /// Every control object the panel places.
    std::vector<TControl*> models;
    std::vector<EditBinding> edits;
    std::vector<CheckBinding> checks;
    std::vector<SpinBinding> spins;
    wxSlider* frameSlider = nullptr;
    wxSlider* timelineSlider = nullptr;
    /// The panel is shown.
    bool shown = false;
};
