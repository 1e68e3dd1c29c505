#include "app/Settings.h"

#include "app/AppState.h"
#include "app/ComponentSettings.h"
#include "platform/Profile.h"

#include <string>
#include <strings.h>

namespace {

/// The values discSize may take; the first is its default.
constexpr const char* kDiscSizeValues[] = {"usual", "dvd5", "dvd9", "cd74", "cd80"};

/// The profile's discSize, or "usual" when it is missing or names no disc of ours. Keys are
/// matched without regard to case, as the profile reader does.
std::string ReadDiscSize(const std::string& path)
{
    for (const auto& [key, value] : ProfileReadSection(path, appTitle)) {
        if (strcasecmp(key.c_str(), "discSize") != 0)
            continue;
        for (const char* known : kDiscSizeValues)
            if (strcasecmp(value.c_str(), known) == 0)
                return known;
        break;
    }
    return kDiscSizeValues[0];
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

std::string discMenu = kDiscMenuValues[0];
std::string discMenuTitle;
std::string discMenuBackground;

WindowPosition ReadSettings()
{
    const std::string path = ProfilePath();
    WindowPosition position;
    position.left = ProfileReadInt(path, appTitle, "left", kDefaultLeft);
    position.top = ProfileReadInt(path, appTitle, "top", kDefaultTop);
    batchMode = ProfileReadInt(path, appTitle, "batch", 0) != 0;
    editFilters = ProfileReadInt(path, appTitle, "editFilters", 0) != 0;
    extendedView = ProfileReadInt(path, appTitle, "extendedView", 0) != 0;
    widescreen = ProfileReadInt(path, appTitle, "widescreen", 0) != 0;
    discImage = ProfileReadInt(path, appTitle, "discImage", 0) != 0;
    discSize = ReadDiscSize(path);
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
    ok = ProfileWriteString(path, appTitle, "discMenu", discMenu) && ok;
    return ok;
}
