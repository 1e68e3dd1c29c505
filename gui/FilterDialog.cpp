/*
 * Runs the filter list as a modal wxDialog and opens a component's property frame over it. The
 * window fills its list box once from the TFilterDialog it is given, then copies the selection
 * back to that object before the properties command runs. RunModal remembers the open window while
 * it is modal, and ShowPropertyFrame takes it as the parent when it is set.
 */
#include "gui/FilterDialog.h"

#include "gui/FilterPropertyFrame.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

namespace {

class FilterDialogWindow final : public wxDialog {
public:
    FilterDialogWindow(wxWindow* parent, TFilterDialog& logic)
        : wxDialog(parent, wxID_ANY, wxString::FromUTF8(logic.Caption()), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          logic(logic)
    {
        list = new wxListBox(this, kIdFilterList, wxDefaultPosition, FromDIP(wxSize(320, 140)), 0, nullptr,
                             wxLB_SINGLE | wxLB_HSCROLL);
        for (int i = 0; i < logic.filterList.Count(); ++i)
            list->Append(wxString::FromUTF8(logic.filterList.Line(i)));
        if (logic.filterList.GetSelIndex() >= 0)
            list->SetSelection(logic.filterList.GetSelIndex());
        auto* properties = new wxButton(this, kIdFilterProperties, "&Properties");
        auto* close = new wxButton(this, wxID_CANCEL, "&Close");

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(properties, 0, wxRIGHT, FromDIP(8));
        buttons->AddStretchSpacer();
        buttons->Add(close);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(list, 1, wxEXPAND | wxALL, FromDIP(10));
        column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
        SetSizerAndFit(column);
        // Escape and the title bar's close box act as the Close button.
        SetEscapeId(wxID_CANCEL);
        properties->SetDefault();

        list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { Mirror(); });
        list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Properties(); });
        properties->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Properties(); });
    }

private:
    /// The list's selection goes to the control object.
    void Mirror() { logic.filterList.SetSelIndex(list->GetSelection()); }
    void Properties()
    {
        // Copied again so that the command works on the row on screen, whether or not a selection
        // event came first.
        Mirror();
        logic.PropertiesCommand();
    }

    /// The dialog's logic.
    TFilterDialog& logic;
    /// The list box 1194.
    wxListBox* list;
};

} // namespace

void WxFilterDialogWindows::RunModal(TFilterDialog& dialog)
{
    FilterDialogWindow window(owner, dialog);
    // Set only while ShowModal runs: window is a local, so the pointer must be cleared before it
    // is destroyed on return.
    running = &window;
    window.ShowModal();
    running = nullptr;
}

bool WxFilterDialogWindows::ShowPropertyFrame(const char* caption, const StreamComponent& component,
                                              const std::vector<ComponentOption>& options,
                                              std::vector<OptionChange>& changes)
{
    FilterPropertyFrame frame(running ? running : owner, caption, component, options);
    if (frame.ShowModal() != wxID_OK)
        return false;
    // Reached on OK only; after Cancel the caller's vector keeps what it held.
    changes = frame.Changes();
    return true;
}
