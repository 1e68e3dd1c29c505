// The crop rectangle and the output size edits with their up-down controls.
#include "ui/TMainWindow.h"

void TMainWindow::CropEntered(int id) {}
void TMainWindow::OutputSizeEntered(int id) {}
void TMainWindow::UpDownChanged(int id) {}
