// The extended panel of the main dialog: the per-input settings, the two
// preview panes with their playback buttons, the sliders, the input spinner,
// the two read-only displays and the project name. Its controls are children
// of the dialog's panel, laid out by a sizer of their own beside the compact
// layout, each bound to the control object of the same id in the dialog's
// logic; they exist (for the logic too) only while the View menu's Extended
// view is on. The panes take the room the window gives them.
#pragma once

#include "dialog/TMainWindow.h"

#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class wxCheckBox;
class wxPanel;
class wxRadioButton;
class wxSizer;
class wxSlider;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;
class wxWindow;

class ExtendedPanel {
public:
    /// Takes the panel the controls go into when first shown. command runs a command id through the
    /// dialog's command table; an edit that loses the focus calls it with minus its id. place puts
    /// the panel's sizer into the dialog's layout (shown or hidden as the panel is) and lays it out.
    /// rightButton is told a right button in a pane, at its place in the dialog's panel.
    ExtendedPanel(wxPanel& panel, TMainWindow& logic, std::function<void(int)> command,
                  std::function<void(wxSizer*)> place, std::function<void(int, int)> rightButton);

    /// Shows or hides the panel: the control objects exist while it is shown, and the
    /// pane bitmaps are made for it (true unless they could not be created).
    bool Show(bool on);
    bool IsShown() const { return shown; }
    /// Brings the controls in line with their control objects; true when rows of the track
    /// list came or went, so that the window is laid out again.
    bool SyncFromLogic();
    /// Copies what the user changed on screen into the control objects.
    void SyncToLogic();
    /// The id of the focused edit of the panel, or 0.
    int FocusedEditId() const;
    /// A pane's window changed its size: its bitmap is made anew at that size once the
    /// resizing has stopped and no playback, job or open runs.
    void PaneResized();

private:
    struct EditBinding {
        wxTextCtrl* control;
        TEdit* model;
    };
    struct CheckBinding {
        /// A check box or a radio button.
        wxWindow* control;
        TCheckBox* model;
    };
    struct SpinBinding {
        wxSpinButton* control;
        TControl* model;
    };
    void Create();
    /// An edit of the settings, wide enough to show widest (its largest value) whole in the
    /// toolkit's font and frame.
    wxTextCtrl* AddEdit(TEdit& model, const char* widest, const char* tip, bool readOnly = false);
    /// An up-down control (of an edit, or the input spinner).
    wxSpinButton* AddUpDown(TControl& model, const char* tip);
    wxWindow* AddLabel(const char* text);
    wxWindow* AddCheck(TCheckBox& model, const char* caption, const char* tip);
    wxRadioButton* AddRadio(TCheckBox& model, const char* caption, const char* tip, bool first);
    wxSlider* AddSlider(TSlider& model, const char* tip);
    wxWindow* AddButton(TButton& model, const char* caption, const char* tip);
    /// Puts the pane rectangles where the pane windows are, makes their bitmaps and has them
    /// painted into those windows; false after "Could not create preview dibs.".
    bool PlacePanes();
    void OnSpin(wxSpinEvent& event, TControl* model, int step);
    /// The pane windows' new size is taken once no resize has come for a moment.
    void OnResizeTimer();

    wxPanel& panel;
    TMainWindow& logic;
    std::function<void(int)> command;
    std::function<void(wxSizer*)> place;
    std::function<void(int, int)> rightButton;
    /// The panel's layout, made with its controls.
    wxSizer* sizer = nullptr;
    /// Every window of the panel, labels included, shown and hidden together.
    std::vector<wxWindow*> windows;
    /// Every control object the panel places.
    std::vector<TControl*> models;
    std::vector<EditBinding> edits;
    std::vector<CheckBinding> checks;
    std::vector<SpinBinding> spins;
    wxSlider* frameSlider = nullptr;
    wxSlider* timelineSlider = nullptr;
    /// The fit modes, one of which is on (none set is keep aspect's effect).
    wxRadioButton* fitAsIsRadio = nullptr;
    wxRadioButton* fitKeepAspectRadio = nullptr;
    wxRadioButton* fitStretchRadio = nullptr;
    /// The rows of the track list: each box with its language edit.
    struct TrackRow {
        wxCheckBox* box;
        wxTextCtrl* language;
    };
    std::vector<TrackRow> trackRows;
    wxWindow* addSubtitlesButton = nullptr;
    /// The windows the source and output panes are painted into.
    wxWindow* sourceView = nullptr;
    wxWindow* outputView = nullptr;
    /// Waits for the end of a resize before the panes' bitmaps are made anew.
    wxTimer resizeTimer;
    /// The panel is shown.
    bool shown = false;
};
