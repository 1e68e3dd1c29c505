// Messages and message pumping for the window front end.
#pragma once

#include "app/UserPrompt.h"

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

class wxWindow;

class WxUserPrompt final : public IUserPrompt {
public:
    /// Boxes are owned by owner (the main dialog's panel), or have no owner when null.
    explicit WxUserPrompt(wxWindow* owner) : owner(owner) {}

    void Message(const char* text, const char* caption) override;
    void Pump() override;
    bool AskFileName(const FileDialogRequest& request, std::string& path) override;
    bool AskFileNames(const FileDialogRequest& request, std::vector<std::string>& paths) override;
    bool AskYesNo(const char* text, const char* caption) override;

private:
    /// The folder and name chosen last in each kind of dialog (by title), kept for the run.
    struct Remembered {
        wxString folder;
        wxString name;
    };
    std::map<std::string, Remembered> remembered;
    /// The folder chosen last in the dialogs that share a folder key, by key.
    std::map<std::string, wxString> folders;
    /// The window that owns every message box.
    wxWindow* owner;
};
