// Disc menus walked as a set-top player walks them: libdvdnav plays the image,
// finds the buttons in the menu's navigation packets, moves with the arrows,
// presses Enter and the remote's Title and Menu keys, and tells which title and
// chapter play. The menu's picture is compared with its own render, and a Video
// CD's selection list is read back by vcd-info.
#include "convert/DiscMenu.h"
#include "convert/DiscMenuArt.h"
#include "convert/EncodeJob.h"
#include "convert/TestMedia.h"
#include "media/StillPicture.h"

#include <dvdnav/dvdnav.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
/// 90 kHz clock ticks of one PAL frame.
constexpr int64_t kTicksPerFrame = 3600;
/// Blocks a walk may read before it counts as lost; the clips are a second or so.
constexpr int kMaxBlocks = 20000;

/// Clips a.avi, b.avi ... of the given lengths in frames at 25 fps, small and with sound;
/// those whose index is in wide are shown 16:9.
std::vector<std::string> Clips(const TempFolder& folder, const std::vector<int>& frames,
                               const std::vector<std::size_t>& wide = {})
{
    std::vector<std::string> clips;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ClipSpec spec;
        spec.seconds = frames[i] / 25.0;
        const bool isWide = std::find(wide.begin(), wide.end(), i) != wide.end();
        spec.width = isWide ? 128 : 64;
        spec.height = isWide ? 72 : 48;
        clips.push_back(folder.File(std::string(1, static_cast<char>('a' + i)) + ".avi"));
        EXPECT_TRUE(MakeClip(clips.back(), spec));
    }
    return clips;
}

int Convert(std::vector<std::string> arguments, std::string& log)
{
    arguments.insert(arguments.begin(), {kCli, "convert", "--pal"});
    return RunProgramLog(arguments, &log);
}

/// What a walk saw between two stops at a menu.
struct Played {
    /// Each title started, in order.
    std::vector<int> titles;
    /// The chapter each one started at.
    std::vector<int> parts;
    /// The presentation time of each one's first navigation unit.
    std::vector<int64_t> startTimes;
};

/// A player of a DVD image that stops wherever a menu waits for the remote.
class DvdPlayer {
public:
    explicit DvdPlayer(const std::string& image)
    {
        if (dvdnav_open(&nav_, image.c_str()) != DVDNAV_STATUS_OK) {
            nav_ = nullptr;
            return;
        }
        dvdnav_set_readahead_flag(nav_, 0);
        dvdnav_set_PGC_positioning_flag(nav_, 1);
    }
    ~DvdPlayer()
    {
        if (nav_ != nullptr)
            dvdnav_close(nav_);
    }
    DvdPlayer(const DvdPlayer&) = delete;
    DvdPlayer& operator=(const DvdPlayer&) = delete;

    bool Opened() const { return nav_ != nullptr; }

    /// Plays until a menu shows its still picture; false when the disc stops or plays on.
    /// With stopInTitle, stops instead at the first navigation unit of a title.
    bool Run(Played& played, bool stopInTitle = false)
    {
        played = {};
        bool inTitle = false;
        for (int block = 0; block < kMaxBlocks; ++block) {
            int32_t event = 0;
            int32_t length = 0;
            if (dvdnav_get_next_block(nav_, buffer_, &event, &length) != DVDNAV_STATUS_OK)
                return false;
            switch (event) {
            case DVDNAV_STILL_FRAME:
                if (!dvdnav_is_domain_vts(nav_))
                    return true;
                dvdnav_still_skip(nav_);
                break;
            case DVDNAV_WAIT:
                dvdnav_wait_skip(nav_);
                break;
            case DVDNAV_STOP:
                return false;
            case DVDNAV_CELL_CHANGE: {
                int32_t title = 0;
                int32_t part = 0;
                const bool titleDomain = dvdnav_is_domain_vts(nav_)
                    && dvdnav_current_title_info(nav_, &title, &part) == DVDNAV_STATUS_OK && title > 0;
                if (!titleDomain) {
                    inTitle = false;
                } else if (!inTitle || played.titles.back() != title) {
                    played.titles.push_back(title);
                    played.parts.push_back(part);
                    played.startTimes.push_back(-1);
                    inTitle = true;
                }
                break;
            }
            case DVDNAV_NAV_PACKET:
                if (inTitle && played.startTimes.back() < 0) {
                    played.startTimes.back() = dvdnav_get_current_nav_pci(nav_)->pci_gi.vobu_s_ptm;
                    if (stopInTitle)
                        return true;
                }
                break;
            default:
                break;
            }
        }
        return false;
    }

    pci_t* Pci() { return dvdnav_get_current_nav_pci(nav_); }
    int Buttons() { return Pci()->hli.hl_gi.btn_ns; }
    int Highlighted()
    {
        int32_t button = 0;
        dvdnav_get_current_highlight(nav_, &button);
        return button;
    }
    bool InTitleMenu() { return dvdnav_is_domain_vmgm(nav_) != 0; }
    bool InTitlesetMenu() { return dvdnav_is_domain_vtsm(nav_) != 0; }
    /// The remote's arrows, Enter, and its Title and Menu keys.
    void Up() { dvdnav_upper_button_select(nav_, Pci()); }
    void Down() { dvdnav_lower_button_select(nav_, Pci()); }
    void Left() { dvdnav_left_button_select(nav_, Pci()); }
    void Right() { dvdnav_right_button_select(nav_, Pci()); }
    void Enter() { dvdnav_button_activate(nav_, Pci()); }
    void Select(int button) { dvdnav_button_select(nav_, Pci(), button); }
    void TitleKey() { dvdnav_menu_call(nav_, DVD_MENU_Title); }
    void MenuKey() { dvdnav_menu_call(nav_, DVD_MENU_Root); }

private:
    dvdnav_t* nav_ = nullptr;
    uint8_t buffer_[DVD_VIDEO_LB_LEN];
};

/// The last picture of a menu VOB, decoded by ffmpeg into 32-bit blue, green, red, unused.
ArtPicture DecodeMenuPicture(const std::string& vob, const TempFolder& folder, int width, int height)
{
    const std::string raw = folder.File("menu.bgra");
    std::string log;
    EXPECT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", vob, "-map", "0:v:0", "-vf",
                             "select=eq(n\\,24)", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr0", raw},
                            &log),
              0)
        << log;
    std::ifstream in(raw, std::ios::binary);
    ArtPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(std::istreambuf_iterator<char>(in), {});
    return picture;
}

/// Peak signal to noise ratio of b against a over their colour channels, in dB.
double Psnr(const ArtPicture& a, const ArtPicture& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 0;
    double error = 0;
    std::size_t samples = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        error += d * d;
        ++samples;
    }
    error /= static_cast<double>(samples);
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
}

} // namespace

TEST(DiscMenuPlan, ArrowsMoveThroughTheGridAndPagesHoldSixTitles)
{
    const MenuFrame frame{720, 576, false};
    const DvdMenuPlan three = PlanDvdMenus(frame, 3, 1);
    ASSERT_EQ(three.titlePages.size(), 1u);
    ASSERT_EQ(three.titlePages[0].buttons.size(), 4u);
    // Three thumbnails in a row, "Play all" under the middle one.
    struct Moves {
        int button, up, down, left, right;
    };
    const Moves threeMoves[] = {{1, 1, 4, 1, 2}, {2, 2, 4, 1, 3}, {3, 3, 4, 2, 3}, {4, 2, 4, 4, 4}};
    for (const Moves& m : threeMoves) {
        const MenuButton& b = three.titlePages[0].buttons[m.button - 1];
        EXPECT_EQ(std::vector<int>({b.up, b.down, b.left, b.right}), std::vector<int>({m.up, m.down, m.left, m.right}))
            << "button " << m.button;
    }
    EXPECT_EQ(three.titlePages[0].buttons[3].action, MenuAction::kPlayAll);

    // Seven titles: six and Play all and Next, then one with Previous and Play all.
    const DvdMenuPlan seven = PlanDvdMenus(frame, 7, 1);
    ASSERT_EQ(seven.titlePages.size(), 2u);
    const auto actions = [](const MenuPage& page) {
        std::vector<MenuAction> list;
        for (const MenuButton& button : page.buttons)
            list.push_back(button.action);
        return list;
    };
    using A = MenuAction;
    EXPECT_EQ(actions(seven.titlePages[0]), std::vector<A>({A::kPlayTitle, A::kPlayTitle, A::kPlayTitle, A::kPlayTitle,
                                                            A::kPlayTitle, A::kPlayTitle, A::kPlayAll, A::kShowPage}));
    EXPECT_EQ(actions(seven.titlePages[1]), std::vector<A>({A::kPlayTitle, A::kShowPage, A::kPlayAll}));
    EXPECT_EQ(seven.titlePages[1].buttons[0].target, 6);
    // The second row's thumbnails go down to the bottom row and up to the first row.
    const MenuPage& first = seven.titlePages[0];
    EXPECT_EQ(first.buttons[4].up, 2);
    EXPECT_EQ(first.buttons[4].down, 7);
    EXPECT_EQ(first.buttons[6].right, 8);
    // Every box lies inside the frame, its rows even at both ends, and no two overlap.
    for (const DvdMenuPlan* plan : {&three, &seven})
        for (const MenuPage& page : plan->titlePages)
            for (std::size_t i = 0; i < page.buttons.size(); ++i) {
                const MenuBox& a = page.buttons[i].box;
                EXPECT_TRUE(a.x0 >= 0 && a.x1 < frame.width && a.y0 >= 0 && a.y1 < frame.height);
                EXPECT_EQ(a.y0 % 2, 0);
                EXPECT_EQ(a.y1 % 2, 0);
                for (std::size_t j = i + 1; j < page.buttons.size(); ++j) {
                    const MenuBox& b = page.buttons[j].box;
                    EXPECT_TRUE(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) << i << " " << j;
                }
            }

    // One title of several chapters: a chapter menu, reached from the title menu.
    const DvdMenuPlan joined = PlanDvdMenus(frame, 1, 3);
    EXPECT_EQ(actions(joined.titlePages[0]), std::vector<A>({A::kPlayTitle, A::kShowChapters}));
    ASSERT_EQ(joined.chapterPages.size(), 1u);
    EXPECT_EQ(actions(joined.chapterPages[0]), std::vector<A>({A::kPlayChapter, A::kPlayChapter, A::kPlayChapter,
                                                               A::kShowTitles}));
}

TEST(DiscMenuPlan, WhenADiscGetsAMenuAndItsTitleByDefault)
{
    struct Row {
        MenuChoice choice;
        int type;
        std::size_t titles, chapters;
        bool wanted;
    };
    const Row rows[] = {
        {MenuChoice::kAuto, kOutputDvd, 3, 1, true},   {MenuChoice::kAuto, kOutputDvd, 1, 4, true},
        {MenuChoice::kAuto, kOutputDvd, 1, 1, false},  {MenuChoice::kAuto, kOutputVcd, 3, 1, false},
        {MenuChoice::kOn, kOutputVcd, 3, 1, true},     {MenuChoice::kOn, kOutputDvd, 1, 1, true},
        {MenuChoice::kOff, kOutputDvd, 3, 4, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MenuWanted(row.choice, row.type, row.titles, row.chapters), row.wanted)
            << static_cast<int>(row.choice) << " " << row.type << " " << row.titles << " " << row.chapters;
    EXPECT_EQ(ReadableVolumeName("MY_SUMMER_2024"), "My Summer 2024");
    EXPECT_EQ(ReadableVolumeName("__A__B_"), "A B");
    EXPECT_EQ(ReadableVolumeName("QUENBAR"), "Quenbar");
}

TEST(DiscMenuEndToEnd, BatchDvdStartsAtItsMenuWhoseButtonsPlayEachTitleAndAll)
{
    // The second title is wide: three titlesets, which "Play all" and the keys cross.
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "dvd", "--batch", "--aspect", "auto", "--disc-folder",
                                          "--output", folder.File("all.mpg")};
    for (const std::string& clip : Clips(folder, {20, 20, 20}, {1}))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;
    EXPECT_TRUE(WarningLines(log).empty()) << log;

    DvdPlayer player(folder.File("all.iso"));
    ASSERT_TRUE(player.Opened());
    Played played;
    ASSERT_TRUE(player.Run(played));
    EXPECT_TRUE(played.titles.empty());
    ASSERT_TRUE(player.InTitleMenu());
    ASSERT_EQ(player.Buttons(), 4);
    EXPECT_EQ(player.Highlighted(), 1);
    // The arrows move through the row of thumbnails and down to "Play all" and back.
    const std::vector<std::pair<void (DvdPlayer::*)(), int>> moves = {
        {&DvdPlayer::Right, 2}, {&DvdPlayer::Right, 3}, {&DvdPlayer::Right, 3}, {&DvdPlayer::Down, 4},
        {&DvdPlayer::Up, 2},    {&DvdPlayer::Left, 1},  {&DvdPlayer::Right, 2},
    };
    for (std::size_t i = 0; i < moves.size(); ++i) {
        (player.*moves[i].first)();
        EXPECT_EQ(player.Highlighted(), moves[i].second) << "move " << i + 1;
    }
    // Enter plays title 2, and its end brings the menu back.
    player.Enter();
    ASSERT_TRUE(player.Run(played));
    EXPECT_EQ(played.titles, std::vector<int>({2}));
    EXPECT_TRUE(player.InTitleMenu());
    // "Play all" plays every title in order and comes back.
    player.Select(4);
    player.Enter();
    ASSERT_TRUE(player.Run(played));
    EXPECT_EQ(played.titles, std::vector<int>({1, 2, 3}));
    EXPECT_TRUE(player.InTitleMenu());
    // The Title key in the middle of "Play all", and the Menu key in a title, show the menu.
    player.Select(4);
    player.Enter();
    ASSERT_TRUE(player.Run(played, true));
    EXPECT_EQ(played.titles, std::vector<int>({1}));
    player.TitleKey();
    ASSERT_TRUE(player.Run(played));
    EXPECT_TRUE(played.titles.empty());
    EXPECT_TRUE(player.InTitleMenu());
    player.Select(3);
    player.Enter();
    ASSERT_TRUE(player.Run(played, true));
    EXPECT_EQ(played.titles, std::vector<int>({3}));
    player.MenuKey();
    ASSERT_TRUE(player.Run(played));
    EXPECT_TRUE(played.titles.empty());
    EXPECT_TRUE(player.InTitleMenu());

    // The players' own readers find the three titles and nothing wrong.
    std::string scan;
    EXPECT_EQ(RunProgramLog({"lsdvd", folder.File("all.iso")}, &scan), 0) << scan;
    EXPECT_EQ(std::count(scan.begin(), scan.end(), '\n') >= 3, true);
    EXPECT_NE(scan.find("Title: 03"), std::string::npos) << scan;
    EXPECT_EQ(RunProgramLog({"HandBrakeCLI", "--scan", "--min-duration", "0", "-t", "0", "-i", folder.File("all.iso")},
                            &scan),
              0)
        << scan;
    EXPECT_NE(scan.find("scan: DVD has 3 title(s)"), std::string::npos) << scan;
    EXPECT_NE(scan.find("found 3 valid title(s)"), std::string::npos) << scan;

    // The menu's picture as coded is the picture drawn, within what the coding loses.
    const MenuFrame frame{720, 576, false};
    const DvdMenuPlan plan = PlanDvdMenus(frame, 3, 1);
    std::vector<MenuEntryArt> entries(3);
    std::string failure;
    for (std::size_t t = 0; t < entries.size(); ++t) {
        const std::string name(1, static_cast<char>('a' + t));
        ASSERT_TRUE(ReadStillPicture(folder.File(name + ".mpg"), 0.10, entries[t].thumbnail, failure)) << failure;
        entries[t].aspect = ShownAspect(t == 1 ? "16:9" : "4:3");
        entries[t].label = name;
    }
    ArtPicture drawn;
    ASSERT_TRUE(RenderMenuPage(frame, plan.titlePages[0], "All", entries, nullptr, drawn, failure)) << failure;
    const ArtPicture coded =
        DecodeMenuPicture(folder.File("all_dvd/VIDEO_TS/VIDEO_TS.VOB"), folder, frame.width, frame.height);
    EXPECT_GT(Psnr(drawn, coded), 30.0);
    // A page with another heading is told apart.
    ArtPicture other;
    ASSERT_TRUE(RenderMenuPage(frame, plan.titlePages[0], "Another title", entries, nullptr, other, failure));
    EXPECT_LT(Psnr(other, coded), Psnr(drawn, coded) - 3);
}

TEST(DiscMenuEndToEnd, JoinedDvdChapterMenuStartsEachChapterAtItsFrame)
{
    TempFolder folder;
    // Lengths off the GOP grid: chapters start at frames 17 and 40.
    const std::vector<int> frames = {17, 23, 20};
    std::vector<std::string> arguments = {"--type", "dvd", "--disc", "--menu-title", "Ünïcode 日本 Trip",
                                          "--output", folder.File("trip.mpg")};
    for (const std::string& clip : Clips(folder, frames))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;

    DvdPlayer player(folder.File("trip.iso"));
    ASSERT_TRUE(player.Opened());
    Played played;
    ASSERT_TRUE(player.Run(played));
    ASSERT_TRUE(player.InTitleMenu());
    ASSERT_EQ(player.Buttons(), 2);
    std::vector<int64_t> starts;
    for (int chapter = 1; chapter <= 3; ++chapter) {
        SCOPED_TRACE(chapter);
        // The title menu's "Chapters", then the chapter's own button.
        player.Down();
        ASSERT_EQ(player.Highlighted(), 2);
        player.Enter();
        ASSERT_TRUE(player.Run(played));
        ASSERT_TRUE(player.InTitlesetMenu());
        ASSERT_EQ(player.Buttons(), 4);
        for (int step = 1; step < chapter; ++step)
            player.Right();
        ASSERT_EQ(player.Highlighted(), chapter);
        player.Enter();
        // The title plays from that chapter to its end, then the title menu is back.
        ASSERT_TRUE(player.Run(played));
        ASSERT_EQ(played.titles, std::vector<int>({1}));
        EXPECT_EQ(played.parts, std::vector<int>({chapter}));
        starts.push_back(played.startTimes.front());
        EXPECT_TRUE(player.InTitleMenu());
    }
    EXPECT_EQ(starts[1] - starts[0], frames[0] * kTicksPerFrame);
    EXPECT_EQ(starts[2] - starts[0], (frames[0] + frames[1]) * kTicksPerFrame);
}

TEST(DiscMenuEndToEnd, VcdSelectionListPlaysTheTrackOfEachKey)
{
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "vcd", "--batch", "--disc", "--menu", "--output",
                                          folder.File("v.mpg")};
    for (const std::string& clip : Clips(folder, {20, 20, 20}))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;
    std::string info;
    ASSERT_EQ(RunProgramLog({"vcd-info", "--no-banner", "--cue-file=" + folder.File("v.cue"), "--show-psd",
                             "--show-info-all"},
                            &info),
              0)
        << info;
    EXPECT_TRUE(WarningLines(info).empty()) << info;
    EXPECT_NE(info.find("number of segments: 1"), std::string::npos) << info;
    // The list (LID 1) shows the segment and waits; key N goes to the list N + 1, which plays
    // track N and returns to the list at its end.
    const std::size_t list = info.find("VCD/PSD.VCD");
    ASSERT_NE(list, std::string::npos) << info;
    const std::string psd = info.substr(list, info.find("EXT/", list) - list);
    EXPECT_NE(psd.find("selection list descriptor\n  Flags: 0x00 | NOS: 3 | BSN: 1 | LID: 1"), std::string::npos) << psd;
    EXPECT_NE(psd.find("wait: -1 secs"), std::string::npos) << psd;
    EXPECT_NE(psd.find("play-item: SEGMENT[0]"), std::string::npos) << psd;
    const std::regex key(R"(ofs\[(\d)\]: LID\[(\d+)\])");
    std::vector<int> lids;
    for (std::sregex_iterator it(psd.begin(), psd.end(), key), end; it != end; ++it)
        lids.push_back(std::stoi((*it)[2]));
    ASSERT_EQ(lids.size(), 3u) << psd;
    for (int track = 1; track <= 3; ++track) {
        SCOPED_TRACE(track);
        const std::regex playlist("LID#: " + std::to_string(lids[track - 1])
                                  + R"( \(rejected: no\)\n  prev: disabled \| next: LID\[1\] @0x0000 \| return: LID\[1\] @0x0000\n.*\n  play-item\[0\]: SEQUENCE\[)"
                                  + std::to_string(track - 1) + R"(\])");
        EXPECT_TRUE(std::regex_search(psd, playlist)) << psd;
    }
}
