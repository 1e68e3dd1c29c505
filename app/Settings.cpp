#include "app/Settings.h"

#include "app/AppState.h"
#include "app/ComponentSettings.h"
#include "platform/Profile.h"

#include <string>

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
    return ok;
}
