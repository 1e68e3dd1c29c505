#include "convert/DiscMenu.h"

#include "convert/EncodeJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

/// Shares of the picture the layout keeps clear of: a television may cut the edges.
constexpr double kSafeMargin = 0.08;
/// Heights, as shares of the picture, of the heading, a caption line and the bottom row.
constexpr double kHeadingShare = 0.11;
constexpr double kLabelShare = 0.06;
constexpr double kBottomRowShare = 0.08;
/// The gap between cells, as a share of the width, and a cell's padding around its thumbnail.
constexpr double kGapShare = 0.03;
constexpr double kPadShare = 0.012;

/// Frame pixels of a layout made in square units of height rows: x is scaled to the frame's width.
struct Canvas {
    double width = 0;    ///< The picture's width in square units.
    double height = 0;
    double scaleX = 1;   ///< Frame pixels per square unit across.

    /// A box of square units as frame pixels, its first and last rows even, as spumux
    /// wants them for the subpicture's two fields.
    MenuBox Box(double x, double y, double w, double h) const
    {
        MenuBox box;
        box.x0 = static_cast<int>(std::lround(x * scaleX)) & ~1;
        box.x1 = (static_cast<int>(std::lround((x + w) * scaleX)) & ~1) - 1;
        box.y0 = static_cast<int>(std::lround(y)) & ~1;
        box.y1 = (static_cast<int>(std::lround(y + h)) & ~1) - 2;
        return box;
    }
};

Canvas CanvasOf(const MenuFrame& frame)
{
    Canvas canvas;
    canvas.height = frame.height;
    canvas.width = frame.height * (frame.wide ? 16.0 / 9.0 : 4.0 / 3.0);
    canvas.scaleX = frame.width / canvas.width;
    return canvas;
}

int CentreX(const MenuBox& box) { return (box.x0 + box.x1) / 2; }

/// Sets each button's neighbours from the rows it lies in (each a run of buttons, top to
/// bottom, left to right): left and right within a row, up and down to the nearest button
/// of the row above or below. An edge keeps the button where it is.
void LinkNeighbours(std::vector<MenuButton>& buttons, const std::vector<std::vector<int>>& rows)
{
    const auto nearest = [&](const std::vector<int>& row, int x) {
        int best = row.front();
        for (int index : row)
            if (std::abs(CentreX(buttons[index].box) - x) < std::abs(CentreX(buttons[best].box) - x))
                best = index;
        return best + 1;
    };
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            MenuButton& button = buttons[rows[r][c]];
            const int self = rows[r][c] + 1;
            const int x = CentreX(button.box);
            button.left = c > 0 ? rows[r][c - 1] + 1 : self;
            button.right = c + 1 < rows[r].size() ? rows[r][c + 1] + 1 : self;
            button.up = r > 0 ? nearest(rows[r - 1], x) : self;
            button.down = r + 1 < rows.size() ? nearest(rows[r + 1], x) : self;
        }
}

/// A page of entries first ... first + count - 1 in a grid of columns, with the buttons of
/// ours below it (each a caption, an action and its target).
struct BottomButton {
    const char* caption;
    MenuAction action;
    int target;
};

/// The row of a page's own buttons: Previous at the left, Next at the right, the page's
/// others in the places between (one place, or as many as they are), each page of a menu
/// with the same places so that a button stays where it was when the page turns.
void LayOutBottomRow(const Canvas& canvas, const std::vector<BottomButton>& bottom, MenuPage& page,
                     std::vector<std::vector<int>>& rowIndices)
{
    const double w = canvas.width;
    const double h = canvas.height;
    const double marginX = kSafeMargin * w;
    const double gap = kGapShare * w;
    const double bottomTop = h - kSafeMargin * h - kBottomRowShare * h;
    const auto paging = [](const BottomButton& item) { return item.action == MenuAction::kShowPage; };
    const std::size_t own = static_cast<std::size_t>(std::count_if(bottom.begin(), bottom.end(),
                                                                   [&](const BottomButton& b) { return !paging(b); }));
    const std::size_t slots = std::max<std::size_t>(3, own + 2);
    const double slotW = (w - 2 * marginX - gap * static_cast<double>(slots - 1)) / static_cast<double>(slots);
    std::size_t middle = 1 + (slots - 2 - own) / 2;
    rowIndices.emplace_back();
    for (const BottomButton& item : bottom) {
        const std::size_t slot = !paging(item) ? middle++ : item.caption == kPreviousPageCaption ? 0 : slots - 1;
        MenuButton button;
        button.action = item.action;
        button.target = item.target;
        button.caption = item.caption;
        button.box = canvas.Box(marginX + static_cast<double>(slot) * (slotW + gap), bottomTop, slotW,
                                kBottomRowShare * h);
        rowIndices.back().push_back(static_cast<int>(page.buttons.size()));
        page.buttons.push_back(button);
    }
    // Left to right, as they lie.
    std::sort(rowIndices.back().begin(), rowIndices.back().end(),
              [&](int a, int b) { return page.buttons[a].box.x0 < page.buttons[b].box.x0; });
}

MenuPage LayOutPage(const Canvas& canvas, std::size_t first, std::size_t count, std::size_t columns,
                    MenuAction entryAction, const std::vector<BottomButton>& bottom)
{
    MenuPage page;
    const double w = canvas.width;
    const double h = canvas.height;
    const double marginX = kSafeMargin * w;
    const double marginY = kSafeMargin * h;
    page.heading = canvas.Box(marginX, marginY, w - 2 * marginX, kHeadingShare * h);
    const double gap = kGapShare * w;
    const double pad = kPadShare * w;
    const double gridTop = marginY + kHeadingShare * h + gap / 2;
    const double bottomTop = h - marginY - kBottomRowShare * h;
    const double gridBottom = bottom.empty() ? h - marginY : bottomTop - gap / 2;
    const std::size_t rows = std::max<std::size_t>(1, (count + columns - 1) / columns);
    const double cellW = (w - 2 * marginX - gap * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    const double cellH = (gridBottom - gridTop - gap * static_cast<double>(rows - 1)) / static_cast<double>(rows);
    // The thumbnail has the picture's own shape, as wide as the cell allows under its caption.
    double thumbW = cellW - 2 * pad;
    double thumbH = thumbW * h / w;
    const double labelH = kLabelShare * h;
    if (thumbH > cellH - labelH - 2 * pad) {
        thumbH = cellH - labelH - 2 * pad;
        thumbW = thumbH * w / h;
    }
    const double boxW = thumbW + 2 * pad;
    const double boxH = thumbH + labelH + 2 * pad;
    std::vector<std::vector<int>> rowIndices;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t inRow = std::min(columns, count - r * columns);
        // A short row is centred under the full ones.
        const double rowW = static_cast<double>(inRow) * cellW + static_cast<double>(inRow - 1) * gap;
        const double left = (w - rowW) / 2;
        rowIndices.emplace_back();
        for (std::size_t c = 0; c < inRow; ++c) {
            MenuButton button;
            button.action = entryAction;
            button.entry = static_cast<int>(first + r * columns + c);
            button.target = button.entry;
            const double x = left + static_cast<double>(c) * (cellW + gap) + (cellW - boxW) / 2;
            const double y = gridTop + static_cast<double>(r) * (cellH + gap) + (cellH - boxH) / 2;
            button.box = canvas.Box(x, y, boxW, boxH);
            button.picture = canvas.Box(x + pad, y + pad, thumbW, thumbH);
            rowIndices.back().push_back(static_cast<int>(page.buttons.size()));
            page.buttons.push_back(button);
        }
    }
    if (!bottom.empty())
        LayOutBottomRow(canvas, bottom, page, rowIndices);
    LinkNeighbours(page.buttons, rowIndices);
    return page;
}

/// The pages of entries pages entries take.
std::size_t PageCount(std::size_t entries)
{
    return std::max<std::size_t>(1, (entries + kMenuButtonsPerPage - 1) / kMenuButtonsPerPage);
}

/// The pages of a menu of entries, each page's own buttons from middle(page).
template <typename Middle>
std::vector<MenuPage> LayOutPages(const Canvas& canvas, std::size_t entries, MenuAction entryAction, Middle middle)
{
    std::vector<MenuPage> pages;
    const std::size_t count = PageCount(entries);
    for (std::size_t p = 0; p < count; ++p) {
        std::vector<BottomButton> bottom;
        if (p > 0)
            bottom.push_back({kPreviousPageCaption, MenuAction::kShowPage, static_cast<int>(p - 1)});
        for (const BottomButton& own : middle())
            bottom.push_back(own);
        if (p + 1 < count)
            bottom.push_back({kNextPageCaption, MenuAction::kShowPage, static_cast<int>(p + 1)});
        const std::size_t first = p * kMenuButtonsPerPage;
        pages.push_back(LayOutPage(canvas, first, std::min(kMenuButtonsPerPage, entries - first), kMenuColumns,
                                   entryAction, bottom));
    }
    return pages;
}

/// The language page: a column of the audio tracks (when there is a choice of them) beside one
/// of the subtitle streams and "Subtitles off" (when there are any), and "Titles" below.
MenuPage LayOutLanguagePage(const Canvas& canvas, const MenuLanguages& languages)
{
    MenuPage page;
    const double w = canvas.width;
    const double h = canvas.height;
    const double marginX = kSafeMargin * w;
    const double marginY = kSafeMargin * h;
    page.heading = canvas.Box(marginX, marginY, w - 2 * marginX, kHeadingShare * h);
    const double gap = kGapShare * w;
    std::vector<std::vector<MenuButton>> columns;
    if (languages.audio.size() > 1) {
        columns.emplace_back();
        for (std::size_t t = 0; t < languages.audio.size(); ++t) {
            MenuButton button;
            button.action = MenuAction::kSetAudio;
            button.target = static_cast<int>(t);
            button.label = AudioTrackLabel(t, languages.audio[t]);
            columns.back().push_back(button);
        }
    }
    if (!languages.subtitles.empty()) {
        columns.emplace_back();
        for (std::size_t s = 0; s < languages.subtitles.size(); ++s) {
            MenuButton button;
            button.action = MenuAction::kSetSubtitles;
            button.target = static_cast<int>(s);
            button.label = SubtitleStreamLabel(s, languages.subtitles[s]);
            columns.back().push_back(button);
        }
        MenuButton off;
        off.action = MenuAction::kSetSubtitles;
        off.target = -1;
        off.caption = kSubtitlesOffCaption;
        columns.back().push_back(off);
    }
    std::size_t rows = 1;
    for (const auto& column : columns)
        rows = std::max(rows, column.size());
    const double top = marginY + kHeadingShare * h + gap / 2;
    const double bottom = h - marginY - kBottomRowShare * h - gap / 2;
    const double rowGap = gap / 2;
    // As high as the buttons of the bottom row, lower when many streams must fit.
    const double rowH = std::min(kBottomRowShare * h,
                                 (bottom - top - rowGap * static_cast<double>(rows - 1)) / static_cast<double>(rows));
    const double columnW = (w - 2 * marginX - gap) / 2;
    const double left = (w - static_cast<double>(columns.size()) * columnW
                         - gap * static_cast<double>(columns.size() - 1)) / 2;
    std::vector<std::vector<int>> rowIndices(rows);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < columns[c].size(); ++r) {
            MenuButton button = columns[c][r];
            button.box = canvas.Box(left + static_cast<double>(c) * (columnW + gap),
                                    top + static_cast<double>(r) * (rowH + rowGap), columnW, rowH);
            rowIndices[r].push_back(static_cast<int>(page.buttons.size()));
            page.buttons.push_back(std::move(button));
        }
    LayOutBottomRow(canvas, {{kTitlesCaption, MenuAction::kShowTitles, 0}}, page, rowIndices);
    LinkNeighbours(page.buttons, rowIndices);
    return page;
}

/// The commands a button runs.
std::string ButtonCommands(const MenuButton& button, bool chapterMenu)
{
    switch (button.action) {
    case MenuAction::kPlayTitle:
        return "g1 = 0; jump title " + std::to_string(button.target + 1) + ";";
    case MenuAction::kPlayAll:
        return "g1 = 1; jump title 1;";
    case MenuAction::kPlayChapter:
        return "g1 = 0; jump title 1 chapter " + std::to_string(button.target + 1) + ";";
    case MenuAction::kShowPage:
        // The title menu's pages are the disc's menus 1 ...; the chapter menu's, its titleset's.
        return "jump menu " + std::to_string(button.target + 1) + ";";
    case MenuAction::kShowChapters:
        return "jump titleset 1 menu entry root;";
    case MenuAction::kShowTitles:
        return chapterMenu ? "jump vmgm menu entry title;" : "jump menu 1;";
    case MenuAction::kShowLanguages:
        // The language page follows the title menu's pages among the disc's menus.
        return "jump menu " + std::to_string(button.target + 1) + ";";
    case MenuAction::kSetAudio:
        return "audio = " + std::to_string(button.target) + "; jump menu 1;";
    case MenuAction::kSetSubtitles:
        // The register's 64 shows the stream; without it only a stream's forced pictures show.
        return "subtitle = " + std::to_string(button.target < 0 ? 0 : button.target + 64) + "; jump menu 1;";
    }
    return {};
}

/// One menu page's program chain: its picture held for ever in silence, or played over and
/// over with its sound; its buttons.
void PageXml(std::ostringstream& xml, const MenuPage& page, const std::string& file, const std::string& entry,
             const std::string& pre, bool chapterMenu, bool looping)
{
    xml << "      <pgc" << entry << ">\n";
    if (!pre.empty())
        xml << "        <pre>" << pre << "</pre>\n";
    xml << "        <vob file=\"" << file << "\"" << (looping ? "" : " pause=\"inf\"") << "/>\n";
    for (std::size_t b = 0; b < page.buttons.size(); ++b)
        xml << "        <button name=\"b" << b + 1 << "\">" << ButtonCommands(page.buttons[b], chapterMenu)
            << "</button>\n";
    if (looping)
        xml << "        <post>jump cell 1;</post>\n";
    xml << "      </pgc>\n";
}

} // namespace

std::string MenuSoundMessage(const std::string& image, const std::string& sound, const std::string& why)
{
    return "Cannot make the disc image " + image + ": the menu sound " + sound + " cannot be read (" + why
        + ").";
}

bool MenuWanted(MenuChoice choice, int outputType, std::size_t titles, std::size_t chaptersOfFirst)
{
    if (choice == MenuChoice::kOff || titles == 0)
        return false;
    if (choice == MenuChoice::kOn)
        return true;
    return outputType == kOutputDvd && (titles > 1 || chaptersOfFirst > 1);
}

std::string ReadableVolumeName(const std::string& volume)
{
    std::string readable;
    bool wordStart = true;
    for (char c : volume) {
        if (c == '_') {
            if (!readable.empty() && readable.back() != ' ')
                readable += ' ';
            wordStart = true;
            continue;
        }
        readable += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                  : !wordStart && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                                       : c;
        wordStart = false;
    }
    while (!readable.empty() && readable.back() == ' ')
        readable.pop_back();
    return readable;
}

bool LanguagePageWanted(const MenuLanguages& languages)
{
    return languages.audio.size() > 1 || !languages.subtitles.empty();
}

std::string AudioTrackLabel(std::size_t track, const std::string& language)
{
    return "Audio " + std::to_string(track + 1) + (language.empty() ? "" : ": " + language);
}

std::string SubtitleStreamLabel(std::size_t stream, const std::string& language)
{
    return "Subtitles " + std::to_string(stream + 1) + (language.empty() ? "" : ": " + language);
}

DvdMenuPlan PlanDvdMenus(const MenuFrame& frame, std::size_t titles, std::size_t chapters,
                         const MenuLanguages& languages)
{
    const Canvas canvas = CanvasOf(frame);
    DvdMenuPlan plan;
    plan.titles = titles;
    plan.wide = frame.wide;
    // An NTSC DVD's frames are 480 rows high, a PAL one's 576.
    plan.pal = frame.height != 480;
    const bool chapterMenu = titles == 1 && chapters > 1;
    const bool languagePage = LanguagePageWanted(languages);
    // The language page is the disc's menu after the title menu's pages.
    const int languageMenu = static_cast<int>(PageCount(titles));
    plan.titlePages = LayOutPages(canvas, titles, MenuAction::kPlayTitle, [&] {
        std::vector<BottomButton> own;
        if (titles > 1)
            own.push_back({kPlayAllCaption, MenuAction::kPlayAll, 0});
        if (chapterMenu)
            own.push_back({kChaptersCaption, MenuAction::kShowChapters, 0});
        if (languagePage)
            own.push_back({kLanguagesCaption, MenuAction::kShowLanguages, languageMenu});
        return own;
    });
    if (chapterMenu)
        plan.chapterPages = LayOutPages(canvas, chapters, MenuAction::kPlayChapter, [] {
            return std::vector<BottomButton>{{kTitlesCaption, MenuAction::kShowTitles, 0}};
        });
    if (languagePage)
        plan.languagePages.push_back(LayOutLanguagePage(canvas, languages));
    return plan;
}

MenuPage LetterboxPage(const MenuPage& page, const MenuFrame& frame)
{
    // A 4:3 set shows the 16:9 picture in the middle three quarters of its height.
    const double top = frame.height / 8.0;
    const auto pressed = [&](MenuBox box) {
        box.y0 = static_cast<int>(std::lround(top + box.y0 * 0.75)) & ~1;
        box.y1 = (static_cast<int>(std::lround(top + (box.y1 + 2) * 0.75)) & ~1) - 2;
        return box;
    };
    MenuPage letterbox = page;
    letterbox.heading = pressed(page.heading);
    for (MenuButton& button : letterbox.buttons) {
        button.box = pressed(button.box);
        button.picture = pressed(button.picture);
    }
    return letterbox;
}

MenuPage PlanVcdMenu(const MenuFrame& frame, std::size_t tracks)
{
    // Every track on the one page: a larger disc gets more, smaller thumbnails.
    std::size_t columns = kMenuColumns;
    while (columns * columns < tracks)
        ++columns;
    return LayOutPage(CanvasOf(frame), 0, tracks, columns, MenuAction::kPlayTitle, {});
}

std::string MenuPageName(MenuPageKind kind, std::size_t page)
{
    const char* stem = kind == MenuPageKind::kChapters ? "chapters" : kind == MenuPageKind::kLanguages ? "languages" : "menu";
    char name[32];
    std::snprintf(name, sizeof name, "%s%02zu", stem, page + 1);
    return name;
}

std::string SpumuxXml(const MenuPage& page, const std::string& highlight, const std::string& select)
{
    std::ostringstream xml;
    xml << "<subpictures>\n  <stream>\n    <spu force=\"yes\" start=\"00:00:00.00\" highlight=\"" << highlight
        << "\" select=\"" << select << "\">\n";
    for (std::size_t b = 0; b < page.buttons.size(); ++b) {
        const MenuButton& button = page.buttons[b];
        xml << "      <button name=\"b" << b + 1 << "\" x0=\"" << button.box.x0 << "\" y0=\"" << button.box.y0
            << "\" x1=\"" << button.box.x1 << "\" y1=\"" << button.box.y1 << "\" up=\"b" << button.up
            << "\" down=\"b" << button.down << "\" left=\"b" << button.left << "\" right=\"b" << button.right
            << "\"/>\n";
    }
    xml << "    </spu>\n  </stream>\n</subpictures>\n";
    return xml.str();
}

std::string DvdMenuVideoXml(const DvdMenuPlan& plan)
{
    std::string xml = std::string("<video format=\"") + (plan.pal ? "pal" : "ntsc") + "\" aspect=\""
        + (plan.wide ? "16:9\" widescreen=\"nopanscan\"/>" : "4:3\"/>");
    if (plan.wide)
        xml += "\n      <subpicture><stream id=\"0\" mode=\"widescreen\"/><stream id=\""
            + std::to_string(kLetterboxButtonStream) + "\" mode=\"letterbox\"/></subpicture>";
    return xml;
}

std::string DvdMenuVmgmXml(const DvdMenuPlan& plan)
{
    std::ostringstream xml;
    xml << "  <vmgm>\n    <menus>\n      " << DvdMenuVideoXml(plan) << "\n";
    // Every title ends by leaving the next one's number in g0 and calling this menu: with
    // "Play all" (g1) it goes on there, else (and after the last) the menu is shown. The
    // number is cleared as it is used, so the Title key during a title shows the menu.
    std::string pre;
    for (std::size_t t = 1; t < plan.titles; ++t)
        pre += "if (g1 == 1 &amp;&amp; g0 == " + std::to_string(t + 1) + ") { g0 = 0; jump title " + std::to_string(t + 1)
            + "; } ";
    pre += "g0 = 0; g1 = 0;";
    for (std::size_t p = 0; p < plan.titlePages.size(); ++p)
        PageXml(xml, plan.titlePages[p], MenuPageName(MenuPageKind::kTitles, p) + ".mpg",
                p == 0 ? " entry=\"title\"" : "", p == 0 ? pre : std::string(), false, plan.looping);
    for (std::size_t p = 0; p < plan.languagePages.size(); ++p)
        PageXml(xml, plan.languagePages[p], MenuPageName(MenuPageKind::kLanguages, p) + ".mpg", "", {}, false,
                plan.looping);
    xml << "    </menus>\n    <fpc>g0 = 0; g1 = 0; jump menu 1;</fpc>\n  </vmgm>\n";
    return xml.str();
}

std::string DvdMenuTitlesetXml(const DvdMenuPlan& plan, std::size_t set, const std::string& videoLine)
{
    std::ostringstream xml;
    if (set == 0 && !plan.chapterPages.empty()) {
        xml << "    <menus>\n      " << DvdMenuVideoXml(plan) << "\n";
        for (std::size_t p = 0; p < plan.chapterPages.size(); ++p)
            PageXml(xml, plan.chapterPages[p], MenuPageName(MenuPageKind::kChapters, p) + ".mpg",
                    p == 0 ? " entry=\"root\"" : "", {}, true, plan.looping);
    } else {
        xml << "    <menus>\n      " << videoLine << "\n";
        xml << "      <pgc entry=\"root\">\n        <pre>jump vmgm menu entry title;</pre>\n      </pgc>\n";
    }
    xml << "    </menus>\n";
    return xml.str();
}

std::string DvdMenuTitlePost(std::size_t title)
{
    return "g0 = " + std::to_string(title + 2) + "; call vmgm menu entry title;";
}

std::string VcdSegmentItemsXml(const std::string& picture)
{
    return "  <segment-items>\n    <segment-item src=\"" + picture + "\" id=\"segment-menu\"/>\n  </segment-items>\n";
}

std::string VcdSelectionXml(std::size_t tracks)
{
    std::ostringstream xml;
    xml << "  <pbc>\n    <selection id=\"select-menu\">\n      <bsn>1</bsn>\n";
    // The picture stays until a key is pressed.
    xml << "      <wait>-1</wait>\n      <loop jump-timing=\"immediate\">1</loop>\n"
        << "      <play-item ref=\"segment-menu\"/>\n";
    for (std::size_t t = 0; t < tracks; ++t)
        xml << "      <select ref=\"play-" << t << "\"/>\n";
    xml << "    </selection>\n";
    for (std::size_t t = 0; t < tracks; ++t)
        xml << "    <playlist id=\"play-" << t << "\">\n      <next ref=\"select-menu\"/>\n"
            << "      <return ref=\"select-menu\"/>\n      <wait>0</wait>\n      <play-item ref=\"sequence-" << t
            << "\"/>\n    </playlist>\n";
    xml << "  </pbc>\n";
    return xml.str();
}
