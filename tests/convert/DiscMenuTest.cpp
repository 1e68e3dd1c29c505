// Disc menus walked as a set-top player walks them: libdvdnav plays the image,
// finds the buttons in the menu's navigation packets, moves with the arrows,
// presses Enter and the remote's Title and Menu keys, and tells which title and
// chapter play, and which audio track and subtitles it chose. The menu's picture
// is compared with its own render, its sound read back by ffprobe, and a Video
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
                // A menu with sound plays on rather than stop at a still: it waits once its
                // buttons are there.
                if (!dvdnav_is_domain_vts(nav_) && Buttons() > 0)
                    return true;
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

    /// Plays on in the menu shown; true when it starts again from its beginning (its time goes
    /// back) without stopping at a still or leaving the menu.
    bool MenuRestarts()
    {
        int64_t last = -1;
        for (int block = 0; block < kMaxBlocks; ++block) {
            int32_t event = 0;
            int32_t length = 0;
            if (dvdnav_get_next_block(nav_, buffer_, &event, &length) != DVDNAV_STATUS_OK)
                return false;
            if (event == DVDNAV_STILL_FRAME || event == DVDNAV_STOP)
                return false;
            if (event == DVDNAV_WAIT)
                dvdnav_wait_skip(nav_);
            if (event != DVDNAV_NAV_PACKET)
                continue;
            if (dvdnav_is_domain_vts(nav_))
                return false;
            const int64_t time = Pci()->pci_gi.vobu_s_ptm;
            if (time < last)
                return true;
            last = time;
        }
        return false;
    }

    /// The audio track and the subtitle stream the player plays (the stream | 0x80 when
    /// the subtitles are chosen but not shown).
    int ActiveAudio() { return dvdnav_get_active_audio_stream(nav_); }
    int ActiveSubtitles() { return static_cast<uint8_t>(dvdnav_get_active_spu_stream(nav_)); }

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

/// Every box of page lies inside frame, its rows even at both ends, and no two overlap.
void ExpectBoxesApart(const MenuPage& page, const MenuFrame& frame)
{
    for (std::size_t i = 0; i < page.buttons.size(); ++i) {
        const MenuBox& a = page.buttons[i].box;
        EXPECT_TRUE(a.x0 >= 0 && a.x1 < frame.width && a.y0 >= 0 && a.y1 < frame.height) << i;
        EXPECT_EQ(a.y0 % 2, 0);
        EXPECT_EQ(a.y1 % 2, 0);
        for (std::size_t j = i + 1; j < page.buttons.size(); ++j) {
            const MenuBox& b = page.buttons[j].box;
            EXPECT_TRUE(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) << i << " " << j;
        }
    }
}

std::vector<MenuAction> Actions(const MenuPage& page)
{
    std::vector<MenuAction> list;
    for (const MenuButton& button : page.buttons)
        list.push_back(button.action);
    return list;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/// A tone of seconds at frequency, as a WAV file.
bool MakeTone(const std::string& path, double seconds, int frequency)
{
    return RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=" + std::to_string(frequency) + ":sample_rate=44100:duration="
                              + std::to_string(seconds),
                          "-ac", "2", path})
        == 0;
}

/// What ffprobe says of field of the first stream of kind ("a", "v") of path.
std::string ProbeStream(const std::string& path, const std::string& kind, const std::string& field)
{
    std::string out;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries", "stream=" + field, "-of",
                   "default=nw=1:nk=1", path},
                  &out);
    return out.substr(0, out.find('\n'));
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

TEST(DiscMenuPlan, ALanguagePageOffersEachTrackAndTheTitleMenuLeadsThere)
{
    struct Row {
        MenuLanguages languages;
        bool wanted;
    };
    const Row rows[] = {
        {{{}, {}}, false}, {{{"de"}, {}}, false}, {{{"de", "en"}, {}}, true}, {{{""}, {""}}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LanguagePageWanted(row.languages), row.wanted)
            << row.languages.audio.size() << " " << row.languages.subtitles.size();
    EXPECT_EQ(AudioTrackLabel(1, "de"), "Audio 2: de");
    EXPECT_EQ(AudioTrackLabel(0, ""), "Audio 1");
    EXPECT_EQ(SubtitleStreamLabel(0, "en"), "Subtitles 1: en");

    using A = MenuAction;
    const MenuFrame frame{720, 576, false};
    const DvdMenuPlan plan = PlanDvdMenus(frame, 3, 1, {{"de", "en"}, {"en"}});
    ASSERT_EQ(plan.titlePages.size(), 1u);
    EXPECT_EQ(Actions(plan.titlePages[0]),
              std::vector<A>({A::kPlayTitle, A::kPlayTitle, A::kPlayTitle, A::kPlayAll, A::kShowLanguages}));
    // "Play all" and "Languages" side by side under the thumbnails; the page follows the title page.
    const MenuPage& titles = plan.titlePages[0];
    EXPECT_EQ(titles.buttons[3].right, 5);
    EXPECT_EQ(titles.buttons[4].left, 4);
    EXPECT_EQ(titles.buttons[4].target, 1);
    ExpectBoxesApart(titles, frame);
    ASSERT_EQ(plan.languagePages.size(), 1u);
    const MenuPage& page = plan.languagePages[0];
    EXPECT_EQ(Actions(page), std::vector<A>({A::kSetAudio, A::kSetAudio, A::kSetSubtitles, A::kSetSubtitles,
                                             A::kShowTitles}));
    std::vector<std::string> captions;
    for (const MenuButton& button : page.buttons)
        captions.push_back(button.label.empty() ? button.caption : button.label);
    EXPECT_EQ(captions, std::vector<std::string>({"Audio 1: de", "Audio 2: en", "Subtitles 1: en", "Subtitles off",
                                                  "Titles"}));
    EXPECT_EQ(page.buttons[1].target, 1);
    EXPECT_EQ(page.buttons[3].target, -1);
    // The tracks in a column beside the subtitles, "Titles" below both.
    EXPECT_EQ(page.buttons[0].right, 3);
    EXPECT_EQ(page.buttons[0].down, 2);
    EXPECT_EQ(page.buttons[3].left, 2);
    EXPECT_EQ(page.buttons[3].down, 5);
    ExpectBoxesApart(page, frame);

    // Seven titles: Previous, Play all, Languages and Next in four places, the same on each page.
    const DvdMenuPlan seven = PlanDvdMenus(frame, 7, 1, {{}, {"fr"}});
    ASSERT_EQ(seven.titlePages.size(), 2u);
    EXPECT_EQ(Actions(seven.titlePages[0]).back(), A::kShowPage);
    EXPECT_EQ(seven.titlePages[0].buttons[7].target, 2);
    EXPECT_EQ(seven.titlePages[0].buttons[6].box.x0, seven.titlePages[1].buttons[2].box.x0);
    for (const MenuPage& each : seven.titlePages)
        ExpectBoxesApart(each, frame);
    EXPECT_EQ(Actions(seven.languagePages[0]), std::vector<A>({A::kSetSubtitles, A::kSetSubtitles, A::kShowTitles}));

    // A page without languages keeps its places.
    EXPECT_EQ(PlanDvdMenus(frame, 3, 1).titlePages[0].buttons[3].box.x0,
              PlanDvdMenus(frame, 3, 1, {{"de"}, {}}).titlePages[0].buttons[3].box.x0);
}

TEST(DiscMenuPlan, AWidePageLetterboxedKeepsItsButtonsInThePictureShown)
{
    for (const int height : {576, 480}) {
        SCOPED_TRACE(height);
        const MenuFrame frame{720, height, true};
        const DvdMenuPlan plan = PlanDvdMenus(frame, 5, 1);
        EXPECT_TRUE(plan.wide);
        EXPECT_EQ(plan.pal, height == 576);
        const MenuPage& page = plan.titlePages[0];
        const MenuPage letterbox = LetterboxPage(page, frame);
        ASSERT_EQ(letterbox.buttons.size(), page.buttons.size());
        for (std::size_t b = 0; b < page.buttons.size(); ++b) {
            const MenuBox& wide = page.buttons[b].box;
            const MenuBox& shown = letterbox.buttons[b].box;
            // Across as they are; down pressed into the middle three quarters.
            EXPECT_EQ(shown.x0, wide.x0);
            EXPECT_EQ(shown.x1, wide.x1);
            EXPECT_NEAR(shown.y0, height / 8 + wide.y0 * 0.75, 2) << b;
            EXPECT_NEAR(shown.y1, height / 8 + wide.y1 * 0.75, 3) << b;
            EXPECT_GE(shown.y0, height / 8);
            EXPECT_LT(shown.y1, height - height / 8);
        }
        ExpectBoxesApart(letterbox, frame);
        EXPECT_NE(DvdMenuVideoXml(plan).find("aspect=\"16:9\" widescreen=\"nopanscan\""), std::string::npos);
    }
}

TEST(DiscMenuEndToEnd, LanguagePageChoosesTheTrackAndTheSubtitlesTheTitlePlaysWith)
{
    TempFolder folder;
    const std::string film = folder.File("film.mkv");
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=s=160x120:r=25:d=1.2", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.2",
                             "-f", "lavfi", "-i", "sine=frequency=1000:duration=1.2", "-map", "0", "-map", "1", "-map",
                             "2", "-c:v", "mjpeg", "-c:a", "pcm_s16le", "-metadata:s:a:0", "language=ger",
                             "-metadata:s:a:1", "language=eng", film}),
              0);
    WriteText(folder.File("en.srt"), "1\n00:00:00,100 --> 00:00:01,000\nHello\n");
    WriteText(folder.File("de.srt"), "1\n00:00:00,100 --> 00:00:01,000\nHallo\n");
    std::string log;
    ASSERT_EQ(Convert({"--type", "dvd", "--disc", "--menu", "--audio", "all", "--output", folder.File("lang.mpg"), film,
                       "--subtitles", folder.File("en.srt") + ":en", "--subtitles", folder.File("de.srt") + ":de"},
                      log),
              0)
        << log;

    DvdPlayer player(folder.File("lang.iso"));
    ASSERT_TRUE(player.Opened());
    Played played;
    // The title menu: the title and "Languages" under it.
    ASSERT_TRUE(player.Run(played));
    ASSERT_TRUE(player.InTitleMenu());
    ASSERT_EQ(player.Buttons(), 2);
    const auto toLanguages = [&] {
        player.Select(1);
        player.Down();
        ASSERT_EQ(player.Highlighted(), 2);
        player.Enter();
        ASSERT_TRUE(player.Run(played));
        ASSERT_TRUE(player.InTitleMenu());
        // Audio 1, Audio 2; Subtitles 1 (en), 2 (de), off; Titles.
        ASSERT_EQ(player.Buttons(), 6);
    };
    // What a title plays with after each choice: the page's button, then the title's first
    // picture; each choice brings the title menu back.
    struct Choice {
        int button;
        int audio;
        int subtitles;
    };
    const Choice choices[] = {
        {2, 1, 0x80},  // Audio 2: the second track, subtitles still off.
        {4, 1, 1},     // Subtitles 2 (de) shown; the track stays.
        {3, 1, 0},     // Subtitles 1 (en) shown.
        {5, 1, 0x80},  // Subtitles off.
        {1, 0, 0x80},  // Audio 1.
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.button);
        toLanguages();
        player.Select(choice.button);
        player.Enter();
        ASSERT_TRUE(player.Run(played));
        ASSERT_TRUE(player.InTitleMenu());
        ASSERT_EQ(player.Buttons(), 2);
        player.Select(1);
        player.Enter();
        ASSERT_TRUE(player.Run(played, true));
        ASSERT_EQ(played.titles, std::vector<int>({1}));
        EXPECT_EQ(player.ActiveAudio(), choice.audio);
        EXPECT_EQ(player.ActiveSubtitles(), choice.subtitles);
        player.TitleKey();
        ASSERT_TRUE(player.Run(played));
    }
    // The arrows reach every button of the page; "Titles" goes back without a choice.
    toLanguages();
    player.Select(1);
    const std::vector<std::pair<void (DvdPlayer::*)(), int>> moves = {
        {&DvdPlayer::Right, 3}, {&DvdPlayer::Down, 4}, {&DvdPlayer::Down, 5}, {&DvdPlayer::Left, 5},
        {&DvdPlayer::Down, 6},  {&DvdPlayer::Up, 5},   {&DvdPlayer::Up, 4},   {&DvdPlayer::Left, 2},
    };
    for (std::size_t i = 0; i < moves.size(); ++i) {
        (player.*moves[i].first)();
        EXPECT_EQ(player.Highlighted(), moves[i].second) << "move " << i + 1;
    }
    player.Select(6);
    player.Enter();
    ASSERT_TRUE(player.Run(played));
    EXPECT_TRUE(played.titles.empty());
    EXPECT_EQ(player.Buttons(), 2);
}

TEST(DiscMenuEndToEnd, MenuSoundPlaysOverAndOverInTheTitlesCodingAndABadOneStopsTheImage)
{
    TempFolder folder;
    const std::vector<std::string> clips = Clips(folder, {20, 20});
    const std::string tone = folder.File("tone.wav");
    ASSERT_TRUE(MakeTone(tone, 2.0, 660));
    std::vector<std::string> arguments = {"--type", "dvd", "--batch", "--disc-folder", "--menu-audio", tone,
                                          "--output", folder.File("sound.mpg")};
    arguments.insert(arguments.end(), clips.begin(), clips.end());
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;
    EXPECT_TRUE(WarningLines(log).empty()) << log;

    // The menu's sound: AC-3 at 48 kHz as the titles', as long as the tone, and not silence (the
    // tone is at -21 dB, silence below -90).
    const std::string vob = folder.File("sound_dvd/VIDEO_TS/VIDEO_TS.VOB");
    EXPECT_EQ(ProbeStream(vob, "a", "codec_name"), "ac3");
    EXPECT_EQ(ProbeStream(vob, "a", "sample_rate"), "48000");
    EXPECT_EQ(ProbeStream(folder.File("a.mpg"), "a", "codec_name"), "ac3");
    EXPECT_NEAR(std::atof(ProbeStream(vob, "a", "duration").c_str()), 2.0, 0.1);
    EXPECT_NEAR(std::atof(ProbeStream(vob, "v", "duration").c_str()), 2.0, 0.1);
    std::string volume;
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-i", vob, "-map", "0:a:0", "-af", "volumedetect", "-f", "null", "-"},
                            &volume),
              0)
        << volume;
    const std::size_t mean = volume.find("mean_volume: ");
    ASSERT_NE(mean, std::string::npos) << volume;
    EXPECT_GT(std::atof(volume.c_str() + mean + 13), -40.0) << volume;

    // The menu plays on and starts again, its buttons there all along; Enter still plays.
    DvdPlayer player(folder.File("sound.iso"));
    ASSERT_TRUE(player.Opened());
    Played played;
    ASSERT_TRUE(player.Run(played));
    ASSERT_TRUE(player.InTitleMenu());
    EXPECT_TRUE(player.MenuRestarts());
    EXPECT_TRUE(player.MenuRestarts());
    ASSERT_TRUE(player.InTitleMenu());
    ASSERT_EQ(player.Buttons(), 3);
    player.Select(2);
    player.Enter();
    ASSERT_TRUE(player.Run(played));
    EXPECT_EQ(played.titles, std::vector<int>({2}));
    EXPECT_TRUE(player.InTitleMenu());

    // A sound that cannot serve is told in one line before anything is coded.
    WriteText(folder.File("notes.txt"), "not a sound\n");
    const std::string silent = folder.File("silent.mp4");
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=s=64x48:d=0.5", "-c:v", "mpeg4", silent}),
              0);
    struct Bad {
        std::string file;
        std::string why;
    };
    const Bad bad[] = {
        {folder.File("missing.wav"), "opening the file: No such file or directory"},
        {folder.File("notes.txt"), "opening the file: Invalid data found when processing input"},
        {silent, "it holds no sound that can be decoded"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> refused = {"--type", "dvd", "--batch", "--disc", "--menu-audio", c.file, "--output",
                                            folder.File("bad.mpg")};
        refused.insert(refused.end(), clips.begin(), clips.end());
        std::filesystem::remove(folder.File("a.mpg"));
        ASSERT_EQ(Convert(refused, log), 1) << log;
        EXPECT_NE(log.find("Cannot make the disc image " + folder.File("bad.iso") + ": the menu sound " + c.file
                           + " cannot be read (" + c.why + ")."),
                  std::string::npos)
            << log;
        EXPECT_FALSE(std::filesystem::exists(folder.File("a.mpg")));
        EXPECT_FALSE(std::filesystem::exists(folder.File("bad.iso")));
    }
}

TEST(DiscMenuEndToEnd, WideDiscMenuIsDrawnForSixteenByNineWithLetterboxButtonsToo)
{
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "dvd", "--batch", "--aspect", "16:9", "--disc-folder",
                                          "--output", folder.File("wide.mpg")};
    for (const std::string& clip : Clips(folder, {20, 20}))
        arguments.push_back(clip);
    std::string log;
    // A WARN or ERR line of spumux or dvdauthor would have failed the image.
    ASSERT_EQ(Convert(arguments, log), 0) << log;
    EXPECT_TRUE(WarningLines(log).empty()) << log;

    // The menus are 16:9, shown letterboxed, never panned, on a 4:3 set.
    std::ifstream ifo(folder.File("wide_dvd/VIDEO_TS/VIDEO_TS.IFO"), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(ifo)), {});
    ASSERT_GT(bytes.size(), 0x101u);
    EXPECT_EQ((bytes[0x100] >> 2) & 3, 3) << "aspect";
    EXPECT_EQ(bytes[0x100] & 3, 2) << "permitted display";

    // The buttons where the 16:9 page has them, and pressed into the letterboxed picture for
    // a 4:3 set; each still plays its title.
    const MenuFrame frame{720, 576, true};
    const DvdMenuPlan plan = PlanDvdMenus(frame, 2, 1);
    const MenuPage letterbox = LetterboxPage(plan.titlePages[0], frame);
    DvdPlayer player(folder.File("wide.iso"));
    ASSERT_TRUE(player.Opened());
    Played played;
    ASSERT_TRUE(player.Run(played));
    ASSERT_TRUE(player.InTitleMenu());
    ASSERT_EQ(player.Buttons(), 3);
    const hl_gi_t& groups = player.Pci()->hli.hl_gi;
    ASSERT_EQ(groups.btngr_ns, 2);
    EXPECT_EQ(groups.btngr1_dsp_ty, 1);  // 16:9
    EXPECT_EQ(groups.btngr2_dsp_ty, 2);  // letterbox
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const btni_t& wide = player.Pci()->hli.btnit[b];
        const btni_t& shown = player.Pci()->hli.btnit[18 + b];
        const MenuBox& planned = plan.titlePages[0].buttons[b].box;
        const MenuBox& pressed = letterbox.buttons[b].box;
        EXPECT_EQ(std::vector<int>({static_cast<int>(wide.x_start), static_cast<int>(wide.y_start),
                                    static_cast<int>(wide.x_end), static_cast<int>(wide.y_end)}),
                  std::vector<int>({planned.x0, planned.y0, planned.x1, planned.y1}));
        EXPECT_EQ(std::vector<int>({static_cast<int>(shown.x_start), static_cast<int>(shown.y_start),
                                    static_cast<int>(shown.x_end), static_cast<int>(shown.y_end)}),
                  std::vector<int>({pressed.x0, pressed.y0, pressed.x1, pressed.y1}));
    }
    player.Select(2);
    player.Enter();
    ASSERT_TRUE(player.Run(played));
    EXPECT_EQ(played.titles, std::vector<int>({2}));

    // The picture is the page drawn for 16:9.
    std::vector<MenuEntryArt> entries(2);
    std::string failure;
    for (std::size_t t = 0; t < entries.size(); ++t) {
        const std::string name(1, static_cast<char>('a' + t));
        ASSERT_TRUE(ReadStillPicture(folder.File(name + ".mpg"), 0.10, entries[t].thumbnail, failure)) << failure;
        entries[t].aspect = ShownAspect("16:9");
        entries[t].label = name;
    }
    ArtPicture drawn;
    ASSERT_TRUE(RenderMenuPage(frame, plan.titlePages[0], "Wide", entries, nullptr, drawn, failure)) << failure;
    const ArtPicture coded =
        DecodeMenuPicture(folder.File("wide_dvd/VIDEO_TS/VIDEO_TS.VOB"), folder, frame.width, frame.height);
    EXPECT_GT(Psnr(drawn, coded), 30.0);
    ArtPicture narrow;
    ASSERT_TRUE(RenderMenuPage({720, 576, false}, PlanDvdMenus({720, 576, false}, 2, 1).titlePages[0], "Wide", entries,
                               nullptr, narrow, failure));
    EXPECT_LT(Psnr(narrow, coded), Psnr(drawn, coded) - 3);
}
