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
    /// A file whose sound a DVD's menu plays, over and over; empty: the menu is silent.
    std::string sound;
};

/// The longest a menu's sound plays before it starts again, in seconds.
inline constexpr double kMenuSoundMaxSeconds = 60.0;

/// The line that refuses the disc image image because the menu sound sound cannot serve (why).
std::string MenuSoundMessage(const std::string& image, const std::string& sound, const std::string& why);

/// A menu's sound as its pages play it: 16-bit stereo pairs at rate.
struct MenuSoundTrack {
    std::vector<int16_t> pairs;
    int rate = 0;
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
inline constexpr const char* kLanguagesCaption = "Languages";
inline constexpr const char* kSubtitlesOffCaption = "Subtitles off";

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
    kShowLanguages, ///< Shows the language page.
    kSetAudio,      ///< Makes audio track target (from 0) the one played, and shows the title menu.
    kSetSubtitles,  ///< Shows subtitle stream target (from 0; -1: none), and shows the title menu.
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
    /// The title, chapter, audio track or subtitle stream (from 0) or page the action names.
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
    /// The caption of a button of the language page that names a track ("Audio 2: de");
    /// empty for the others.
    std::string label{};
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

/// The languages of a disc's streams (two-letter codes, "" where unknown), stream 0 first:
/// the most any title has of each kind, each named as the first title that has it names it.
struct MenuLanguages {
    std::vector<std::string> audio;
    std::vector<std::string> subtitles;
};

/// True when a disc of these streams gets a language page: more than one audio track, or any
/// subtitles.
bool LanguagePageWanted(const MenuLanguages& languages);

/// The caption of a language button: "Audio 2: de", "Subtitles 1: en"; a track of unknown
/// language only by its number ("Audio 1").
std::string AudioTrackLabel(std::size_t track, const std::string& language);
std::string SubtitleStreamLabel(std::size_t stream, const std::string& language);

/// The pages of a DVD's menus: the title menu, and for a disc of one title with chapters,
/// its chapter menu; for a disc of several tracks or subtitles, its language page.
struct DvdMenuPlan {
    std::vector<MenuPage> titlePages;
    std::vector<MenuPage> chapterPages;
    /// None, or the one page that chooses the audio track and the subtitles.
    std::vector<MenuPage> languagePages;
    std::size_t titles = 0;
    /// The pages play a sound over and over rather than hold their picture in silence.
    bool looping = false;
    /// The pages are drawn for 16:9 and carry a second set of buttons for a 4:3 set's letterbox.
    bool wide = false;
    /// The disc's television standard, for the menus' video line.
    bool pal = true;
};

/// The pages for titles titles, of which the first has chapters chapters (1: no chapter menu;
/// a chapter menu only when titles is 1), and a language page for languages when it wants one.
DvdMenuPlan PlanDvdMenus(const MenuFrame& frame, std::size_t titles, std::size_t chapters,
                         const MenuLanguages& languages = {});

/// page as a 4:3 set shows a 16:9 page of frame in letterbox: every box pressed into the
/// middle three quarters of the height.
MenuPage LetterboxPage(const MenuPage& page, const MenuFrame& frame);

/// The menu of a Video CD: one page whose entry buttons stand for the tracks; the numeric
/// keys 1 ... pick them.
MenuPage PlanVcdMenu(const MenuFrame& frame, std::size_t tracks);

/// The kinds of a DVD's menu pages.
enum class MenuPageKind {
    kTitles,
    kChapters,
    kLanguages,
};

/// The files of a DVD's menu pages, as the tools know them in the work folder.
std::string MenuPageName(MenuPageKind kind, std::size_t page);
/// spumux's control file for page: its buttons, the highlight and select pictures named
/// highlight and select.
std::string SpumuxXml(const MenuPage& page, const std::string& highlight, const std::string& select);

/// The subpicture stream of a wide page's letterbox buttons (the 16:9 ones are stream 0).
inline constexpr int kLetterboxButtonStream = 1;

/// The video line of the menus of plan (with their subpicture streams' display modes when wide):
/// a 16:9 menu is shown letterboxed on a 4:3 set, never panned, so its buttons stay where they
/// are drawn.
std::string DvdMenuVideoXml(const DvdMenuPlan& plan);
/// dvdauthor's <vmgm> for the title menu (and the language page) of plan.
std::string DvdMenuVmgmXml(const DvdMenuPlan& plan);
/// The <menus> of titleset set (from 0): the chapter menu in the first, else a root menu that
/// goes back to the title menu (the remote's Menu key), under videoLine.
std::string DvdMenuTitlesetXml(const DvdMenuPlan& plan, std::size_t set, const std::string& videoLine);
/// The <post> commands of title (from 0): back to the menu, which goes on with "Play all".
std::string DvdMenuTitlePost(std::size_t title);

/// vcdxbuild's <segment-items> and <pbc> for a selection list of tracks tracks, its picture
/// named picture, each track returning to the list at its end.
std::string VcdSegmentItemsXml(const std::string& picture);
std::string VcdSelectionXml(std::size_t tracks);

/// The files of one menu page, made by us: its still MPEG and its two button overlays (PNG),
/// and for a wide page those of its letterbox buttons.
struct MenuPageFiles {
    std::string video;
    std::string highlight;
    std::string select;
    std::string letterboxHighlight{};
    std::string letterboxSelect{};
};

/// A disc image's menu, ready for the authoring: the plan and the files of every page.
struct DiscMenu {
    /// The image has a menu.
    bool made = false;
    /// DVD: the pages and each page's files, in the plan's order.
    DvdMenuPlan plan;
    std::vector<MenuPageFiles> titleFiles;
    std::vector<MenuPageFiles> chapterFiles;
    std::vector<MenuPageFiles> languageFiles;
    /// The frame the pages are drawn in.
    MenuFrame frame{};
    /// Video CD: the still MPEG shown as the selection list.
    std::string vcdPicture;
};
