// The property frame of one component: its options in a wxPropertyGrid, each
// with its current value, its range or named values and its help text shown
// below the grid. OK hands back the options whose value the user changed.
#pragma once

#include "platform/ComponentOptions.h"

#include <wx/dialog.h>

#include <vector>

class wxPGProperty;
class wxPropertyGridManager;

class FilterPropertyFrame final : public wxDialog {
public:
    /// The frame at (0, 0) of the screen, owned by parent, showing options of component.
    FilterPropertyFrame(wxWindow* parent, const char* caption, const StreamComponent& component,
                        const std::vector<ComponentOption>& options);

    /// The options whose value differs from the one shown at first, with their new value as text.
    std::vector<OptionChange> Changes() const;

private:
    /// The property of each option, in the order of options.
    std::vector<wxPGProperty*> properties;
    /// The options shown.
    std::vector<ComponentOption> options;
    wxPropertyGridManager* grid;
};
