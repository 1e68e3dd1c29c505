// Disc images that no name can turn against the user: the authoring tools see
// only names the program made, an image holds the files this job wrote and no
// others, every limit of the formats is told before anything is coded, and a
// killed run leaves nothing that the next one does not clear.
#include "convert/DiscImage.h"
#include "convert/EncodeJob.h"
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

/// A PAL clip of 64 x 48 with sound, seconds long.
bool MakeSmallClip(const std::string& path, double seconds)
{
    ClipSpec spec;
    spec.seconds = seconds;
    spec.width = 64;
    spec.height = 48;
    return MakeClip(path, spec);
}

/// quenbar-cli convert --pal with arguments, run in folder; both outputs together.
ProgramResult Convert(const std::vector<std::string>& arguments, const std::string& folder,
                      const std::vector<std::string>& environment = {})
{
    std::vector<std::string> command = {kCli, "convert", "--pal"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, {.environment = environment, .folder = folder, .errorsWithOutput = true});
}

/// Every entry below folder, as paths relative to it, sorted.
std::vector<std::string> Tree(const std::string& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(fs::relative(entry.path(), folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

/// Titles of a DVD image by lsdvd, each with its length in seconds and its chapter count.
std::vector<std::pair<double, int>> DvdTitles(const std::string& iso)
{
    std::string out;
    EXPECT_EQ(RunProgramLog({"lsdvd", "-c", iso}, &out), 0) << out;
    std::vector<std::pair<double, int>> titles;
    const std::regex title(R"(^Title: \d+, Length: (\d+):(\d+):([\d.]+))");
    const std::regex chapter(R"(^\s*Chapter: \d+,)");
    std::istringstream lines(out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, title))
            titles.push_back({std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]), 0});
        else if (std::regex_search(line, chapter) && !titles.empty())
            ++titles.back().second;
    }
    return titles;
}

/// Length of an MPEG file as ffprobe reads it.
double MpegSeconds(const std::string& path)
{
    std::string out;
    RunProgramLog({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out);
    return out.empty() ? -1 : std::stod(out);
}

/// What vcd-info reads of a cue/bin image; the number of MPEG tracks in tracks.
std::string ReadCd(const std::string& cue, int& tracks)
{
    std::string info;
    EXPECT_EQ(RunProgramLog({"vcd-info", "--no-banner", "--cue-file=" + cue, "--show-tracks"}, &info), 0) << info;
    std::smatch m;
    const std::regex count(R"(CD-ROM TRACKS \(1 - (\d+)\))");
    tracks = std::regex_search(info, m, count) ? std::stoi(m[1]) - 1 : -1;
    return info;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// True when a cue sheet's every line ends CR LF (and no line CR CR LF).
bool CueLinesEndCrLf(const std::string& cue)
{
    const std::string text = ReadFile(cue);
    if (text.empty() || text.find("\r\r") != std::string::npos)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return text.back() == '\n';
}

struct HostileName {
    const char* label;
    std::string name;
};

const std::vector<HostileName>& HostileNames()
{
    static const std::vector<HostileName> names = {
        {"a shell command for dvdauthor", "touch PWNED; cat a.avi |"},
        {"an option", "-b"},
        {"markup", "& < > \" '"},
        {"a command substitution", "$(touch PWNED)"},
        {"a newline", "new\nline"},
        {"a tab", "tab\there"},
        {"a carriage return", "cr\rhere"},
        {"UTF-8", "K\xc3\xb6ln"},
        {"bytes that are not UTF-8", "bad\xff\xfename"},
        {"250 bytes with its extension", std::string(246, 'x')},
    };
    return names;
}

/// True when a cue sheet cannot name a file called name: the images are refused before encoding.
bool CueRefuses(const std::string& name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"')
            return true;
    return false;
}

TEST(DiscImageSafety, HostileNamesReachNoToolAndTheImageHoldsTheJobsOwnMpeg)
{
    TempFolder clips;
    ASSERT_TRUE(MakeSmallClip(clips.File("a.avi"), 0.6));
    ASSERT_TRUE(MakeSmallClip(clips.File("b.avi"), 1.0));
    struct Type {
        const char* option;
        int type;
    };
    for (const Type& type : {Type{"dvd", kOutputDvd}, Type{"vcd", kOutputVcd}, Type{"svcd", kOutputSvcd}}) {
        for (const bool batch : {false, true}) {
            for (const HostileName& hostile : HostileNames()) {
                SCOPED_TRACE(std::string(type.option) + (batch ? " batch, " : " joined, ") + hostile.label);
                TempFolder folder;
                // A decoy where a name whose control characters became spaces would point.
                std::string decoy = hostile.name;
                for (char& c : decoy)
                    if (c == '\n' || c == '\t' || c == '\r')
                        c = ' ';
                if (decoy != hostile.name)
                    for (const char* extension : {"", ".mpg", "_new.mpg"})
                        fs::copy_file(clips.File("b.avi"), folder.File(decoy + extension));
                const std::vector<std::string> before = Tree(folder.Path());

                // Joined: the name is the output's (relative, without an extension, as typed);
                // batch: an input's, which its output and the image take.
                std::vector<std::string> arguments = {"--type", type.option, "--disc"};
                std::string output;
                std::string base;
                std::vector<std::string> outputs;
                if (batch) {
                    // Relative, as a path of at most 259 bytes can hold the longest name.
                    fs::copy_file(clips.File("a.avi"), folder.File(hostile.name + ".avi"));
                    fs::copy_file(clips.File("b.avi"), folder.File("z.avi"));
                    arguments.insert(arguments.end(), {"--batch", "./" + hostile.name + ".avi", "z.avi"});
                    outputs = {folder.File(hostile.name + ".mpg"), folder.File("z.mpg")};
                    base = folder.File(hostile.name);
                } else {
                    arguments.insert(arguments.end(), {"--output", hostile.name, clips.File("a.avi"), clips.File("b.avi")});
                    outputs = {folder.File(hostile.name)};
                    // The image is named as the output up to its extension, where it has one.
                    const std::size_t dot = hostile.name.rfind('.');
                    base = folder.File(dot == std::string::npos ? hostile.name : hostile.name.substr(0, dot));
                }
                const ProgramResult run = Convert(arguments, folder.Path());
                if (type.type != kOutputDvd && CueRefuses(hostile.name)) {
                    EXPECT_EQ(run.exitCode, 1) << run.out;
                    EXPECT_NE(run.out.find("a cue sheet cannot name"), std::string::npos) << run.out;
                    // Refused before anything was coded.
                    std::vector<std::string> now = Tree(folder.Path());
                    std::erase_if(now, [](const std::string& entry) { return entry.ends_with(".avi"); });
                    std::vector<std::string> expected = before;
                    std::erase_if(expected, [](const std::string& entry) { return entry.ends_with(".avi"); });
                    EXPECT_EQ(now, expected);
                    continue;
                }
                ASSERT_EQ(run.exitCode, 0) << run.out;
                EXPECT_FALSE(fs::exists(folder.File("PWNED")));
                EXPECT_FALSE(fs::exists(clips.File("PWNED")));
                if (type.type == kOutputDvd) {
                    const auto titles = DvdTitles(base + ".iso");
                    ASSERT_EQ(titles.size(), outputs.size());
                    for (std::size_t i = 0; i < titles.size(); ++i)
                        EXPECT_NEAR(titles[i].first, MpegSeconds(outputs[i]), 0.1) << outputs[i];
                    EXPECT_EQ(titles[0].second, batch ? 1 : 2);
                } else {
                    int tracks = 0;
                    const std::string info = ReadCd(base + ".cue", tracks);
                    EXPECT_EQ(tracks, static_cast<int>(outputs.size())) << info;
                    EXPECT_TRUE(WarningLines(info).empty()) << info;
                    EXPECT_TRUE(CueLinesEndCrLf(base + ".cue"));
                    EXPECT_NE(ReadFile(base + ".cue").find("FILE \"" + fs::path(base).filename().string() + ".bin\""),
                              std::string::npos);
                }
                // Nothing but the outputs and the image was written, and no work folder is left.
                std::vector<std::string> expected = before;
                for (const std::string& file : outputs)
                    expected.push_back(fs::path(file).filename().string());
                if (batch) {
                    expected.push_back(hostile.name + ".avi");
                    expected.push_back("z.avi");
                }
                for (const char* extension : type.type == kOutputDvd ? std::vector<const char*>{".iso"}
                                                                     : std::vector<const char*>{".cue", ".bin"})
                    expected.push_back(fs::path(base).filename().string() + extension);
                std::sort(expected.begin(), expected.end());
                expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
                EXPECT_EQ(Tree(folder.Path()), expected);
            }
        }
    }
}

TEST(DiscImageSafety, ATrackNamedLikeAnOptionIsNotReadAsOne)
{
    // A relative title "-b/<folder>/victim.mpg" that vcdimager would read as its option -b:
    // the bin file would be written over the unrelated <folder>/victim.mpg.
    TempFolder folder;
    ASSERT_TRUE(MakeSmallClip(folder.File("a.avi"), 1.0));
    const std::string nested = folder.File("-b" + folder.Path());
    fs::create_directories(nested);
    std::string log;
    ASSERT_EQ(RunProgramLog({kCli, "convert", "--pal", "--type", "vcd", "--output", nested + "/victim.mpg",
                             folder.File("a.avi")},
                            &log),
              0)
        << log;
    {
        std::ofstream bystander(folder.File("victim.mpg"));
        bystander << "not to be touched";
    }
    const ProgramResult made = RunInChild(
        [&] {
            if (chdir(folder.Path().c_str()) != 0)
                return 3;
            DiscRequest request;
            request.outputType = kOutputVcd;
            request.titles = {{"-b" + folder.Path() + "/victim.mpg", {}}};
            request.imageBase = "disc";
            request.volume = "DISC";
            return MakeDiscImage(request).made ? 0 : 1;
        },
        {.errorsWithOutput = true});
    EXPECT_EQ(made.exitCode, 0) << made.out;
    EXPECT_EQ(ReadFile(folder.File("victim.mpg")), "not to be touched");
    int tracks = 0;
    ReadCd(folder.File("disc.cue"), tracks);
    EXPECT_EQ(tracks, 1);
}

TEST(DiscImageSafety, AnImageHoldsThePiecesThisJobWroteAndNoOthers)
{
    TempFolder folder;
    ASSERT_TRUE(MakeSmallClip(folder.File("long.avi"), 4.0));
    ASSERT_TRUE(MakeSmallClip(folder.File("short.avi"), 0.8));
    // An earlier run's whole output, and pieces of one split finer.
    ASSERT_EQ(Convert({"--type", "dvd", "--output", "o.mpg", folder.File("long.avi")}, folder.Path()).exitCode, 0);
    for (int piece = 2; piece <= 4; ++piece)
        fs::copy_file(folder.File("o.mpg"), folder.File("o_" + std::to_string(piece) + ".mpg"));

    const ProgramResult run =
        Convert({"--type", "dvd", "--split", "1", "--disc", "--output", "o.mpg", folder.File("short.avi")}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The job wrote one piece: it alone is the image, and it holds the short clip.
    const auto titles = DvdTitles(folder.File("o_1.iso"));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0].first, MpegSeconds(folder.File("o_1.mpg")), 0.1);
    EXPECT_LT(titles[0].first, 1.5);
    for (const char* image : {"o.iso", "o_2.iso", "o_3.iso", "o_4.iso"})
        EXPECT_FALSE(fs::exists(folder.File(image))) << image;
}

TEST(DiscImageSafety, LimitsOfTheFormatsAreToldBeforeAnythingIsCoded)
{
    TempFolder clips;
    ASSERT_TRUE(MakeSmallClip(clips.File("a.avi"), 0.4));
    struct Row {
        const char* name;
        std::vector<std::string> options;
        int inputs;          ///< Links to the clip, each of its own name.
        const char* folder;  ///< A folder made first, in the way of the image.
        const char* message;
    };
    const std::vector<Row> rows = {
        {"100 inputs joined on a DVD", {"--type", "dvd", "--output", "j.mpg"}, 100, nullptr,
         "No disc image can be made as j.iso: a DVD title holds at most 99 chapters, and its inputs start 100 "
         "chapters; join at most 99 inputs, or convert in batch mode."},
        {"100 titles on a DVD", {"--type", "dvd", "--batch", "--output", "all.mpg"}, 100, nullptr,
         "No disc image can be made as all.iso: a DVD holds at most 99 titles, not 100; make one disc of at most 99 "
         "outputs."},
        {"99 tracks on a Video CD", {"--type", "vcd", "--batch", "--output", "all.mpg"}, 99, nullptr,
         "No disc image can be made as all.cue: a Video CD holds at most 98 tracks, not 99; make one disc of at most "
         "98 outputs."},
        {"the image's name is a folder", {"--type", "dvd", "--output", "x.mpg"}, 1, "x.iso",
         "No disc image can be made as x.iso: a folder of that name is there."},
        {"the bin's name is a folder", {"--type", "svcd", "--output", "x.mpg"}, 1, "x.bin",
         "No disc image can be made as x.bin: a folder of that name is there."},
        {"the DVD-Video folder to keep is there", {"--type", "dvd", "--disc-folder", "--output", "x.mpg"}, 1, "x_dvd",
         "Cannot keep the DVD-Video folder x_dvd: it already exists; the MPEG output is kept."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        std::vector<std::string> arguments = row.options;
        arguments.push_back("--disc");
        for (int i = 0; i < row.inputs; ++i) {
            const std::string input = folder.File("in" + std::to_string(i) + ".avi");
            fs::create_symlink(clips.File("a.avi"), input);
            arguments.push_back(input);
        }
        if (row.folder)
            fs::create_directory(folder.File(row.folder));
        const ProgramResult run = Convert(arguments, folder.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find(row.message), std::string::npos) << run.out;
        for (const std::string& entry : folder.Entries())
            EXPECT_FALSE(entry.ends_with(".mpg")) << entry << " was coded";
    }

    // An 82-minute film: a Video CD's constant rate says before any frame that it cannot fit.
    {
        TempFolder folder;
        std::string log;
        ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=s=16x16:r=1",
                                 "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono", "-t", "4920", "-c:v", "mpeg4", "-c:a",
                                 "mp2", "-b:a", "32k", folder.File("film.mkv")},
                                &log),
                  0)
            << log;
        const ProgramResult run =
            Convert({"--type", "vcd", "--disc", "--output", "film.mpg", folder.File("film.mkv")}, folder.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find("The disc image film.cue would take at least 370,225 sectors, more than the 360,000 "
                               "sectors of an 80-minute CD; nothing is converted"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"film.mkv"}));
    }
    // A 78-minute one fits an 80-minute CD (its image is checked again once it is coded).
    EXPECT_EQ(DiscCapacityForecast(kOutputVcd, {LeastOutputBytes(kOutputVcd, 78 * 60 + 53)}, "x.cue"), "");

    // The limits no command line reaches first (a job takes at most 256 inputs, and a
    // titleset holds at least one title).
    DiscShape entries{kOutputSvcd, {400, 101}, 1};
    EXPECT_EQ(DiscLimitMessage(entries, "x.cue"),
              "No disc image can be made as x.cue: a Video CD holds at most 500 entry points, and its inputs start "
              "501; join at most 500 inputs.");
    DiscShape titlesets{kOutputDvd, std::vector<std::size_t>(99, 1), 100};
    EXPECT_NE(DiscLimitMessage(titlesets, "x.iso").find("a DVD holds at most 99 titlesets"), std::string::npos);
    EXPECT_EQ(DiscLimitMessage({kOutputDvd, std::vector<std::size_t>(99, 99), 99}, "x.iso"), "");
    EXPECT_EQ(DiscLimitMessage({kOutputVcd, std::vector<std::size_t>(98, 1), 1}, "x.cue"), "");
}

TEST(DiscImageSafety, TheDvdCapacityCountsWhatTheAuthoringAdds)
{
    // A batch of four titles in three titlesets (wide, narrow, wide, wide): the ISO takes no
    // more than the MPEGs and the overhead counted for them.
    TempFolder folder;
    std::vector<std::string> arguments = {"--type", "dvd", "--batch", "--aspect", "auto", "--disc", "--output",
                                          "all.mpg"};
    const std::vector<std::pair<int, int>> sizes = {{320, 180}, {160, 120}, {320, 180}, {320, 180}};
    std::vector<uint64_t> bytes;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ClipSpec spec;
        spec.seconds = 0.8;
        spec.width = sizes[i].first;
        spec.height = sizes[i].second;
        const std::string name = std::string(1, static_cast<char>('a' + i));
        ASSERT_TRUE(MakeClip(folder.File(name + ".avi"), spec));
        arguments.push_back(folder.File(name + ".avi"));
    }
    const ProgramResult run = Convert(arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    uint64_t mpegs = 0;
    for (const char* output : {"a.mpg", "b.mpg", "c.mpg", "d.mpg"}) {
        bytes.push_back(fs::file_size(folder.File(output)));
        mpegs += bytes.back();
    }
    const uint64_t iso = fs::file_size(folder.File("all.iso"));
    EXPECT_LE(iso, mpegs + DvdAuthoringOverhead(bytes, 3));
    // Measured beside real titles: 1.1 MB for a two-hour title, up to 3 MB with 64 titlesets.
    EXPECT_GE(DvdAuthoringOverhead({5'800'000'000ULL}, 1), 1'100'000u);
    EXPECT_GE(DvdAuthoringOverhead(std::vector<uint64_t>(64, 60'000'000ULL), 64), 3'000'000u);
}

/// A stand-in for vcdimager that writes a cue and a bin where it is told and says line.
void WriteFakeVcdimager(const std::string& folder, const std::string& line)
{
    std::ofstream script(folder + "/vcdimager");
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do case \"$a\" in --cue-file=*) cue=${a#--cue-file=};; --bin-file=*) bin=${a#--bin-file=};; "
              "esac; done\n"
           << "printf 'FILE \"%s\" BINARY\\r\\n  TRACK 01 MODE2/2352\\r\\n' \"$bin\" > \"$cue\"\n"
           << ": > \"$bin\"\n"
           << "echo '" << line << "'\n";
    script.close();
    fs::permissions(folder + "/vcdimager", fs::perms::owner_all);
}

TEST(DiscImageSafety, ToolWarningsFailTheImageUnlessTheySayNothingIsWrong)
{
    struct Row {
        const char* line;
        bool made;
    };
    const std::vector<Row> rows = {
        {"++ WARN: generated image (354975 sectors [78:53:00]) may not fit on 74min CDRs (333000 sectors)", true},
        {"++ WARN: mpeg stream shorter than 75 sectors", false},
        {"**ERROR: something else", false},
    };
    TempFolder clips;
    ASSERT_TRUE(MakeSmallClip(clips.File("a.avi"), 1.0));
    std::string log;
    ASSERT_EQ(RunProgramLog({kCli, "convert", "--pal", "--type", "vcd", "--output", clips.File("a.mpg"),
                             clips.File("a.avi")},
                            &log),
              0)
        << log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TempFolder folder;
        WriteFakeVcdimager(folder.Path(), row.line);
        const ProgramResult made = RunInChild(
            [&] {
                setenv("PATH", folder.Path().c_str(), 1);
                DiscRequest request;
                request.outputType = kOutputVcd;
                request.titles = {{clips.File("a.mpg"), {}}};
                request.imageBase = folder.File("disc");
                request.volume = "DISC";
                const DiscOutcome outcome = MakeDiscImage(request);
                std::printf("%s\n", outcome.message.c_str());
                return outcome.made ? 0 : 1;
            },
            {.errorsWithOutput = true});
        EXPECT_EQ(made.exitCode, row.made ? 0 : 1) << made.out;
        if (!row.made) {
            EXPECT_NE(made.out.find(std::string("vcdimager failed: ") + row.line), std::string::npos) << made.out;
        }
    }

    // An album id is at most 16 characters: a longer volume name gives vcdxbuild a cut one, and
    // no warning.
    TempFolder folder;
    const ProgramResult run = Convert({"--type", "svcd", "--disc", "--volume", "a summer by the sea 2026", "--output",
                                       "trip.mpg", clips.File("a.avi"), clips.File("a.avi")},
                                      folder.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("WARN"), std::string::npos) << run.out;
}

TEST(DiscImageSafety, TracksShorterThanACdAllowsArePadded)
{
    for (const char* type : {"vcd", "svcd"}) {
        SCOPED_TRACE(type);
        TempFolder folder;
        ASSERT_TRUE(MakeSmallClip(folder.File("a.avi"), 0.2));
        const ProgramResult run = Convert({"--type", type, "--disc", "--output", "s.mpg", folder.File("a.avi")},
                                          folder.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        int tracks = 0;
        const std::string info = ReadCd(folder.File("s.cue"), tracks);
        EXPECT_EQ(tracks, 1) << info;
        EXPECT_TRUE(WarningLines(info).empty()) << info;
        // The output itself is as the encoder wrote it: only the track on the disc is padded.
        EXPECT_LT(fs::file_size(folder.File("s.mpg")), kCdMinTrackSectors * kCdSectorPayload);
    }
}

TEST(DiscImageSafety, AKilledRunTakesItsToolAlongAndTheNextRunClearsItsWorkFolder)
{
    TempFolder folder;
    ASSERT_TRUE(MakeSmallClip(folder.File("a.avi"), 0.4));
    // The real dvdauthor, then an image writer that tells its process id and waits.
    const std::string tools = folder.File("bin");
    fs::create_directory(tools);
    fs::create_symlink("/usr/bin/dvdauthor", tools + "/dvdauthor");
    const std::string started = folder.File("tool.pid");
    {
        std::ofstream script(tools + "/genisoimage");
        script << "#!/bin/sh\necho $$ > '" << started << ".new'; /bin/mv '" << started << ".new' '" << started
               << "'\nexec /bin/sleep 60\n";
    }
    fs::permissions(tools + "/genisoimage", fs::perms::owner_all);
    const std::string out = folder.File("out");
    fs::create_directory(out);
    {
        ChildProcess run({kCli, "convert", "--pal", "--type", "dvd", "--disc", "--output", out + "/a.mpg",
                          folder.File("a.avi")},
                         {.environment = {"PATH=" + tools}, .outputFile = "/dev/null", .errorsFile = "/dev/null"});
        ASSERT_NE(run.Pid(), 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(started) && run.Running() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(started)) << "the image writer never ran";
        run.Signal(SIGKILL);
        run.Wait(std::chrono::seconds(10));
    }
    const pid_t tool = std::stoi(ReadFile(started));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (kill(tool, 0) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kill(tool, 0), 0) << "the image writer outlived the program";
    std::vector<std::string> left;
    for (const std::string& entry : Tree(out))
        if (entry[0] == '.' && entry.find('/') == std::string::npos)
            left.push_back(entry);
    ASSERT_EQ(left.size(), 1u) << "the killed run's work folder";
    EXPECT_NE(left[0].find(".a.authoring-"), std::string::npos) << left[0];

    // The next job on that output removes it, and makes its image.
    const ProgramResult again =
        Convert({"--type", "dvd", "--disc", "--output", out + "/a.mpg", folder.File("a.avi")}, folder.Path());
    ASSERT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"a.iso", "a.mpg"}));
}

} // namespace
