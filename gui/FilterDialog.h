// The filter dialog and its property frame on screen: a dialog with the list
// of components (1194), a Properties button (1193) and Close; the property
// frame is a wxPropertyGrid of the component's options. The logic is
// TFilterDialog's; these windows only show it and pass the user's actions on.
#pragma once

#include "dialog/TFilterDialog.h"

class wxWindow;

class WxFilterDialogWindows final : public IFilterDialogWindows {
public:
    /// The dialogs are owned by owner (the frame window that holds the main dialog).
    explicit WxFilterDialogWindows(wxWindow* owner) : owner(owner) {}

    void RunModal(TFilterDialog& dialog) override;
    bool ShowPropertyFrame(const char* caption, const StreamComponent& component,
                           const std::vector<ComponentOption>& options, std::vector<OptionChange>& changes) override;

private:
    /// Owner of the filter dialog.
    wxWindow* owner;
    /// The filter dialog while it runs: it owns the property frame.
    wxWindow* running = nullptr;
};
