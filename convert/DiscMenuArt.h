// A menu page as it is shown: its plan drawn with its heading, the thumbnails and
// labels of its entries and the captions of its own buttons.
#pragma once

#include "convert/DiscMenu.h"
#include "imaging/MenuArt.h"

#include <string>
#include <vector>

/// What an entry of a menu (a title or a chapter) shows.
struct MenuEntryArt {
    ArtPicture thumbnail;
    /// Width over height the thumbnail is shown at (a title's display aspect); 0: its pixels'.
    double aspect = 0;
    std::string label;
};

/// Width over height of a display aspect "16:9" or "4:3" (anything else).
double ShownAspect(const std::string& aspect);

/// Frame pixels per square unit across of frame.
double MenuScaleX(const MenuFrame& frame);

/// Draws page: heading at its top, entries[button.entry] on its entry buttons, the captions
/// on the others, over background (null: the gradient).
bool RenderMenuPage(const MenuFrame& frame, const MenuPage& page, const std::string& heading,
                    const std::vector<MenuEntryArt>& entries, const ArtPicture* background, ArtPicture& picture,
                    std::string& failure);

/// The boxes of page's buttons, as the overlays draw them.
std::vector<ArtBox> MenuButtonBoxes(const MenuPage& page);

/// How far into a title its thumbnail is taken.
inline constexpr double kMenuThumbnailShare = 0.10;

/// A Video CD track's label: the number that plays it, then its name ("2. Beach").
std::string TrackLabel(std::size_t track, const std::string& name);

/// A chapter's label: its number and its start as h:mm:ss ("3  0:12:05").
std::string ChapterLabel(std::size_t chapter, int64_t frame, double frameRate);
