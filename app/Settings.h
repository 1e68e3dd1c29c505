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

/// The profile's word for an output type ("vcd", "svcd", "dvd"), and back (0 for a word it does
/// not know).
const char* OutputTypeKey(int outputType);
int OutputTypeOfKey(const char* key);

/// Reads "left", "top", "batch", "editFilters", "extendedView", "widescreen" (1 unless the
/// profile says 0), "discImage", "discSize", "pictureSize", "type", "standard" and
/// "recentProject1" to "recentProject4"; sets batchMode, editFilters, extendedView, widescreen and
/// discImage (any non-zero value reads as true), discSize (a value it does not know reads as
/// "usual"), pictureSize (one it does not know reads as "auto"),
/// lastOutputType and lastStandardPal (unknown values read as VCD and NTSC) and recentProjects,
/// and returns the window position. The options saved for the components that read inputs are read
/// too (app/ComponentSettings.h).
WindowPosition ReadSettings();

/// Writes the position and the flags back as decimal text (flags as 1 or 0), discSize,
/// pictureSize, the type
/// and standard as words, the recent projects (a key of a project no longer listed is
/// written empty) and discMenu.
bool WriteSettings(const WindowPosition& position);

/// Whether the window's disc images get a menu (profile key "discMenu"): "auto" (the default,
/// and what a value it does not know reads as), "on" or "off". ReadSettings reads it.
extern std::string discMenu;
/// The title, the background picture and the sound the window's menus are given; not kept.
extern std::string discMenuTitle;
extern std::string discMenuBackground;
extern std::string discMenuSound;
