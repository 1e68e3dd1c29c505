#include "gui/MainMenuBar.h"

#include "app/AppState.h"
#include "dialog/TMainWindow.h"
#include "gui/MenuDialog.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <string>
#include <vector>

namespace {

/// One entry: its command and its label; a tab in the label introduces the key shown.
struct MenuEntry {
    int command;
    const char* label;
};

const MenuEntry kFileMenu[] = {
    {kIdOpen, "&Open...\tCtrl+O"},
    {kIdAdd, "&Add...\tCtrl+Shift+O"},
    {0, nullptr},
    {kIdOpenProject, "Open &project..."},
    {kIdSaveProject, "&Save project...\tCtrl+S"},
    {0, nullptr},
    {kIdConvert, "&Convert\tReturn"},
    {0, nullptr},
    {kIdExit, "E&xit\tCtrl+Q"},
};
const MenuEntry kEditMenu[] = {
    {kIdRemove, "&Remove"},
    {kIdMoveUp, "Move &up"},
    {kIdMoveDown, "Move &down"},
    {0, nullptr},
    {kIdMarkStart, "Mark &starting frame\tT"},
    {kIdMarkEnd, "Mark &ending frame\tN"},
};
/// Entries of the View menu after Extended view: they act on the panes it shows.
const MenuEntry kViewMenu[] = {
    {kIdRefreshSource, "Refresh &source pane"},
    {kIdRefreshOutput, "Refresh &output pane"},
};
const MenuEntry kHelpMenu[] = {
    {kIdHelp, "&Help\tF1"},
    {kIdAbout, "&About"},
};

template <std::size_t N>
wxMenu* BuildMenu(const MenuEntry (&entries)[N])
{
    auto* menu = new wxMenu;
    for (const MenuEntry& entry : entries) {
        if (entry.label)
            menu->Append(entry.command, entry.label);
        else
            menu->AppendSeparator();
    }
    return menu;
}

/// Every command id the menu bar carries.
template <std::size_t N>
void EnableEntries(wxMenuBar& menuBar, const MenuEntry (&entries)[N], const TMainWindow& logic)
{
    for (const MenuEntry& entry : entries) {
        if (!entry.label)
            continue;
        bool on = logic.IsCommandAvailable(entry.command) && logic.windowEnabled;
        // During a job: Help, About, and Exit, which asks whether to stop it.
        if (converting)
            on = on && (entry.command == kIdHelp || entry.command == kIdAbout || entry.command == kIdExit);
        // A command with nothing to act on (no input to convert, save, mark or remove) is greyed.
        on = on && logic.CanAct(entry.command);
        menuBar.Enable(entry.command, on);
    }
}

/// The label of recent project number (from 1): its number as the mnemonic, then its path.
wxString RecentLabel(int number, const std::string& path)
{
    wxString shown = wxString::FromUTF8(path.c_str());
    shown.Replace("&", "&&");
    return wxString::Format("&%d %s", number, shown);
}

/// The recent projects after Save project in the File menu, as recentProjects lists them.
void UpdateRecentProjects(wxMenuBar& menuBar, const TMainWindow& logic)
{
    wxMenu* file = menuBar.GetMenu(0);
    std::vector<wxString> wanted;
    for (std::size_t i = 0; i < recentProjects.size(); ++i)
        wanted.push_back(RecentLabel(static_cast<int>(i) + 1, recentProjects[i]));
    std::vector<wxString> shown;
    for (int id = kIdRecentProject1; id <= kIdRecentProjectLast; ++id)
        if (wxMenuItem* item = file->FindChildItem(id))
            shown.push_back(item->GetItemLabel());
    if (shown != wanted) {
        for (int id = kIdRecentProject1; id <= kIdRecentProjectLast; ++id)
            if (file->FindChildItem(id))
                file->Destroy(id);
        std::size_t at = 0;
        file->FindChildItem(kIdSaveProject, &at);
        for (std::size_t i = 0; i < wanted.size(); ++i)
            file->Insert(at + 1 + i, kIdRecentProject1 + static_cast<int>(i), wanted[i],
                         wxString::FromUTF8(recentProjects[i].c_str()));
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const int id = kIdRecentProject1 + static_cast<int>(i);
        menuBar.Enable(id, logic.windowEnabled && !converting && logic.CanAct(id));
    }
}

} // namespace

wxMenuBar* CreateMainMenuBar(const TMainWindow& logic)
{
    auto* menuBar = new wxMenuBar;
    menuBar->Append(BuildMenu(kFileMenu), "&File");
    menuBar->Append(BuildMenu(kEditMenu), "&Edit");
    auto* output = new wxMenu;
    output->AppendCheckItem(kIdWidescreen, "&Widescreen");
    output->AppendCheckItem(kIdDiscImage, "Make &disc image");
    auto* discSizes = new wxMenu;
    for (const DiscSizeItem& item : kDiscSizeItems)
        discSizes->AppendRadioItem(item.id, item.label);
    output->AppendSubMenu(discSizes, "Disc &size");
    // Beside the disc: how wide a DVD's pictures are coded.
    auto* pictureSizes = new wxMenu;
    for (const PictureSizeItem& item : kPictureSizeItems)
        pictureSizes->AppendRadioItem(item.id, item.label);
    output->AppendSubMenu(pictureSizes, "&Picture width",
                          "The width of a DVD's pictures: full (720), half (352), or half only when the rates "
                          "fitted to the disc are low");
    output->Append(kIdDiscMenu, "&Menu...");
    // The menu's choices are the window's own: the dialog sets them, and no control shows them.
    output->Bind(wxEVT_MENU, [menuBar, &logic](wxCommandEvent&) { ShowMenuDialog(menuBar->GetFrame(), logic); },
                 kIdDiscMenu);
    menuBar->Append(output, "&Output");
    auto* view = new wxMenu;
    view->AppendCheckItem(kIdExtendedView, "E&xtended view");
    view->AppendSeparator();
    for (const MenuEntry& entry : kViewMenu)
        view->Append(entry.command, entry.label);
    menuBar->Append(view, "&View");
    menuBar->Append(BuildMenu(kHelpMenu), "&Help");
    UpdateMainMenuBar(*menuBar, logic);
    return menuBar;
}

void UpdateMainMenuBar(wxMenuBar& menuBar, const TMainWindow& logic)
{
    EnableEntries(menuBar, kFileMenu, logic);
    UpdateRecentProjects(menuBar, logic);
    EnableEntries(menuBar, kEditMenu, logic);
    EnableEntries(menuBar, kHelpMenu, logic);
    menuBar.Enable(kIdExtendedView, logic.windowEnabled && !converting);
    // The panes exist only in the extended view.
    EnableEntries(menuBar, kViewMenu, logic);
    for (const MenuEntry& entry : kViewMenu)
        menuBar.Enable(entry.command, extendedView && menuBar.IsEnabled(entry.command));
    menuBar.Check(kIdExtendedView, extendedView);
    menuBar.Enable(kIdWidescreen, logic.windowEnabled && !converting);
    menuBar.Check(kIdWidescreen, widescreen);
    menuBar.Enable(kIdDiscImage, !converting);
    menuBar.Check(kIdDiscImage, discImage);
    menuBar.Enable(kIdDiscMenu, !converting);
    for (const DiscSizeItem& item : kDiscSizeItems) {
        menuBar.Enable(item.id, !converting);
        if (discSize == item.key)
            menuBar.Check(item.id, true);
    }
    for (const PictureSizeItem& item : kPictureSizeItems) {
        menuBar.Enable(item.id, !converting);
        if (pictureSize == item.key)
            menuBar.Check(item.id, true);
    }
}
