#include "app/wx/WxUserPrompt.h"

#include <wx/evtloop.h>
#include <wx/msgdlg.h>

void WxUserPrompt::Message(const char* text, const char* caption)
{
    wxMessageDialog box(owner, wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxCENTRE);
    box.ShowModal();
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
