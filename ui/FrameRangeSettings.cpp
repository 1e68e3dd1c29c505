// The selected input's frame range and repeat, the picture settings, and the
// commands that mark the current frame.
#include "ui/TMainWindow.h"

#include "app/AppState.h"

void TMainWindow::EditFocusLost(int id) {}
void TMainWindow::StartFrameEntered() {}
void TMainWindow::EndFrameEntered() {}
void TMainWindow::FrameNumberEntered() {}
void TMainWindow::TimelineFrameEntered() {}
void TMainWindow::RepeatEntered() {}
void TMainWindow::FitModeClicked(int id) {}
void TMainWindow::DeinterlaceClicked() {}
void TMainWindow::FlipClicked() {}
void TMainWindow::AutoRefreshClicked() {}
void TMainWindow::MarkStartCommand() {}
void TMainWindow::MarkEndCommand() {}
void TMainWindow::ShowInputSettings() {}
