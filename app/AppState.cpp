/*
 * Defines the shared application state with its starting values, of which ReadSettings replaces
 * those the profile keeps, such as discSize and pictureSize.
 */
#include "app/AppState.h"

bool batchMode = false;
bool editFilters = false;
bool converting = false;
bool stopFlag = false;
bool playing = false;
bool stopPlayback = false;
bool rewindPlayback = false;
bool autoRefreshOutput = true;
bool extendedView = false;
bool widescreen = true;
bool discImage = false;
std::string discSize = "usual";
std::string pictureSize = "auto";
int lastOutputType = 1;
bool lastStandardPal = false;
std::vector<std::string> recentProjects;
