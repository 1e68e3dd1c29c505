// The filter property dialog's handlers, and the main dialog's part in opening
// it while a video file is opened with "editFilters" set.
#include "app/AppState.h"
#include "app/ComponentSettings.h"
#include "app/UserPrompt.h"
#include "dialog/TFilterDialog.h"
#include "dialog/TMainWindow.h"

#include <cstdio>
#include <vector>

namespace {

// Held but not owned: whoever installs the windows must keep them alive until they are replaced or
// set to null. Null, the initial state, means that there is no front end.
IFilterDialogWindows* installedWindows = nullptr;

/// Every message of the dialog: caption appTitle, OK only.
void ShowFilterMessage(const char* text)
{
    ShowMessage(text, appTitle);
}

} // namespace

void SetFilterDialogWindows(IFilterDialogWindows* windows)
{
    installedWindows = windows;
}

IFilterDialogWindows* CurrentFilterDialogWindows()
{
    return installedWindows;
}

// The list is filled before any window is asked for, so SetupWindow can end the dialog unseen by
// setting closePosted. With no front end installed, the call returns once the list is filled.
void TFilterDialog::Execute()
{
    SetupWindow();
    if (closePosted)
        return;
    if (IFilterDialogWindows* windows = CurrentFilterDialogWindows())
        windows->RunModal(*this);
}

void TFilterDialog::SetupWindow()
{
    caption = std::string(appTitle) + kFilterDialogCaptionSuffix;
    filterList.ClearList();
    std::vector<StreamComponent> components;
    if (!graph->EnumComponents(components)) {
        ShowFilterMessage(kFilterEnumerationMessage);
        closePosted = true;
        return;
    }
    for (const StreamComponent& component : components) {
        // Components without a name or without options are left out, so a line's index need not
        // match the component's place in the chain. PropertiesCommand therefore looks the
        // component up by name.
        const std::string name = component.name.substr(0, kFilterNameLimit);
        if (!name.empty() && graph->HasOptions(component))
            filterList.AddString(name);
    }
    // Nothing to adjust: the dialog ends without a word.
    if (filterList.Count() == 0)
        closePosted = true;
}

void TFilterDialog::PropertiesCommand()
{
    const int selected = filterList.GetSelIndex();
    // With no line selected the name is empty, and the lookup below still decides what happens.
    const std::string name = selected >= 0 ? filterList.Line(selected).substr(0, kFilterNameLimit) : std::string();
    StreamComponent component;
    if (!graph->FindComponentByName(name, component)) {
        ShowFilterMessage(kFilterNotFoundMessage);
        return;
    }
    if (!graph->HasOptions(component)) {
        ShowFilterMessage(kFilterNoPropertiesMessage);
        return;
    }
    std::vector<ComponentOption> options;
    if (!graph->GetOptions(component, options)) {
        ShowFilterMessage(kFilterNoPagesMessage);
        return;
    }
    IFilterDialogWindows* windows = CurrentFilterDialogWindows();
    std::vector<OptionChange> changes;
    // The null test must come first, since the next operand calls through the pointer. A frame
    // that returns false or leaves no changes ends the command before the chain is touched.
    if (!windows || !windows->ShowPropertyFrame(kPropertyFrameCaption, component, options, changes) || changes.empty())
        return;

    std::vector<OptionChange> accepted;
    std::string refusal;
    // One refused option doesn't discard the others: whatever is in accepted is saved by the loop
    // below before the refusal is reported.
    const bool allTaken = graph->SetOptions(component, changes, accepted, refusal);
    // What the library took is kept for later opens of files read by the same component.
    for (const OptionChange& change : accepted)
        WriteComponentSetting(ComponentKindOf(component.role), component.libraryName, change.name, change.value);
    if (!allTaken) {
        // Sized from both inserted strings, with 64 bytes over for the format's own words and the
        // terminator: a name of 10 and a refusal of 20 characters give 94. snprintf would cut a
        // longer text rather than overrun.
        std::vector<char> text(component.name.size() + refusal.size() + 64);
        std::snprintf(text.data(), text.size(), kOptionRefusedFormat, component.name.c_str(), refusal.c_str());
        ShowFilterMessage(text.data());
    }
}

// The dialog lives only for this call, so a front end must not keep the reference that RunModal
// receives.
void TMainWindow::RunFilterDialog(IComponentChain& chain)
{
    TFilterDialog dialog(chain);
    dialog.Execute();
}
