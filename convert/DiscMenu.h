// The menu of a disc image: a DVD's title menu (a button per title, pages of at
// most six, "Play all") and a joined disc's chapter menu, whose buttons a
// remote's arrows move through and Enter plays; a Video CD's selection list,
// whose numeric keys play the tracks. This file plans the pages and writes what
// the authoring tools read (dvdauthor's menus, spumux's buttons, vcdxbuild's
// playback control). The tools see only the names of files made in the work
// folder: the titles' and the user's own names go into the pictures alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Whether a disc image gets a menu.
enum class MenuChoice {
    /// A DVD of more than one title, or of one title with more than one chapter.
    kAuto,
    kOn,
    kOff,
};

/// What the user chose for the menu.
struct MenuSettings {
    MenuChoice choice = MenuChoice::kAuto;
    /// The disc's title on the menu; empty: its volume name in readable case.
    std::string title;
    /// A picture to fill the menu with; empty: a gradient of ours.
    std::string background;
};

/// Buttons for titles (or chapters) on one page.
inline constexpr std::size_t kMenuButtonsPerPage = 6;
/// Columns of the grid of those buttons.
inline constexpr std::size_t kMenuColumns = 3;

/// The captions of the menu's own buttons.
inline constexpr const char* kPlayAllCaption = "Play all";
inline constexpr const char* kNextPageCaption = "Next";
inline constexpr const char* kPreviousPageCaption = "Previous";
inline constexpr const char* kChaptersCaption = "Chapters";
inline constexpr const char* kTitlesCaption = "Titles";

/// True when an image of outputType with these titles gets a menu: asked for (DVD, VCD or
/// SVCD), or by default a DVD of more than one title or of a title of several chapters.
bool MenuWanted(MenuChoice choice, int outputType, std::size_t titles, std::size_t chaptersOfFirst);

/// A volume name as a menu shows it: words split at '_', each capitalised ("MY_TRIP" → "My Trip").
std::string ReadableVolumeName(const std::string& volume);

/// What a button does when it is activated.
enum class MenuAction {
    kPlayTitle,     ///< Plays title target, then comes back.
    kPlayAll,       ///< Plays every title from the first, then comes back.
    kPlayChapter,   ///< Plays the one title from chapter target.
    kShowPage,      ///< Shows page target of the same menu.
    kShowChapters,  ///< Shows the chapter menu's first page.
    kShowTitles,    ///< Shows the title menu's first page.
};

/// A rectangle on the menu's picture, in frame pixels; the ends are inclusive.
struct MenuBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

struct MenuButton {
    MenuAction action = MenuAction::kPlayTitle;
    /// The title, chapter (from 0) or page the action names.
    int target = 0;
    /// Where the button is highlighted.
    MenuBox box;
    /// The buttons the arrows move to, numbered from 1 on the page (the button itself when none).
    int up = 0;
    int down = 0;
    int left = 0;
    int right = 0;
    /// The title or chapter a thumbnail button shows; -1 for a button of ours with a caption.
    int entry = -1;
    /// The caption of a button of ours (one of the captions above).
    const char* caption = "";
    /// Where the thumbnail is drawn inside box (entry buttons).
    MenuBox picture;
};

/// One page of a menu.
struct MenuPage {
    std::vector<MenuButton> buttons;
    /// Where the disc's title is written.
    MenuBox heading;
};

/// The frame a menu is drawn for: the disc's standard size, shown at its display aspect.
struct MenuFrame {
    int width = 720;
    int height = 576;
    bool wide = false;
};

/// The pages of a DVD's menus: the title menu, and for a disc of one title with chapters,
/// its chapter menu.
struct DvdMenuPlan {
    std::vector<MenuPage> titlePages;
    std::vector<MenuPage> chapterPages;
    std::size_t titles = 0;
};

/// The pages for titles titles, of which the first has chapters chapters (1: no chapter menu;
/// a chapter menu only when titles is 1).
DvdMenuPlan PlanDvdMenus(const MenuFrame& frame, std::size_t titles, std::size_t chapters);

/// The menu of a Video CD: one page whose entry buttons stand for the tracks; the numeric
/// keys 1 ... pick them.
MenuPage PlanVcdMenu(const MenuFrame& frame, std::size_t tracks);

/// The files of a DVD's menu pages, as the tools know them in the work folder.
std::string MenuPageName(bool chapters, std::size_t page);
/// spumux's control file for page: its buttons, the highlight and select pictures named
/// highlight and select.
std::string SpumuxXml(const MenuPage& page, const std::string& highlight, const std::string& select);

/// dvdauthor's <vmgm> for the title menu of plan; frame names the video line's format.
std::string DvdMenuVmgmXml(const DvdMenuPlan& plan, const std::string& videoLine);
/// The <menus> of titleset set (from 0): the chapter menu in the first, else a root menu that
/// goes back to the title menu (the remote's Menu key).
std::string DvdMenuTitlesetXml(const DvdMenuPlan& plan, std::size_t set, const std::string& videoLine);
/// The <post> commands of title (from 0): back to the menu, which goes on with "Play all".
std::string DvdMenuTitlePost(std::size_t title);

/// vcdxbuild's <segment-items> and <pbc> for a selection list of tracks tracks, its picture
/// named picture, each track returning to the list at its end.
std::string VcdSegmentItemsXml(const std::string& picture);
std::string VcdSelectionXml(std::size_t tracks);

/// The files of one menu page, made by us: its still MPEG and its two button overlays (PNG).
struct MenuPageFiles {
    std::string video;
    std::string highlight;
    std::string select;
};

/// A disc image's menu, ready for the authoring: the plan and the files of every page.
struct DiscMenu {
    /// The image has a menu.
    bool made = false;
    /// DVD: the pages and each page's files, in the plan's order.
    DvdMenuPlan plan;
    std::vector<MenuPageFiles> titleFiles;
    std::vector<MenuPageFiles> chapterFiles;
    /// Video CD: the still MPEG shown as the selection list.
    std::string vcdPicture;
};
