/*
 * Turns the window's menu choices and inputs into a picture of the disc menu's first page.
 * GatherMenuPreview does the slow part once: it reads the thumbnails and settles the labels and
 * the volume name. DrawMenuPreview then works from that result and the settings, so it can run
 * again after a settings change without touching the inputs; only a background picture is read
 * anew. The other functions translate the choice words and pick or describe the menu's sound.
 */
#include "dialog/MenuPreview.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/UserPrompt.h"
#include "media/MediaFileTable.h"
#include "media/StillPicture.h"
#include "platform/FileNameParts.h"

const char* MenuChoiceKey(MenuChoice choice)
{
    switch (choice) {
    case MenuChoice::kOn: return "on";
    case MenuChoice::kOff: return "off";
    case MenuChoice::kAuto: break;
    }
    return "auto";
}

MenuChoice MenuChoiceOfKey(const std::string& key)
{
    if (key == "on")
        return MenuChoice::kOn;
    if (key == "off")
        return MenuChoice::kOff;
    return MenuChoice::kAuto;
}

MenuSettings WindowMenuSettings()
{
    MenuSettings settings;
    settings.choice = MenuChoiceOfKey(discMenu);
    settings.title = discMenuTitle;
    settings.background = discMenuBackground;
    settings.sound = discMenuSound;
    return settings;
}

bool ChooseMenuSound(MenuSettings& settings)
{
    FileDialogRequest request;
    request.title = kMenuSoundDialogTitle;
    request.filter = "Sounds and videos (*.wav;*.mp3;*.ogg;*.oga;*.opus;*.flac;*.m4a;*.aac;*.ac3;*.mp2;*.wma;*.mka;"
                     "*.mkv;*.mp4;*.avi;*.mpg)|*.wav;*.mp3;*.ogg;*.oga;*.opus;*.flac;*.m4a;*.aac;*.ac3;*.mp2;*.wma;*.mka;"
                     "*.mkv;*.mp4;*.avi;*.mpg|All files|*|";
    request.ignoreCase = true;
    std::string path;
    // A cancelled dialog leaves settings.sound as it was.
    if (!CurrentUserPrompt().AskFileName(request, path))
        return false;
    settings.sound = path;
    return true;
}

std::string MenuSoundText(const MenuSettings& settings)
{
    return settings.sound.empty() ? "Sound: none, the menu is silent" : "Sound: " + settings.sound + " (DVD)";
}

MenuPreviewTitles GatherMenuPreview(const ConvertRequest& request)
{
    MenuPreviewTitles preview;
    preview.pal = request.pal;
    // A joined job takes its type and thumbnail from the selected input; a selection of -1 becomes
    // 0.
    const int first = request.batch ? 0 : std::max(0, request.selectedInput);
    preview.outputType = first < static_cast<int>(request.outputTypes.size()) ? request.outputTypes[first] : kOutputDvd;
    preview.wide = preview.outputType == kOutputDvd && request.aspect == AspectChoice::kWide;
    std::string named = request.outputFile;
    const auto add = [&](int input, const std::string& name) {
        MenuEntryArt entry;
        std::string failure;
        // An input that gives no picture (an image list) shows an empty frame.
        ReadStillPicture(MediaFileTable[input].inputPath, kMenuThumbnailShare, entry.thumbnail, failure);
        entry.label = name;
        preview.titles.push_back(std::move(entry));
    };
    if (request.batch) {
        // Inputs without usable sound get no entry, so titles can be shorter than the input table.
        for (int i = 0; i < inputCount; ++i)
            if (InputSoundUsable(i))
                add(i, LastPathPart(WithoutExtension(MediaFileTable[i].inputPath)));
        if (!request.disc.imageName.empty())
            named = request.disc.imageName;
        else if (inputCount > 0)
            named = MediaFileTable[0].outputPath;
    } else if (inputCount > 0) {
        // Joined inputs make one title named after the output file: three inputs give one entry
        // and three chapters.
        add(first, LastPathPart(WithoutExtension(request.outputFile)));
        preview.chapters = static_cast<std::size_t>(inputCount);
    }
    // A volume name given in the request wins; otherwise it comes from the file name settled
    // above, so "/out/trip.iso" passes "trip" to DiscVolumeName.
    preview.volume =
        DiscVolumeName(request.disc.volume.empty() ? LastPathPart(WithoutExtension(named)) : request.disc.volume);
    return preview;
}

bool DrawMenuPreview(const MenuPreviewTitles& titles, const MenuSettings& settings, ArtPicture& picture,
                     std::string& failure)
{
    MenuFrame frame;
    frame.width = StandardFrameWidth(titles.outputType);
    frame.height = StandardFrameHeight(titles.outputType, titles.pal);
    frame.wide = titles.wide;
    // A type without a standard frame size has width 0 and is refused before any page is planned
    // for it.
    if (frame.width == 0) {
        failure = "no output type is chosen";
        return false;
    }
    ArtPicture background;
    // An empty background name skips the read, and the renderer is then handed a null pointer
    // instead of a picture.
    if (!settings.background.empty() && !ReadStillPicture(settings.background, 0, background, failure))
        return false;
    const MenuPage page = titles.outputType == kOutputDvd
        ? PlanDvdMenus(frame, titles.titles.size(), titles.chapters).titlePages.front()
        : PlanVcdMenu(frame, titles.titles.size());
    // The labels are changed on a copy, so drawing the same titles twice does not apply TrackLabel
    // twice.
    std::vector<MenuEntryArt> entries = titles.titles;
    if (titles.outputType != kOutputDvd)
        for (std::size_t t = 0; t < entries.size(); ++t)
            entries[t].label = TrackLabel(t, entries[t].label);
    const std::string heading = settings.title.empty() ? ReadableVolumeName(titles.volume) : settings.title;
    return RenderMenuPage(frame, page, heading, entries, settings.background.empty() ? nullptr : &background, picture,
                          failure);
}
