#include "app/Settings.h"

#include "app/AppState.h"
#include "app/ComponentSettings.h"
#include "platform/Profile.h"

#include <string>
#include <strings.h>

namespace {

/// The values discSize may take; the first is its default.
constexpr const char* kDiscSizeValues[] = {"usual", "dvd5", "dvd9", "cd74", "cd80"};

/// The output types by the words the profile keeps them as.
struct TypeWord {
    int type;
    const char* word;
};
constexpr TypeWord kTypeWords[] = {{1, "vcd"}, {3, "svcd"}, {4, "dvd"}};

constexpr const char* kRecentProjectKey = "recentProject";

/// The profile's text value of key, or empty when it is missing. Keys are matched without
/// regard to case, as the profile reader does.
std::string ReadText(const std::string& path, const char* wanted)
{
    for (const auto& [key, value] : ProfileReadSection(path, appTitle))
        if (strcasecmp(key.c_str(), wanted) == 0)
            return value;
    return {};
}

/// The profile's discSize, or "usual" when it is missing or names no disc of ours.
std::string ReadDiscSize(const std::string& path)
{
    const std::string value = ReadText(path, "discSize");
    for (const char* known : kDiscSizeValues)
        if (strcasecmp(value.c_str(), known) == 0)
            return known;
    return kDiscSizeValues[0];
}

/// The values pictureSize may take; the first is its default.
constexpr const char* kPictureSizeValues[] = {"auto", "full", "half"};

/// The profile's pictureSize, or "auto" when it is missing or names no width of ours.
std::string ReadPictureSize(const std::string& path)
{
    const std::string value = ReadText(path, "pictureSize");
    for (const char* known : kPictureSizeValues)
        if (strcasecmp(value.c_str(), known) == 0)
            return known;
    return kPictureSizeValues[0];
}

/// The values discMenu may take; the first is its default.
constexpr const char* kDiscMenuValues[] = {"auto", "on", "off"};

std::string ReadDiscMenu(const std::string& path)
{
    for (const auto& [key, value] : ProfileReadSection(path, appTitle)) {
        if (strcasecmp(key.c_str(), "discMenu") != 0)
            continue;
        for (const char* known : kDiscMenuValues)
            if (strcasecmp(value.c_str(), known) == 0)
                return known;
        break;
    }
    return kDiscMenuValues[0];
}

} // namespace

const char* OutputTypeKey(int outputType)
{
    for (const TypeWord& word : kTypeWords)
        if (word.type == outputType)
            return word.word;
    return kTypeWords[0].word;
}

int OutputTypeOfKey(const char* key)
{
    for (const TypeWord& word : kTypeWords)
        if (strcasecmp(key, word.word) == 0)
            return word.type;
    return 0;
}
std::string discMenu = kDiscMenuValues[0];
std::string discMenuTitle;
std::string discMenuBackground;
std::string discMenuSound;

WindowPosition ReadSettings()
{
    const std::string path = ProfilePath();
    WindowPosition position;
    position.left = ProfileReadInt(path, appTitle, "left", kDefaultLeft);
    position.top = ProfileReadInt(path, appTitle, "top", kDefaultTop);
    batchMode = ProfileReadInt(path, appTitle, "batch", 0) != 0;
    editFilters = ProfileReadInt(path, appTitle, "editFilters", 0) != 0;
    extendedView = ProfileReadInt(path, appTitle, "extendedView", 0) != 0;
    // Pictures are flagged in the shape they are shown with unless the user said otherwise.
    widescreen = ProfileReadInt(path, appTitle, "widescreen", 1) != 0;
    discImage = ProfileReadInt(path, appTitle, "discImage", 0) != 0;
    discSize = ReadDiscSize(path);
    pictureSize = ReadPictureSize(path);
    const int type = OutputTypeOfKey(ReadText(path, "type").c_str());
    lastOutputType = type != 0 ? type : 1;
    lastStandardPal = strcasecmp(ReadText(path, "standard").c_str(), "pal") == 0;
    recentProjects.clear();
    for (int i = 1; i <= kRecentProjectCount; ++i) {
        const std::string project = ReadText(path, (kRecentProjectKey + std::to_string(i)).c_str());
        if (!project.empty())
            recentProjects.push_back(project);
    }
    discMenu = ReadDiscMenu(path);
    ReadComponentSettings();
    return position;
}

bool WriteSettings(const WindowPosition& position)
{
    const std::string path = ProfilePath();
    bool ok = ProfileWriteString(path, appTitle, "left", std::to_string(position.left));
    ok = ProfileWriteString(path, appTitle, "top", std::to_string(position.top)) && ok;
    ok = ProfileWriteString(path, appTitle, "batch", batchMode ? "1" : "0") && ok;
    ok = ProfileWriteString(path, appTitle, "editFilters", editFilters ? "1" : "0") && ok;
    ok = ProfileWriteString(path, appTitle, "extendedView", extendedView ? "1" : "0") && ok;
    ok = ProfileWriteString(path, appTitle, "widescreen", widescreen ? "1" : "0") && ok;
    ok = ProfileWriteString(path, appTitle, "discImage", discImage ? "1" : "0") && ok;
    ok = ProfileWriteString(path, appTitle, "discSize", discSize) && ok;
    ok = ProfileWriteString(path, appTitle, "pictureSize", pictureSize) && ok;
    ok = ProfileWriteString(path, appTitle, "type", OutputTypeKey(lastOutputType)) && ok;
    ok = ProfileWriteString(path, appTitle, "standard", lastStandardPal ? "pal" : "ntsc") && ok;
    // A key of a project no longer listed is emptied; one never written is not added.
    for (int i = 1; i <= kRecentProjectCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        const std::string key = kRecentProjectKey + std::to_string(i);
        if (at < recentProjects.size())
            ok = ProfileWriteString(path, appTitle, key, recentProjects[at]) && ok;
        else if (!ReadText(path, key.c_str()).empty())
            ok = ProfileWriteString(path, appTitle, key, "") && ok;
    }
    ok = ProfileWriteString(path, appTitle, "discMenu", discMenu) && ok;
    return ok;
}
