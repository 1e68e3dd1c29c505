/*
 * Holds the dialog panel in a frame that cannot be resized and carries the window position between
 * runs: read and applied at construction, updated on moves, written when a close goes through.
 * Setup comes after construction, because it needs the panel.
 */
#include "app/wx/TMyFrameWindow.h"

#include "app/AppState.h"
#include "app/wx/FrameIcons.h"
#include "app/wx/MainDialogPanel.h"
#include "convert/EncoderModule.h"

TMyFrameWindow::TMyFrameWindow()
    : wxFrame(nullptr, wxID_ANY, appTitle, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX))
{
    position = ReadSettings();
    converting = false;
    SetIcons(MakeFrameIcons());
    dialog = new MainDialogPanel(this);
    SetClientSize(dialog->GetSize());
    Move(position.left, position.top);
    Bind(wxEVT_CLOSE_WINDOW, &TMyFrameWindow::OnClose, this);
    Bind(wxEVT_ACTIVATE, &TMyFrameWindow::OnActivate, this);
    Bind(wxEVT_MOVE, &TMyFrameWindow::OnMove, this);
}

bool TMyFrameWindow::Setup()
{
    return dialog->Setup();
}

void TMyFrameWindow::OnMove(wxMoveEvent& event)
{
    // While minimized or maximized, the window keeps its last normal position here, which is what
    // gets saved.
    if (!IsIconized() && !IsMaximized()) {
        wxPoint where = GetPosition();
        position.left = where.x;
        position.top = where.y;
    }
    event.Skip();
}

void TMyFrameWindow::OnClose(wxCloseEvent& event)
{
    // The dialog and the encoder module must outlive a running job.
    if (converting && event.CanVeto()) {
        event.Veto();
        return;
    }
    // This close only asks the playback to stop; the window stays open.
    if (playing && event.CanVeto()) {
        stopPlayback = true;
        event.Veto();
        return;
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
