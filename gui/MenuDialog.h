// Output > Menu...: whether disc images get a menu, its title, its background and its sound,
// with the first page drawn as a Convert would make it now. The choices are the
// window's (discMenu, kept in the profile; the title, background and sound for the session);
// the drawing is the dialog layer's (dialog/MenuPreview.h).
#pragma once

class TMainWindow;
class wxWindow;

/// The command of Output > Menu...
inline constexpr int kIdDiscMenu = 1290;

/// Shows the dialog over parent for the inputs and choices of logic; OK keeps what was chosen.
void ShowMenuDialog(wxWindow* parent, const TMainWindow& logic);
