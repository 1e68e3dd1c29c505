// The two preview panes, their playback, the sliders and the input spinner.
#include "ui/TMainWindow.h"

#include "app/AppState.h"
#include "frame/TPreviewDib.h"

void TMainWindow::RefreshSourcePane() {}

void TMainWindow::RefreshOutputPane() {}

void TMainWindow::ClearSourcePane()
{
    // Without a preview object there is nothing to clear, so the call does nothing.
    if (sourcePreview)
        sourcePreview->ClearPane();
}

void TMainWindow::ClearOutputPane()
{
    if (outputPreview)
        outputPreview->ClearPane();
}

void TMainWindow::PlaySourceCommand() {}

void TMainWindow::PlayOutputCommand() {}

void TMainWindow::StopPlaybackCommand()
{
    // Only raises the flag and returns without waiting. CanClose raises the same flag when a close
    // request arrives during playback.
    stopPlayback = true;
}

void TMainWindow::RewindPlaybackCommand()
{
    rewindPlayback = true;
}

void TMainWindow::FrameSliderMoved(int position) {}

void TMainWindow::TimelineSliderMoved(int position) {}

void TMainWindow::InputSpinnerMoved(int position) {}
