#include "gui/TMyFrameWindow.h"

#include "app/AppState.h"
#include "gui/ControlMap.h"
#include "gui/FrameIcons.h"
#include "gui/MainDialogPanel.h"
#include "gui/MainMenuBar.h"
#include "convert/EncoderModule.h"

#include <wx/menu.h>
#include <wx/statusbr.h>

TMyFrameWindow::TMyFrameWindow()
    : wxFrame(nullptr, wxID_ANY, appTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE)
{
    position = ReadSettings();
    converting = false;
    SetIcons(MakeFrameIcons());
    dialog = new MainDialogPanel(this);
    SetMenuBar(CreateMainMenuBar(dialog->Logic()));
    // The status line tells how the last conversion ended; a text too long for it is cut
    // with an ellipsis and shown whole in its tooltip, which SetStatusText keeps (the status
    // bar's own tips show nothing on this toolkit).
    CreateStatusBar(1, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE);
    // The window can be made larger, not smaller than its controls ask.
    SetMinClientSize(dialog->GetBestSize());
    SetClientSize(dialog->GetBestSize());
    Move(position.left, position.top);
    controlMap = ControlMapPath();
    if (!controlMap.empty())
        Bind(wxEVT_IDLE, &TMyFrameWindow::OnIdle, this);
    Bind(wxEVT_CLOSE_WINDOW, &TMyFrameWindow::OnClose, this);
    Bind(wxEVT_ACTIVATE, &TMyFrameWindow::OnActivate, this);
    Bind(wxEVT_MOVE, &TMyFrameWindow::OnMove, this);
    Bind(wxEVT_MENU, &TMyFrameWindow::OnMenu, this, kIdOpen, kIdExtendedView);
    Bind(wxEVT_MENU, &TMyFrameWindow::OnMenu, this, kIdWidescreen);
    Bind(wxEVT_MENU, &TMyFrameWindow::OnMenu, this, kIdDiscImage);
    Bind(wxEVT_MENU, &TMyFrameWindow::OnMenu, this, kIdDiscSizeDvd5, kIdDiscSizeUsual);
    Bind(wxEVT_MENU, &TMyFrameWindow::OnMenu, this, kIdPictureSizeAuto, kIdPictureSizeHalf);
}

bool TMyFrameWindow::Setup()
{
    return dialog->Setup();
}

void TMyFrameWindow::SetStatusText(const wxString& text, int number)
{
    wxFrame::SetStatusText(text, number);
    if (wxStatusBar* bar = GetStatusBar())
        bar->SetToolTip(text);
}

void TMyFrameWindow::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    const std::string text = ControlMapText(this);
    if (text != controlMapWritten) {
        WriteControlMap(this, controlMap);
        controlMapWritten = text;
    }
}

void TMyFrameWindow::OnMenu(wxCommandEvent& event)
{
    dialog->Command(event.GetId());
}

void TMyFrameWindow::OnMove(wxMoveEvent& event)
{
    if (!IsIconized() && !IsMaximized()) {
        wxPoint where = GetPosition();
        position.left = where.x;
        position.top = where.y;
    }
    event.Skip();
}

void TMyFrameWindow::OnClose(wxCloseEvent& event)
{
    // The dialog and the encoder module must outlive a running job or open: a close
    // then is refused, or, when the desktop insists, deferred until the job is over.
    switch (dialog->Logic().CanClose(event.CanVeto())) {
    case TMainWindow::CloseAnswer::Refuse:
        event.Veto();
        return;
    case TMainWindow::CloseAnswer::Defer:
        return;
    case TMainWindow::CloseAnswer::Allow:
        break;
    }
    WriteSettings(position);
    Destroy();
}

void TMyFrameWindow::OnActivate(wxActivateEvent& event)
{
    if (event.GetActive() && converting && EncoderShow)
        EncoderShow();
    event.Skip();
}
