// The frame window's menu bar: every command of the window, by its command id.
#pragma once

class wxMenuBar;
class TMainWindow;

/// Builds File, Edit, View and Help; entries whose command has no handler yet are disabled.
wxMenuBar* CreateMainMenuBar(const TMainWindow& logic);

/// Enables each entry as the logic takes its command now (nothing while an input is
/// opened, only Help and About while a job runs).
void UpdateMainMenuBar(wxMenuBar& menuBar, const TMainWindow& logic);
