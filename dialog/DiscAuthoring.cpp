// The window's part of a disc image: the authoring is cancelled through the
// conversion's token, and the controls stay greyed while a Convert runs.
#include "dialog/TMainWindow.h"

#include <initializer_list>

void TMainWindow::CancelAuthoring()
{
    if (Authoring())
        cancelToken.Request();
}

void TMainWindow::SetBusy(bool busy)
{
    if (busy) {
        busyControls.clear();
        for (TControl* control : std::initializer_list<TControl*>{
                 &convertButton, &vcdRadio, &svcdRadio, &dvdRadio, &ntscRadio, &palRadio, &splitCheck, &splitEdit,
                 &batchCheck, &removeButton, &moveUpButton, &moveDownButton, &browseButton, &outputEdit, &inputList,
                 &previewButton}) {
            busyControls.emplace_back(control, control->IsEnabled());
            control->Enable(false);
        }
        // The track list holds the tracks the job takes.
        std::vector<TControl*> tracks{&addSubtitlesButton};
        for (TCheckBox& box : trackChecks)
            tracks.push_back(&box);
        for (TEdit& edit : trackLanguageEdits)
            tracks.push_back(&edit);
        for (TControl* control : tracks) {
            busyControls.emplace_back(control, control->IsEnabled());
            control->Enable(false);
        }
    } else {
        for (const auto& [control, enabled] : busyControls)
            control->Enable(enabled);
        busyControls.clear();
    }
    BusyChanged();
}
