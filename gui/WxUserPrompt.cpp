#include "gui/WxUserPrompt.h"

#include <wx/evtloop.h>
#include <wx/filedlg.h>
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
    // Filters end with a '|' after the last pattern; wx wants none there.
    // GTK matches patterns with case; the user's files are clip.mp4 as often as CLIP.AVI.
    wxString filter = wxString::FromUTF8(
        request.ignoreCase ? CaseInsensitiveFilter(request.filter).c_str() : request.filter);
    if (filter.EndsWith("|"))
        filter.RemoveLast();
    Remembered& last = remembered[request.title];
    long style = request.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    wxFileDialog dialog(owner, wxString::FromUTF8(request.title), last.folder, last.name, filter, style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    last.folder = dialog.GetDirectory();
    last.name = dialog.GetFilename();
    path = dialog.GetPath().utf8_str();
    return true;
}
