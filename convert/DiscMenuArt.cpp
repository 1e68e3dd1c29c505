/*
 * Turns a planned menu page into the description that RenderMenuArt draws, pairing buttons with
 * their entries' thumbnails and labels. Page drawing and overlay boxes both convert through
 * ArtBoxOf, so for the same page they coincide. The label and aspect helpers prepare what callers
 * store in MenuEntryArt.
 */
#include "convert/DiscMenuArt.h"

#include <cmath>
#include <cstdio>

namespace {

ArtBox ArtBoxOf(const MenuBox& box)
{
    return {box.x0, box.y0, box.x1, box.y1};
}

} // namespace

double MenuScaleX(const MenuFrame& frame)
{
    // Divides the stored width by the width square pixels would need: 720x480 gives 720/640 =
    // 1.125 at 4:3 and 0.84375 at 16:9.
    return frame.width / (frame.height * (frame.wide ? 16.0 / 9.0 : 4.0 / 3.0));
}

bool RenderMenuPage(const MenuFrame& frame, const MenuPage& page, const std::string& heading,
                    const std::vector<MenuEntryArt>& entries, const ArtPicture* background, ArtPicture& picture,
                    std::string& failure)
{
    MenuArt art;
    art.width = frame.width;
    art.height = frame.height;
    art.scaleX = MenuScaleX(frame);
    art.background = background;
    art.heading = heading;
    art.headingBox = ArtBoxOf(page.heading);
    for (const MenuButton& button : page.buttons) {
        ArtItem item;
        item.box = ArtBoxOf(button.box);
        // A negative or out-of-range entry falls through to the button's own text, so an empty
        // entries list is valid.
        if (button.entry >= 0 && static_cast<std::size_t>(button.entry) < entries.size()) {
            const MenuEntryArt& entry = entries[static_cast<std::size_t>(button.entry)];
            item.picture = ArtBoxOf(button.picture);
            // Borrowed, not copied: entries must stay unchanged until RenderMenuArt returns.
            item.thumbnail = &entry.thumbnail;
            item.thumbnailAspect = entry.aspect;
            item.text = entry.label;
        } else {
            item.text = button.label.empty() ? std::string(button.caption) : button.label;
        }
        art.items.push_back(item);
    }
    return RenderMenuArt(art, picture, failure);
}

std::vector<ArtBox> MenuButtonBoxes(const MenuPage& page)
{
    std::vector<ArtBox> boxes;
    for (const MenuButton& button : page.buttons)
        boxes.push_back(ArtBoxOf(button.box));
    return boxes;
}

std::string ChapterLabel(std::size_t chapter, int64_t frame, double frameRate)
{
    // Rounds down to whole seconds; a rate of zero or less yields 0:00:00. Frame 18125 at 25 fps
    // is 725 s, shown as 0:12:05.
    const int64_t seconds = frameRate > 0 ? static_cast<int64_t>(std::floor(static_cast<double>(frame) / frameRate)) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%zu  %lld:%02lld:%02lld", chapter + 1, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string TrackLabel(std::size_t track, const std::string& name)
{
    return std::to_string(track + 1) + ". " + name;
}

double ShownAspect(const std::string& aspect)
{
    return aspect == "16:9" ? 16.0 / 9.0 : 4.0 / 3.0;
}
