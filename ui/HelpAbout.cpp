// Help (the introduction page in the desktop's browser) and About.
#include "ui/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "platform/ModuleLoader.h"
#include "platform/ProgramLauncher.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// The two addresses of the About box are settings of the build.
#ifndef QUENBAR_WEB_ADDRESS
#define QUENBAR_WEB_ADDRESS "https://quenbar.example.org"
#endif
#ifndef QUENBAR_SUPPORT_ADDRESS
#define QUENBAR_SUPPORT_ADDRESS "support@quenbar.example.org"
#endif

namespace {

bool IsFile(const std::string& path)
{
    // The error_code overload turns a failed lookup into false instead of an exception, so a
    // missing or unreachable path simply counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

// Looks beside the program first and in the installed data folder second, and returns an empty
// string when neither holds the page. Either out pointer may be null; both are filled before the
// lookup, so OpenHelpPage can name the two places it tried.
std::string TMainWindow::HelpPagePath(const std::string& programFolder, std::string* besideProgram,
                                      std::string* installed)
{
    namespace fs = std::filesystem;
    const fs::path page = fs::path(kHelpFolder) / kHelpPageName;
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

void TMainWindow::OpenHelpPage(const std::string& programFolder)
{
    std::string beside;
    std::string installed;
    std::string page = HelpPagePath(programFolder, &beside, &installed);
    if (page.empty()) {
        // The format's length, both path lengths and one byte for the terminator: a format of 40
        // characters with paths of 20 and 30 gives 91 bytes. This is enough as long as the format
        // inserts each path once.
        std::string text(std::strlen(kHelpMissingFormat) + beside.size() + installed.size() + 1, '\0');
        std::snprintf(text.data(), text.size(), kHelpMissingFormat, beside.c_str(), installed.c_str());
        ShowMessage(text.c_str(), kHelpCaption);
        return;
    }
    // Like the viewer of old, the opener is started and not waited for.
    StartProgram({kDesktopOpener, page});
}

std::string TMainWindow::AboutText()
{
    const char* web = QUENBAR_WEB_ADDRESS;
    const char* support = QUENBAR_SUPPORT_ADDRESS;
    std::string text(std::strlen(kAboutFormat) + std::strlen(appTitle) + std::strlen(appVersion) + std::strlen(web) +
                         std::strlen(support) + 1,
                     '\0');
    int length = std::snprintf(text.data(), text.size(), kAboutFormat, appTitle, appVersion, web, support);
    // The buffer was sized with the placeholders counted in, so it is longer than the text.
    // Cutting it to the length snprintf returned keeps trailing null characters out of the result.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void TMainWindow::AboutCommand()
{
    ShowMessage(AboutText().c_str(), appTitle);
}
