#include "gui/WxUserPrompt.h"

#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

void WxUserPrompt::Message(const char* text, const char* caption)
{
    wxMessageDialog box(owner, wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxCENTRE);
    box.ShowModal();
}

bool WxUserPrompt::AskYesNo(const char* text, const char* caption)
{
    wxMessageDialog box(owner, wxString::FromUTF8(text), wxString::FromUTF8(caption), wxYES_NO | wxCENTRE);
    return box.ShowModal() == wxID_YES;
}

void WxUserPrompt::Pump()
{
    // Only what is already queued: the encoder's callbacks call this once per
    // frame, and waiting here would stall the conversion.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop)
        return;
    while (loop->Pending())
        loop->Dispatch();
}

bool WxUserPrompt::AskFileName(const FileDialogRequest& request, std::string& path)
{
    FileDialogRequest single = request;
    single.multiple = false;
    std::vector<std::string> paths;
    if (!AskFileNames(single, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

bool WxUserPrompt::AskFileNames(const FileDialogRequest& request, std::vector<std::string>& paths)
{
    // Filters end with a '|' after the last pattern; wx wants none there.
    // GTK matches patterns with case; the user's files are clip.mp4 as often as CLIP.AVI.
    wxString filter = wxString::FromUTF8(
        request.ignoreCase ? CaseInsensitiveFilter(request.filter).c_str() : request.filter);
    if (filter.EndsWith("|"))
        filter.RemoveLast();
    Remembered& last = remembered[request.title];
    wxString& folder = request.folderKey ? folders[request.folderKey] : last.folder;
    long style = request.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (request.multiple && !request.save)
        style |= wxFD_MULTIPLE;
    wxFileDialog dialog(owner, wxString::FromUTF8(request.title), folder, last.name, filter, style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    paths.clear();
    if (style & wxFD_MULTIPLE) {
        wxArrayString chosen;
        dialog.GetPaths(chosen);
        for (const wxString& one : chosen)
            paths.emplace_back(one.utf8_str());
    } else {
        last.name = dialog.GetFilename();
        paths.emplace_back(dialog.GetPath().utf8_str());
    }
    // The folder of what was chosen: a path typed into the dialog leaves the dialog's own
    // folder where it was.
    if (!paths.empty())
        folder = wxFileName(wxString::FromUTF8(paths.front().c_str())).GetPath();
    return !paths.empty();
}
