// Disc images read back as a player reads them: lsdvd counts the titles and
// chapters of an ISO and times them, vcd-info lists a .cue/.bin's tracks and
// entries. A missing tool or a cancel leaves the MPEG and nothing else.
#include "convert/DiscImage.h"
#include "convert/EncodeJob.h"
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
/// Frames of each clip at 25 fps.
constexpr int kClipFrames = 30;
constexpr double kFrame = 1.0 / 25.0;

/// Tiny clips a.avi, b.avi ... of the given lengths in frames at 25 fps.
std::vector<std::string> ClipsOf(const TempFolder& folder, const std::vector<int>& frames)
{
    std::vector<std::string> clips;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i)) + ".avi";
        ClipSpec spec;
        spec.seconds = frames[i] * kFrame;
        spec.width = 64;
        spec.height = 48;
        clips.push_back(folder.File(name));
        EXPECT_TRUE(MakeClip(clips.back(), spec)) << name;
    }
    return clips;
}

/// A clip of 0.4 s for the tests that need just some output.
bool MakeTinyClip(const std::string& path)
{
    ClipSpec spec;
    spec.seconds = 0.4;
    spec.width = 64;
    spec.height = 48;
    return MakeClip(path, spec);
}

/// count clips of kClipFrames frames each.
std::vector<std::string> Clips(const TempFolder& folder, int count = 3)
{
    return ClipsOf(folder, std::vector<int>(count, kClipFrames));
}

/// quenbar-cli convert with arguments, PAL unless they say --ntsc; its exit code, with its
/// output in log.
int Convert(std::vector<std::string> arguments, std::string& log, const std::vector<std::string>& environment = {})
{
    const bool ntsc = std::find(arguments.begin(), arguments.end(), "--ntsc") != arguments.end();
    arguments.insert(arguments.begin(), {kCli, "convert"});
    if (!ntsc)
        arguments.insert(arguments.begin() + 2, "--pal");
    return RunProgramLog(arguments, &log, environment);
}

struct DvdTitle {
    double seconds = 0;
    std::vector<double> chapters;
};

/// The titles lsdvd reads from an ISO, with their chapters' lengths.
std::vector<DvdTitle> ReadDvd(const std::string& iso)
{
    std::string out;
    EXPECT_EQ(RunProgramLog({"lsdvd", "-c", iso}, &out), 0) << out;
    std::vector<DvdTitle> titles;
    const std::regex title(R"(^Title: \d+, Length: (\d+):(\d+):([\d.]+))");
    const std::regex chapter(R"(^\s*Chapter: \d+, Length: (\d+):(\d+):([\d.]+))");
    std::istringstream lines(out);
    std::string line;
    std::smatch m;
    auto seconds = [&] { return std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]); };
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, title))
            titles.push_back({seconds(), {}});
        else if (std::regex_search(line, m, chapter) && !titles.empty())
            titles.back().chapters.push_back(seconds());
    }
    return titles;
}

/// Hidden entries (an authoring folder left behind) in folder.
std::vector<std::string> HiddenEntries(const TempFolder& folder)
{
    std::vector<std::string> hidden;
    for (const std::string& name : folder.Entries())
        if (!name.empty() && name[0] == '.')
            hidden.push_back(name);
    return hidden;
}

TEST(DiscImageNames, VolumeNameAndCapacity)
{
    struct Row {
        const char* text;
        const char* volume;
    };
    for (const Row& row : std::vector<Row>{{"Holiday 2024", "HOLIDAY_2024"},
                                           {"été-à_Paris", "_T____PARIS"},
                                           {"", "QUENBAR"},
                                           {"...", "QUENBAR"},
                                           {"a123456789b123456789c123456789d123456789", "A123456789B123456789C123456789D1"}})
        EXPECT_EQ(DiscVolumeName(row.text), row.volume) << row.text;

    EXPECT_EQ(DiscCapacityMessage(kOutputDvd, {kDvdCapacityBytes - 2 * 1024 * 1024}, "x.iso"), "");
    EXPECT_EQ(DiscCapacityMessage(kOutputDvd, {kDvdCapacityBytes / 2, kDvdCapacityBytes / 2}, "x.iso"),
              "The disc image x.iso would take 4,701,671,328 bytes, more than the 4,700,372,992 bytes of a DVD; "
              "the MPEG output is kept, and the split option makes one disc per piece.");
    EXPECT_EQ(DiscCapacityMessage(kOutputVcd, {700ULL * 1024 * 1024}, "x.cue"), "");
    const std::string full = DiscCapacityMessage(kOutputSvcd, {900ULL * 1024 * 1024}, "x.cue");
    EXPECT_NE(full.find("more than the 360,000 sectors of an 80-minute CD"), std::string::npos) << full;
}

TEST(DiscImageEndToEnd, JoinedClipsMakeOneTitleWithAChapterPerInput)
{
    // Lengths off the GOP grid: a chapter starts at its input's first frame only when the
    // encoder puts an I-picture there that opens a navigation unit of its own. 12 frames is
    // just over the shortest unit the multiplexer makes (0.4 s).
    const std::vector<int> frames = {37, 23, 12, 61};
    for (const char* standard : {"--pal", "--ntsc"}) {
        SCOPED_TRACE(standard);
        TempFolder folder;
        std::vector<std::string> arguments = {standard, "--type", "dvd", "--disc", "--volume", "my trip",
                                              "--output", folder.File("trip.mpg")};
        for (const std::string& clip : ClipsOf(folder, frames))
            arguments.push_back(clip);
        std::string log;
        ASSERT_EQ(Convert(arguments, log), 0) << log;
        EXPECT_NE(log.find("Disc image trip.iso ("), std::string::npos) << log;

        const std::vector<DvdTitle> titles = ReadDvd(folder.File("trip.iso"));
        ASSERT_EQ(titles.size(), 1u);
        ASSERT_EQ(titles[0].chapters.size(), frames.size());
        // Each chapter lasts as long as its input, to the output frame (lsdvd rounds to the
        // millisecond).
        const double outputFrame = std::string(standard) == "--pal" ? kFrame : 1001.0 / 30000.0;
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_NEAR(titles[0].chapters[i], frames[i] * kFrame, outputFrame + 0.002) << "chapter " << i + 1;

        std::string files;
        EXPECT_EQ(RunProgramLog({"xorriso", "-indev", folder.File("trip.iso"), "-pvd_info", "-ls", "/VIDEO_TS"},
                                &files),
                  0);
        EXPECT_NE(files.find("VTS_01_1.VOB"), std::string::npos) << files;
        EXPECT_NE(files.find("MY_TRIP"), std::string::npos) << files;
        EXPECT_TRUE(std::filesystem::exists(folder.File("trip.mpg")));
        EXPECT_FALSE(std::filesystem::exists(folder.File("trip_dvd")));
        EXPECT_TRUE(HiddenEntries(folder).empty());
    }
}

TEST(DiscImageEndToEnd, BatchMakesOneImageWithATitlePerInputAndKeepsTheFolder)
{
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "dvd", "--batch", "--disc-folder", "--output",
                                          folder.File("all.mpg")};
    for (const std::string& clip : Clips(folder))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;

    const std::vector<DvdTitle> titles = ReadDvd(folder.File("all.iso"));
    ASSERT_EQ(titles.size(), 3u);
    for (const DvdTitle& title : titles)
        EXPECT_NEAR(title.seconds, kClipFrames * kFrame, kFrame + 1e-6);
    EXPECT_TRUE(std::filesystem::exists(folder.File("all_dvd/VIDEO_TS/VIDEO_TS.IFO")));
    // A player's decoder reads the titles' VOB from end to end: every picture, and the sound.
    const std::string vob = folder.File("all_dvd/VIDEO_TS/VTS_01_1.VOB");
    std::string decoded;
    EXPECT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-v", "error", "-i", vob, "-f", "null", "-"}, &decoded), 0);
    EXPECT_EQ(decoded, "");
    std::string streams;
    RunProgramLog({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=codec_name,nb_read_frames",
                   "-of", "csv=p=0", vob},
                  &streams);
    EXPECT_NE(streams.find("mpeg2video," + std::to_string(3 * kClipFrames)), std::string::npos) << streams;
    EXPECT_NE(streams.find("ac3,"), std::string::npos) << streams;
    EXPECT_FALSE(std::filesystem::exists(folder.File("all.mpg")));
    for (const char* output : {"a.mpg", "b.mpg", "c.mpg"})
        EXPECT_TRUE(std::filesystem::exists(folder.File(output))) << output;
    EXPECT_TRUE(HiddenEntries(folder).empty());
}

TEST(DiscImageEndToEnd, BatchOfWideAndNarrowClipsKeepsEachTitlesShape)
{
    // 16:9, 4:3, 16:9, 16:9: a titleset has one shape, so the disc has three, and a title
    // goes on to a title of the next titleset through the menu. Without a disc menu to show,
    // the disc plays its titles in a row.
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "dvd", "--batch", "--aspect", "auto", "--disc-folder",
                                          "--no-menu", "--output", folder.File("all.mpg")};
    const std::vector<std::pair<int, int>> sizes = {{320, 180}, {160, 120}, {320, 180}, {320, 180}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ClipSpec spec;
        spec.seconds = kClipFrames * kFrame;
        spec.width = sizes[i].first;
        spec.height = sizes[i].second;
        arguments.push_back(folder.File(std::string(1, static_cast<char>('a' + i)) + ".avi"));
        ASSERT_TRUE(MakeClip(arguments.back(), spec));
    }
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;

    std::string listed;
    ASSERT_EQ(RunProgramLog({"lsdvd", "-v", folder.File("all.iso")}, &listed), 0) << listed;
    std::vector<std::string> shapes;
    const std::regex title(R"(VTS: (\d+), TTN: (\d+), .*Aspect ratio: (\d+/\d+))");
    for (std::sregex_iterator it(listed.begin(), listed.end(), title), end; it != end; ++it)
        shapes.push_back((*it)[1].str() + "." + (*it)[2].str() + " " + (*it)[3].str());
    EXPECT_EQ(shapes, (std::vector<std::string>{"01.01 16/9", "02.01 4/3", "03.01 16/9", "03.02 16/9"})) << listed;

    // Read back from the DVD-Video folder: the first title of titleset 1 and 2 leave the next
    // title's number for the menu, which jumps there; within titleset 3 the title jumps itself.
    const std::string back = folder.File("back");
    std::filesystem::create_directory(back);
    const ProgramResult unauthored = RunProgram({"dvdunauthor", folder.File("all_dvd")}, {.folder = back});
    ASSERT_EQ(unauthored.exitCode, 0) << unauthored.err;
    std::ifstream xmlFile(back + "/dvdauthor.xml");
    std::string xml((std::istreambuf_iterator<char>(xmlFile)), std::istreambuf_iterator<char>());
    std::string commands;
    const std::regex command(R"((g0 = \d+;|call vmgm menu entry title|jump title \d+;|exit;))");
    for (std::sregex_iterator it(xml.begin(), xml.end(), command), end; it != end; ++it)
        commands += (*it)[1].str() + " ";
    EXPECT_EQ(commands, "jump title 1; jump title 2; jump title 3; exit; exit; g0 = 2; call vmgm menu entry title "
                        "g0 = 3; call vmgm menu entry title jump title 2; exit; ")
        << xml;
}

TEST(DiscImageEndToEnd, SplitOutputMakesAnImageOfEachPiece)
{
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "dvd", "--split", "1", "--disc", "--output", folder.File("s.mpg")};
    for (const std::string& clip : Clips(folder, 9))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;

    // Every piece plays on its own, and together they play the whole job.
    double seconds = 0;
    int pieces = 0;
    for (; std::filesystem::exists(folder.File("s_" + std::to_string(pieces + 1) + ".mpg")); ++pieces) {
        const std::string iso = folder.File("s_" + std::to_string(pieces + 1) + ".iso");
        const std::vector<DvdTitle> titles = ReadDvd(iso);
        ASSERT_EQ(titles.size(), 1u) << iso;
        seconds += titles[0].seconds;
        std::string pvd;
        RunProgramLog({"xorriso", "-indev", iso, "-pvd_info"}, &pvd);
        EXPECT_NE(pvd.find("S_" + std::to_string(pieces + 1)), std::string::npos) << pvd;
    }
    EXPECT_GE(pieces, 2) << log;
    EXPECT_NEAR(seconds, 9 * kClipFrames * kFrame, pieces * kFrame);
    EXPECT_TRUE(HiddenEntries(folder).empty());
}

TEST(DiscImageEndToEnd, JoinedVcdHasAnEntryWhereEachInputStarts)
{
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "vcd", "--disc", "--output", folder.File("v.mpg")};
    // The second input is 23 frames long, off the GOP grid.
    for (const std::string& clip : ClipsOf(folder, {37, 23, 61}))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;

    std::string info;
    ASSERT_EQ(RunProgramLog({"vcd-info", "--no-banner", "--cue-file=" + folder.File("v.cue"), "--show-tracks",
                             "--show-entries-all", "--show-format"},
                            &info),
              0)
        << info;
    EXPECT_TRUE(WarningLines(info).empty()) << info;
    EXPECT_NE(info.find("VCD 2.0"), std::string::npos) << info;
    // The file system track and the one MPEG track, entered where each input starts.
    EXPECT_NE(info.find("CD-ROM TRACKS (1 - 2)"), std::string::npos) << info;
    EXPECT_NE(info.find(" entries: 3\n"), std::string::npos) << info;
    const std::regex entry(R"(ENTRY\[\d+\]: track#\s+1 \(SEQUENCE\[0\]\), LSN\s+(\d+))");
    std::vector<int> sectors;
    for (std::sregex_iterator it(info.begin(), info.end(), entry), end; it != end; ++it)
        sectors.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(sectors.size(), 3u) << info;
    // A Video CD plays 75 sectors a second: the third input's entry is the second's length
    // after the second's.
    EXPECT_NEAR(sectors[2] - sectors[1], 23 * 75 / 25, 2) << info;
    EXPECT_TRUE(std::filesystem::exists(folder.File("v.bin")));
    EXPECT_TRUE(HiddenEntries(folder).empty());
}

TEST(DiscImageEndToEnd, BatchSvcdHasATrackPerInput)
{
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "svcd", "--batch", "--disc", "--volume", "clips", "--output",
                                          folder.File("all.mpg")};
    for (const std::string& clip : Clips(folder))
        arguments.push_back(clip);
    std::string log;
    ASSERT_EQ(Convert(arguments, log), 0) << log;

    std::string info;
    ASSERT_EQ(RunProgramLog({"vcd-info", "--no-banner", "--cue-file=" + folder.File("all.cue"), "--show-tracks",
                             "--show-entries-all", "--show-format", "--show-pvd-all"},
                            &info),
              0)
        << info;
    EXPECT_TRUE(WarningLines(info).empty()) << info;
    EXPECT_NE(info.find("SVCD"), std::string::npos) << info;
    // The file system track, then one track (and its entry) per input, in order.
    EXPECT_NE(info.find("CD-ROM TRACKS (1 - 4)"), std::string::npos) << info;
    EXPECT_NE(info.find(" entries: 3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("CLIPS"), std::string::npos) << info;
    EXPECT_TRUE(HiddenEntries(folder).empty());
}

TEST(DiscImageEndToEnd, MissingToolIsNamedWithItsPackageAndLeavesTheMpeg)
{
    TempFolder folder;
    // A PATH that holds genisoimage but not dvdauthor.
    const std::string tools = folder.File("bin");
    std::filesystem::create_directory(tools);
    std::filesystem::create_symlink("/usr/bin/genisoimage", tools + "/genisoimage");
    ASSERT_TRUE(MakeTinyClip(folder.File("a.avi")));
    std::string log;
    EXPECT_EQ(Convert({"--type", "dvd", "--disc", "--output", folder.File("a.mpg"), folder.File("a.avi")}, log,
                      {"PATH=" + tools}),
              1)
        << log;
    EXPECT_NE(log.find("Cannot make the disc image " + folder.File("a.iso")
                       + ": dvdauthor was not found; install the Debian package \"dvdauthor\"."),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::exists(folder.File("a.mpg")));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.avi", "a.mpg", "bin"}));
}

TEST(DiscImageEndToEnd, FailingToolIsQuotedByItsErrorLine)
{
    TempFolder folder;
    ASSERT_TRUE(MakeTinyClip(folder.File("a.avi")));
    // An AVI is no program stream: dvdauthor refuses it.
    DiscRequest request;
    request.outputType = kOutputDvd;
    request.titles = {{folder.File("a.avi"), {}}};
    request.imageBase = folder.File("a");
    request.volume = "A";
    const DiscOutcome outcome = MakeDiscImage(request);
    EXPECT_FALSE(outcome.made);
    EXPECT_FALSE(outcome.cancelled);
    const std::string prefix = "Cannot make the disc image " + folder.File("a.iso") + ": dvdauthor failed: ERR:";
    EXPECT_EQ(outcome.message.compare(0, prefix.size(), prefix), 0) << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.avi"}));
}

TEST(DiscImageEndToEnd, ImageThatWouldReplaceAnInputOrTheOutputIsRefusedBeforeAnythingIsWritten)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;  ///< File names are in the test's folder; a.avi is the clip.
        const char* kept;                    ///< The file that must stay as it was.
    };
    const std::vector<Row> rows = {
        {"joined image over an input", {"--type", "dvd", "--disc", "--output", "trip.mpg", "trip.iso"}, "trip.iso"},
        {"joined image over its own output", {"--type", "dvd", "--disc", "--output", "out.iso", "a.avi"}, "a.avi"},
        {"batch image over an input", {"--type", "vcd", "--batch", "--disc", "--output", "set.mpg", "a.avi", "set.bin"},
         "set.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::vector<std::string> clips = Clips(folder, 1);
        std::vector<std::string> arguments;
        for (std::size_t i = 0; i < row.arguments.size(); ++i) {
            const std::string& argument = row.arguments[i];
            const bool file = argument.find('.') != std::string::npos;
            arguments.push_back(file ? folder.File(argument) : argument);
            // Every other file named is an input: a copy of the clip under that name.
            const bool output = i > 0 && row.arguments[i - 1] == "--output";
            if (file && argument != "a.avi" && !output)
                std::filesystem::copy_file(clips.front(), folder.File(argument));
        }
        const auto size = [&] { return std::filesystem::file_size(folder.File(row.kept)); };
        const auto before = size();
        std::string log;
        EXPECT_EQ(Convert(arguments, log), 1) << log;
        EXPECT_NE(log.find("it is not converted, so that the input is not overwritten"), std::string::npos) << log;
        EXPECT_EQ(size(), before);
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            files += entry.is_regular_file() || entry.is_directory();
        EXPECT_EQ(files, row.name == std::string("joined image over its own output") ? 1u : 2u) << "nothing written";
    }
}

TEST(DiscImageEndToEnd, OutputTooBigForTheDiscMakesNoImage)
{
    TempFolder folder;
    // A sparse file of 900 MB stands for a long output: no tool ever reads it.
    {
        std::ofstream create(folder.File("long.mpg"));
    }
    std::filesystem::resize_file(folder.File("long.mpg"), 900ULL * 1024 * 1024);
    DiscRequest request;
    request.outputType = kOutputVcd;
    request.titles = {{folder.File("long.mpg"), {}}};
    request.imageBase = folder.File("long");
    request.volume = "LONG";
    const DiscOutcome outcome = MakeDiscImage(request);
    EXPECT_FALSE(outcome.made);
    EXPECT_EQ(outcome.message, "The disc image " + folder.File("long.cue")
                                   + " would take 407,301 sectors, more than the 360,000 sectors of an 80-minute CD; "
                                     "the MPEG output is kept, and the split option makes one disc per piece.");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"long.mpg"}));
}

TEST(DiscImageEndToEnd, CancelWhileAuthoringLeavesNothingHalfWritten)
{
    TempFolder folder;
    ASSERT_TRUE(MakeTinyClip(folder.File("a.avi")));
    std::string log;
    ASSERT_EQ(Convert({"--type", "dvd", "--output", folder.File("a.mpg"), folder.File("a.avi")}, log), 0) << log;

    DiscRequest request;
    request.outputType = kOutputDvd;
    request.titles = {{folder.File("a.mpg"), {}}};
    request.imageBase = folder.File("a");
    request.volume = "A";
    request.keepFolder = true;
    // dvdauthor has written the DVD-Video folder; the ISO is being written when the user cancels.
    bool cancel = false;
    std::vector<std::string> steps;
    const DiscOutcome outcome = MakeDiscImage(
        request, [&](const std::string& step, int) { steps.push_back(step); cancel = steps.size() >= 2; },
        [&] { return cancel; });
    EXPECT_FALSE(outcome.made);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.message, "The disc image " + folder.File("a.iso") + " was not made: cancelled; the MPEG output is kept.");
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.avi", "a.mpg"}));
}

TEST(DiscImageEndToEnd, CtrlCWhileAuthoringStopsTheToolAndLeavesOnlyTheMpeg)
{
    TempFolder folder;
    ASSERT_TRUE(MakeTinyClip(folder.File("a.avi")));
    // The real dvdauthor, then an image writer that has begun its file and waits.
    const std::string tools = folder.File("bin");
    std::filesystem::create_directory(tools);
    std::filesystem::create_symlink("/usr/bin/dvdauthor", tools + "/dvdauthor");
    const std::string started = folder.File("started");
    {
        std::ofstream script(tools + "/genisoimage");
        script << "#!/bin/sh\n"
               << "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && echo partial > \"$2\"; shift; done\n"
               << ": > '" << started << "'\n"
               << "exec /bin/sleep 60\n";
    }
    std::filesystem::permissions(tools + "/genisoimage", std::filesystem::perms::owner_all);

    ChildProcess run({kCli, "convert", "--pal", "--type", "dvd", "--disc", "--output", folder.File("a.mpg"),
                      folder.File("a.avi")},
                     {.environment = {"PATH=" + tools}, .outputFile = "/dev/null"});
    ASSERT_NE(run.Pid(), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(started) && run.Running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(started)) << "the image writer never ran";
    run.Signal(SIGINT);
    // The tool is stopped, not waited for.
    const ProgramResult ended = run.Wait(std::chrono::seconds(20));
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitCode, 1) << ended.err;
    EXPECT_NE(ended.err.find("quenbar-cli: cancelled\n"), std::string::npos) << ended.err;
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.avi", "a.mpg", "bin", "started"}));
}

} // namespace
