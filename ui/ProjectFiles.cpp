// Project files: the inputs with their settings and the output settings.
#include "ui/TMainWindow.h"

void TMainWindow::SaveProjectCommand() {}
void TMainWindow::OpenProjectCommand() {}
bool TMainWindow::SaveProject(const std::string& path) { return false; }
bool TMainWindow::OpenProject(const std::string& path) { return false; }
