// The settings kept in the user's profile, in the section named appTitle: the
// frame window's last position, the two mode flags and the extended view.
#pragma once

#include <string>

/// Frame window position in screen pixels.
struct WindowPosition {
    int left = 100;
    int top = 50;
};

inline constexpr int kDefaultLeft = 100;
inline constexpr int kDefaultTop = 50;

/// Reads "left", "top", "batch", "editFilters", "extendedView", "widescreen", "discImage" and
/// "discSize"; sets batchMode, editFilters, extendedView, widescreen and discImage (any non-zero
/// value reads as true) and discSize (a value it does not know reads as "usual"), and returns the
/// window position. The options saved for the components that read inputs are read
/// too (app/ComponentSettings.h).
WindowPosition ReadSettings();

/// Writes the position and the flags back as decimal text (flags as 1 or 0), and discSize
/// and discMenu.
bool WriteSettings(const WindowPosition& position);

/// Whether the window's disc images get a menu (profile key "discMenu"): "auto" (the default,
/// and what a value it does not know reads as), "on" or "off". ReadSettings reads it.
extern std::string discMenu;
/// The title and the background picture the window's menus are given; not kept.
extern std::string discMenuTitle;
extern std::string discMenuBackground;
