// Discs filled by quenbar-cli convert --fit: the real image lands within the share of the
// disc the rates aim at, read back by lsdvd and vcd-info; a short title is coded at its
// format's highest rate; and --fit none, or a Video CD, keeps the type's own rates.
#include "convert/DiscFit.h"
#include "convert/DiscImage.h"
#include "convert/EncodeJob.h"
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

/// A PAL clip at DVD size whose grain needs every bit, seconds long.
bool MakeGrainyClip(const std::string& path, double seconds)
{
    ClipSpec spec;
    spec.seconds = seconds;
    spec.width = 720;
    spec.height = 576;
    spec.grain = true;
    return MakeClip(path, spec);
}

ProgramResult Convert(const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<std::string> command = {kCli, "convert", "--pal"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, {.folder = folder});
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// kbit/s of the first video stream: its packets' bytes over its length.
double VideoKbps(const std::string& mpeg)
{
    std::string sizes;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of", "csv=p=0",
                   mpeg},
                  &sizes);
    std::string duration;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=duration", "-of",
                   "csv=p=0", mpeg},
                  &duration);
    std::istringstream lines(sizes);
    double bytes = 0;
    for (std::string line; std::getline(lines, line);)
        bytes += std::atof(line.c_str());
    const double seconds = std::atof(duration.c_str());
    return seconds > 0 ? bytes * 8 / seconds / 1000 : 0;
}

/// The least fill, in bits, of a decoder's video buffer of bufferBits filled at peakKbps while
/// not full, each picture taken out whole at its decoding time, starting three quarters full as
/// the coder assumes: below 0 when a picture arrives too late. (The streams are variable-rate:
/// the buffer never overflows, it only stops filling.)
double LeastBufferFill(const std::string& mpeg, double bufferBits, double peakKbps)
{
    std::string packets;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=dts_time,size", "-of",
                   "csv=p=0", mpeg},
                  &packets);
    std::istringstream lines(packets);
    double fill = bufferBits * 3 / 4;
    double least = fill;
    double last = -1;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const double dts = std::atof(line.c_str());
        const double bits = std::atof(line.c_str() + comma + 1) * 8;
        if (last >= 0)
            fill = std::min(bufferBits, fill + (dts - last) * peakKbps * 1000);
        last = dts;
        fill -= bits;
        least = std::min(least, fill);
    }
    return least;
}

/// Checks the image as a player's reader sees it: lsdvd finds one title, vcd-info one track,
/// neither with a warning.
void ExpectImageReads(const std::string& type, const std::string& folder, const std::string& base)
{
    std::string out;
    if (type == "dvd")
        EXPECT_EQ(RunProgramLog({"lsdvd", fs::path(folder) / (base + ".iso")}, &out), 0) << out;
    else
        EXPECT_EQ(RunProgramLog({"vcd-info", "--no-banner", "--cue-file=" + (fs::path(folder) / (base + ".cue")).string(),
                                 "--show-tracks"},
                                &out),
                  0)
            << out;
    EXPECT_EQ(WarningLines(out), std::vector<std::string>{}) << out;
}

struct FilledCase {
    const char* name;
    const char* type;
    int megabytes;
    /// The line quenbar-cli prints before coding.
    const char* plan;
};

void PrintTo(const FilledCase& c, std::ostream* out)
{
    *out << c.name;
}

const FilledCase kFilledCases[] = {
    {"Dvd", "dvd", 5,
     "Rates for a disc of 5 MB: video 3030 kbit/s, audio 192 kbit/s (AC-3 at 192 rather than 448, as the video has "
     "less than 3500 kbit/s)."},
    {"Svcd", "svcd", 4, "Rates for a disc of 4 MB: video 1829 kbit/s, audio 224 kbit/s."},
};

class DiscFitFilled : public ::testing::TestWithParam<FilledCase> {};

// Ten seconds that need the bits, on a disc of a few megabytes: the image takes between 95 %
// and 99 % of it.
TEST_P(DiscFitFilled, TheImageLandsWithinTheShareOfTheDisc)
{
    const FilledCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(MakeGrainyClip(folder.File("in.avi"), 10));
    const ProgramResult run = Convert({"--type", c.type, "--disc", "--fit", std::to_string(c.megabytes), "--output",
                                       "out.mpg", "in.avi"},
                                      folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.plan) << run.out;
    const bool dvd = std::string(c.type) == "dvd";
    const double image = static_cast<double>(fs::file_size(folder.File(dvd ? "out.iso" : "out.bin")));
    const double disc = c.megabytes * 1048576.0;
    EXPECT_GE(image / disc, kFitLeastShare) << image;
    EXPECT_LE(image / disc, kFitMostShare) << image;
    ExpectImageReads(c.type, folder.Path(), "out");
}

INSTANTIATE_TEST_SUITE_P(Types, DiscFitFilled, ::testing::ValuesIn(kFilledCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PassesCase {
    const char* name;
    const char* type;
    int megabytes;
    /// The planned video rate, as the first line tells it.
    double videoKbps;
    /// In one pass the image is larger than the disc, and not kept.
    bool onePassOvershoots;
};

void PrintTo(const PassesCase& c, std::ostream* out)
{
    *out << c.name;
}

const PassesCase kPassesCases[] = {
    // At 1420 kbit/s one pass misses its rate by more than 3 % but its image still fits the
    // disc (99.5 % of it); at 617 kbit/s it misses by a fifth, and its image does not.
    {"Dvd", "dvd", 3, 1420, false},
    {"DvdLowRate", "dvd", 2, 617, true},
    {"Svcd", "svcd", 3, 1041, false},
};

class DiscFitPasses : public ::testing::TestWithParam<PassesCase> {};

// At low rates one pass spends more than its plan on ten grainy seconds; two passes, the
// default for a fitted disc, keep the video within 1 % of its rate and the image between
// 95 % and 100 % of the disc.
TEST_P(DiscFitPasses, TwoPassesLandOnTheDisc)
{
    const PassesCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(MakeGrainyClip(folder.File("in.avi"), 10));
    const std::string size = std::to_string(c.megabytes);
    const bool dvd = std::string(c.type) == "dvd";
    const std::string image = folder.File(dvd ? "two.iso" : "two.bin");
    const ProgramResult two =
        Convert({"--type", c.type, "--disc", "--fit", size, "--output", "two.mpg", "in.avi"}, folder.Path());
    ASSERT_EQ(two.exitCode, 0) << two.out << two.err;
    EXPECT_NE(two.out.find("video " + std::to_string(static_cast<int>(c.videoKbps)) + " kbit/s"), std::string::npos)
        << two.out;
    EXPECT_NEAR(VideoKbps(folder.File("two.mpg")), c.videoKbps, c.videoKbps * 0.01);
    const double disc = c.megabytes * 1048576.0;
    EXPECT_GE(static_cast<double>(fs::file_size(image)) / disc, kFitLeastShare);
    EXPECT_LE(static_cast<double>(fs::file_size(image)), disc);
    ExpectImageReads(c.type, folder.Path(), "two");

    const ProgramResult one = Convert(
        {"--type", c.type, "--disc", "--fit", size, "--passes", "1", "--output", "one.mpg", "in.avi"}, folder.Path());
    EXPECT_EQ(one.exitCode, c.onePassOvershoots ? 1 : 0) << one.out << one.err;
    EXPECT_GT(VideoKbps(folder.File("one.mpg")), c.videoKbps * 1.03);
    if (c.onePassOvershoots) {
        EXPECT_NE(one.err.find("more than the " + GroupedNumber(static_cast<uint64_t>(disc)) + " bytes"),
                  std::string::npos)
            << one.err;
        EXPECT_FALSE(fs::exists(folder.File("one.iso")));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, DiscFitPasses, ::testing::ValuesIn(kPassesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A short title leaves its usual disc mostly empty: it is coded at the format's highest rate.
TEST(DiscFitEndToEnd, AShortTitleIsCodedAtTheHighestRate)
{
    TempFolder folder;
    ASSERT_TRUE(MakeGrainyClip(folder.File("in.avi"), 4));
    const struct {
        const char* type;
        const char* plan;
        double videoKbps;
        double peakKbps;
    } cases[] = {
        {"dvd",
         "Rates for a DVD: video 8000 kbit/s (the most the format allows; the titles fill 0.1 % of the disc), audio "
         "448 kbit/s.\n",
         8000, 9000},
        {"svcd",
         "Rates for an 80-minute CD: video 2376 kbit/s (the most the format allows; the titles fill 0.3 % of the "
         "disc), audio 224 kbit/s.\n",
         2376, 2516},
    };
    for (const auto& c : cases) {
        const std::string output = std::string(c.type) + ".mpg";
        const ProgramResult run = Convert({"--type", c.type, "--disc", "--output", output, "in.avi"}, folder.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.plan);
        // The coder keeps its average within a few percent on a title of a few seconds.
        EXPECT_NEAR(VideoKbps(folder.File(output)), c.videoKbps, c.videoKbps * 0.06) << c.type;
        ExpectImageReads(c.type, folder.Path(), c.type);
        // At the highest rate, with every quantiser open to trellis, no picture comes too late
        // for the format's buffer at its peak rate.
        EXPECT_GE(LeastBufferFill(folder.File(output), 1835008, c.peakKbps), 0) << c.type;
    }
}

// --fit none, and a Video CD whatever disc is named, code at the type's own rates: the MPEG
// is the one a conversion without a disc image writes.
TEST(DiscFitEndToEnd, FitNoneAndAVideoCdKeepTheTypesOwnRates)
{
    TempFolder folder;
    ASSERT_TRUE(MakeGrainyClip(folder.File("in.avi"), 2));
    const struct {
        const char* type;
        std::vector<std::string> options;
    } cases[] = {
        {"dvd", {"--disc", "--fit", "none"}},
        {"svcd", {"--disc", "--fit", "none"}},
        {"vcd", {"--disc", "--fit", "cd74"}},
        {"vcd", {"--fit", "3"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string plain = std::string(c.type) + "-plain.mpg";
        if (!fs::exists(folder.File(plain))) {
            ASSERT_EQ(Convert({"--type", c.type, "--output", plain, "in.avi"}, folder.Path()).exitCode, 0);
        }
        const std::string given = "given" + std::to_string(++index) + ".mpg";
        std::vector<std::string> arguments = {"--type", c.type, "--output", given};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("in.avi");
        const ProgramResult run = Convert(arguments, folder.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Rates for"), std::string::npos) << run.out;
        EXPECT_EQ(ReadFile(folder.File(given)), ReadFile(folder.File(plain))) << given;
    }
}

TEST(DiscFitEndToEnd, FitAndSplitAreNotTakenTogether)
{
    TempFolder folder;
    const ProgramResult run = Convert({"--type", "dvd", "--split", "100", "--fit", "dvd5", "in.avi"}, folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("quenbar-cli: --fit cannot be used with --split: each piece is a disc of its own\n"),
              std::string::npos)
        << run.err;
}

} // namespace

namespace {

// A fitted image is measured once made: one larger than its disc is not put in place, and
// neither is anything else the authoring wrote.
TEST(DiscFitEndToEnd, AFittedImageLargerThanItsDiscIsNotKept)
{
    TempFolder folder;
    ASSERT_TRUE(MakeGrainyClip(folder.File("in.avi"), 2));
    const struct {
        const char* type;
        const char* image;
        std::string message;
    } cases[] = {
        {"dvd", "dvd.iso", " bytes, more than the 1,048,576 bytes of a disc of 1 MB; the MPEG output is kept"},
        {"svcd", "svcd.cue", " sectors, more than the 445 sectors of a disc of 1 MB; the MPEG output is kept"},
    };
    for (const auto& c : cases) {
        const std::string mpeg = std::string(c.type) + ".mpg";
        ASSERT_EQ(Convert({"--type", c.type, "--output", mpeg, "in.avi"}, folder.Path()).exitCode, 0);
        DiscRequest request;
        request.outputType = std::string(c.type) == "dvd" ? kOutputDvd : kOutputSvcd;
        request.titles = {{folder.File(mpeg), {}}};
        request.imageBase = folder.File(c.type);
        request.volume = "FIT";
        request.room = DiscRoomOf({DiscSize::Kind::kMegabytes, 1}, request.outputType);
        request.fitted = true;
        const DiscOutcome outcome = MakeDiscImage(request);
        EXPECT_FALSE(outcome.made) << c.type;
        EXPECT_EQ(outcome.message.rfind("The disc image " + folder.File(c.image) + " takes ", 0), 0u)
            << outcome.message;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"dvd.mpg", "in.avi", "svcd.mpg"}));
}

} // namespace

namespace {

// A disc that even the lowest rate cannot fill without passing it is refused before
// anything is coded.
TEST(DiscFitEndToEnd, ADiscTooSmallEvenAtTheLowestRateIsRefusedBeforeCoding)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 10;
    ASSERT_TRUE(MakeClip(folder.File("in.avi"), spec));
    const ProgramResult run =
        Convert({"--type", "dvd", "--disc", "--fit", "1", "--output", "x.mpg", "in.avi"}, folder.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The lowest rate is that of half-width pictures, which the plan chooses below the crossover.
    EXPECT_NE(run.err.find("The disc image x.iso would take about 1,886,208 bytes even at 500 kbit/s of video, more "
                           "than the 1,048,576 bytes of a disc of 1 MB; nothing is converted, and the split option "
                           "makes one disc per piece."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.avi"});
}

} // namespace

namespace {

// The picture size a plan chooses, either side of the width crossover, and --size over it: a
// dry run says it (and a full width too low for its disc is refused).
TEST(DiscFitEndToEnd, ThePlanHalvesTheWidthBelowTheCrossoverUnlessTheSizeIsGiven)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 20;
    ASSERT_TRUE(MakeClip(folder.File("in.avi"), spec));
    const struct {
        const char* megabytes;
        const char* size;
        int exitCode;
        const char* said;
    } cases[] = {
        {"3", nullptr, 0, "Pictures: 352 x 576, half width, as the video has less than 1000 kbit/s (598).\n"},
        {"5", nullptr, 0, "Pictures: 720 x 576.\n"},
        {"5", "half", 0, "Pictures: 352 x 576, half width, as asked.\n"},
        {"3", "full", 1, "even at 1000 kbit/s of video"},
        {"3", "auto", 0, "Pictures: 352 x 576, half width"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--type", "dvd", "--disc", "--dry-run", "--fit", c.megabytes};
        if (c.size != nullptr)
            arguments.insert(arguments.end(), {"--size", c.size});
        arguments.push_back("in.avi");
        const ProgramResult run = Convert(arguments, folder.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.megabytes << " " << (c.size ? c.size : "") << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos)
            << c.megabytes << " " << (c.size ? c.size : "") << run.out << run.err;
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.avi"});
    const ProgramResult wrong = Convert({"--size", "quarter", "in.avi"}, folder.Path());
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("quenbar-cli: --size: \"quarter\" is not full, half or auto\n"), std::string::npos)
        << wrong.err;
}

/// "size: WxH, ..." of the first title as HandBrake's scan reads it from the image's VOBs
/// (lsdvd's width comes from the IFO's resolution bits, which libdvdread places one bit lower
/// than dvdauthor writes them: it says 720 for a 352-wide title).
std::string ScannedSize(const std::string& iso, std::string& log)
{
    RunProgramLog({"HandBrakeCLI", "--scan", "-i", iso}, &log);
    const std::size_t at = log.find("+ size: ");
    return at == std::string::npos ? std::string() : log.substr(at + 8, log.find(',', at) - at - 8);
}

// A half-width DVD is authored by dvdauthor without a warning, lsdvd reads its title, and a
// scan of the image finds it 352 wide, in PAL and in NTSC.
TEST(DiscFitEndToEnd, AHalfWidthDvdIsAuthoredAndReadBackAtHalfWidth)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 2;
    ASSERT_TRUE(MakeClip(folder.File("in.avi"), spec));
    const struct {
        const char* standard;
        const char* size;
    } cases[] = {{"--pal", "352x576"}, {"--ntsc", "352x480"}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.standard + 2);
        const ProgramResult run = RunProgram({kCli, "convert", c.standard, "--type", "dvd", "--disc", "--size", "half",
                                              "--passes", "1", "--output", name + ".mpg", "in.avi"},
                                             {.folder = folder.Path()});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(WarningLines(run.out + run.err), std::vector<std::string>{}) << run.out << run.err;
        std::string log;
        EXPECT_EQ(RunProgramLog({"lsdvd", folder.File(name + ".iso")}, &log), 0) << log;
        EXPECT_NE(log.find("Title: 01"), std::string::npos) << log;
        EXPECT_EQ(WarningLines(log), std::vector<std::string>{}) << log;
        EXPECT_EQ(ScannedSize(folder.File(name + ".iso"), log), c.size) << log;
        std::string probe;
        RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,display_aspect_ratio",
                       "-of", "csv=p=0", folder.File(name + ".mpg")},
                      &probe);
        EXPECT_EQ(probe.substr(0, 8), "352,4:3,") << name << probe;
    }
}

} // namespace
