// Help (the introduction page in the desktop's browser) and About.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "platform/ModuleLoader.h"
#include "platform/ProgramLauncher.h"
#include "media/MediaMessages.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// The two addresses of the About box are settings of the build, empty unless a packager
// gives them.
#ifndef QUENBAR_WEB_ADDRESS
#define QUENBAR_WEB_ADDRESS ""
#endif
#ifndef QUENBAR_SUPPORT_ADDRESS
#define QUENBAR_SUPPORT_ADDRESS ""
#endif

namespace {

/// How long Help watches the desktop's opener for a failure (no browser for the page) before
/// taking it that the page is shown.
constexpr int kOpenerWatchMs = 1500;

bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string TMainWindow::HelpPagePath(const std::string& programFolder, std::string* besideProgram,
                                      std::string* installed, const char* pageName)
{
    namespace fs = std::filesystem;
    const fs::path page = fs::path(kHelpFolder) / pageName;
    const std::string beside = (fs::path(programFolder) / page).lexically_normal().string();
    const std::string data = (fs::path(programFolder) / kInstalledDataFolder / page).lexically_normal().string();
    if (besideProgram)
        *besideProgram = beside;
    if (installed)
        *installed = data;
    if (IsFile(beside))
        return beside;
    if (IsFile(data))
        return data;
    return {};
}

void TMainWindow::HelpCommand()
{
    OpenHelpPage(ExecutableDirectory());
}

void TMainWindow::OpenDownloadPage(const char* page)
{
    OpenHelpPage(ExecutableDirectory(), page);
}

void TMainWindow::OpenHelpPage(const std::string& programFolder, const char* pageName)
{
    std::string beside;
    std::string installed;
    std::string page = HelpPagePath(programFolder, &beside, &installed, pageName);
    if (page.empty()) {
        ShowMessage(FormatMessage(kHelpMissingFormat, beside.c_str(), installed.c_str()).c_str(), kHelpCaption);
        return;
    }
    // The opener hands the page to a browser and ends; one that fails at once found none, and
    // the user is told where the page is to open it by hand.
    std::string failure;
    if (!StartProgramWatched({kDesktopOpener, page}, kOpenerWatchMs, failure, [] { PumpMessages(); }))
        ShowMessage(FormatMessage(kHelpNotShownFormat, failure.c_str(), page.c_str()).c_str(), kHelpCaption);
}

std::string TMainWindow::AboutText()
{
    return AboutText(QUENBAR_WEB_ADDRESS, QUENBAR_SUPPORT_ADDRESS);
}

std::string TMainWindow::AboutText(const std::string& web, const std::string& support)
{
    // The title carries the version already. An address the build was not given is left out
    // with its line breaks, rather than shown as an invented one.
    std::string text = std::string(appTitle) + kAboutSeparator + kAboutDescription;
    for (const std::string* address : {&web, &support})
        if (!address->empty())
            text += kAboutSeparator + *address;
    return text;
}

void TMainWindow::AboutCommand()
{
    ShowMessage(AboutText().c_str(), appTitle);
}
