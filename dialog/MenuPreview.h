// The menu as the window's Convert would make it: its settings from the window's
// choices, and its first page drawn from the inputs as they are now, for the
// Menu dialog to show before anything is converted.
#pragma once

#include "convert/DiscMenuArt.h"
#include "convert/JobRunner.h"

#include <string>
#include <vector>

/// The menu settings of the window's choices (discMenu, discMenuTitle, discMenuBackground,
/// discMenuSound).
MenuSettings WindowMenuSettings();

/// The title of the file dialog that chooses a menu's sound.
inline constexpr const char* kMenuSoundDialogTitle = "Menu sound";
/// Asks for the file a menu plays (through the installed prompt's file dialog); true, with
/// settings.sound set to it, when one was chosen.
bool ChooseMenuSound(MenuSettings& settings);
/// What the dialog says of settings' sound: "Sound: FILE" or that the menu is silent.
std::string MenuSoundText(const MenuSettings& settings);

/// The profile's word for choice ("auto", "on", "off"), and back (an unknown word: kAuto).
const char* MenuChoiceKey(MenuChoice choice);
MenuChoice MenuChoiceOfKey(const std::string& key);

/// What the first page shows of each title a Convert of request would put on its disc: a
/// thumbnail a tenth of the way into each input (batch), or of the first input, and its name.
/// Reads the inputs, so the dialog asks it once.
struct MenuPreviewTitles {
    int outputType = 0;
    bool pal = true;
    bool wide = false;
    std::vector<MenuEntryArt> titles;
    /// Chapters of a joined disc's one title (one per input).
    std::size_t chapters = 1;
    /// The volume name the image would have.
    std::string volume;
};
MenuPreviewTitles GatherMenuPreview(const ConvertRequest& request);

/// Draws the first page of the title menu with settings' title and background. False, with
/// why, when it cannot be drawn (its background cannot be read).
bool DrawMenuPreview(const MenuPreviewTitles& titles, const MenuSettings& settings, ArtPicture& picture,
                     std::string& failure);
