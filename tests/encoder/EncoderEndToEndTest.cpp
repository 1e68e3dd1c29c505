// Runs whole jobs through rendrel.so and judges the output with ffprobe,
// ffmpeg, vcdimager and dvdauthor.
#include "encoder/EncoderHarness.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <sstream>

using namespace encodertest;

namespace {

/// What ffprobe reports of a program stream: the fields of its video and audio
/// stream (a DVD's navigation stream is skipped) and its duration.
struct ProbeResult {
    // Keyed by the bare field name, such as "width". The tests read it with operator[], so a field
    // ffprobe did not report compares as an empty string instead of stopping the test.
    std::map<std::string, std::string> video;
    std::map<std::string, std::string> audio;
    // Stays 0 when no format.duration line is found, so a check against the expected length fails
    // on its own.
    double duration = 0;
};

// Reads ffprobe's flat output, one key=value a line, in two passes: the fields are first gathered
// by stream, then each stream is sorted by its codec_type, which is known only once its lines have
// been read.
ProbeResult Probe(const std::string& file)
{
    const ProgramResult run = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_name,codec_type,width,height,r_frame_rate,sample_rate,channels:"
                                          "format=duration",
                                          "-of", "flat", file},
                                         kOutputAndErrors);
    // Keyed by the stream's prefix, such as "streams.stream.0", so the fields of one stream stay
    // together.
    std::map<std::string, std::map<std::string, std::string>> streams;
    ProbeResult result;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        // The search runs backwards from the equals sign, so dots inside the value play no part.
        // For streams.stream.0.width=720 the dot is at 16 and the sign at 22: the prefix is
        // "streams.stream.0" and the field is the 5 characters "width".
        const size_t dot = line.rfind('.', eq);
        if (eq == std::string::npos || dot == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        // Flat output puts text such as "25/1" in quotes and leaves numbers bare. The length check
        // keeps a lone quote from being cut as if it were a pair.
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        // rfind with position 0 can match at the start of the line alone, so this is a test for a
        // prefix.
        if (line.rfind("format.duration=", 0) == 0)
            result.duration = std::atof(value.c_str());
        else if (line.rfind("streams.stream.", 0) == 0)
            streams[line.substr(0, dot)][line.substr(dot + 1, eq - dot - 1)] = value;
    }
    // A stream that is neither video nor audio is passed over here. With several of one kind, the
    // last in the order of the prefixes is kept.
    for (auto& [name, fields] : streams) {
        if (fields["codec_type"] == "video")
            result.video = fields;
        else if (fields["codec_type"] == "audio")
            result.audio = fields;
    }
    return result;
}

/// Messages ffmpeg prints while decoding every stream of file; empty when clean.
std::string DecodeProblems(const std::string& file)
{
    // The null output throws the decoded data away and "-v error" silences the usual banner and
    // progress, so whatever text remains is a complaint.
    return RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, kOutputAndErrors).out;
}

/// Mean loudness of the audio in dB, as ffmpeg's volumedetect reports it.
double MeanVolume(const std::string& file)
{
    // The log level is left at its default here, unlike in DecodeProblems: volumedetect reports at
    // info level, and "-v error" would hide the figure.
    const std::string output =
        RunProgram({"ffmpeg", "-nostdin", "-i", file, "-map", "0:a", "-af", "volumedetect", "-f", "null", "-"},
                   kOutputAndErrors)
            .out;
    const size_t at = output.find("mean_volume:");
    // 12 is the length of "mean_volume:". atof skips the space after it and stops at the unit.
    return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 12);
}

/// Mean brightness of the top and bottom eighth of the first decoded picture.
std::pair<double, double> TopAndBottomBrightness(const std::string& file, int width, int height)
{
    const std::string gray = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-frames:v", "1", "-f",
                                         "rawvideo", "-pix_fmt", "gray", "-"},
                                        kOutputAndErrors)
                                 .out;
    // One gray byte per pixel is expected, 414720 for 720x576. No picture, or messages mixed into
    // it, gives another size; the -1 returned then fails the check for a bright top.
    if (gray.size() != static_cast<size_t>(width) * height)
        return {-1, -1};
    // Averages an eighth of the height from firstRow on, less two rows at either end. At 576 rows
    // an eighth is 72, rows 2 to 69 of it are summed, and the divisor counts the same 68 rows. The
    // height must be well above 32, or no row is left to divide by.
    auto mean = [&](int firstRow) {
        double sum = 0;
        // Stay clear of the edge rows, which the coder blurs with their neighbours.
        for (int y = firstRow + 2; y < firstRow + height / 8 - 2; ++y)
            for (int x = 0; x < width; ++x)
                sum += static_cast<unsigned char>(gray[static_cast<size_t>(y) * width + x]);
        return sum / ((height / 8 - 4) * width);
    };
    return {mean(0), mean(height - height / 8)};
}

/// Problems vcdimager (VCD, SVCD) or dvdauthor (DVD) reports for one program stream.
std::vector<std::string> AuthoringProblems(int outputType, bool pal, const std::string& file)
{
    // The disc image goes to a folder of its own, so it does not mix with the job's output, whose
    // folder the tests list.
    TempFolder disc;
    std::string output;
    if (outputType == kOutputDvd) {
        const ChildOptions inDisc{.environment = {std::string("VIDEO_FORMAT=") + (pal ? "PAL" : "NTSC")},
                                  .folder = disc.Path(),
                                  .errorsWithOutput = true};
        // The order matters: the first call writes the title set, and the call with -T then builds
        // the disc's table of contents from the title sets already in that folder.
        const ProgramResult title = RunProgram({"dvdauthor", "-o", disc.File("dvd"), "-t", file}, inDisc);
        const ProgramResult table = RunProgram({"dvdauthor", "-o", disc.File("dvd"), "-T"}, inDisc);
        output = title.out + table.out;
        // A bad exit code becomes one more line of output, so it passes through the same
        // ProblemLines call as the tool's own messages.
        if (title.exitCode != 0 || table.exitCode != 0)
            output += "\nERR: dvdauthor exit code";
    } else {
        const ProgramResult run = RunProgram({"vcdimager", "-t", outputType == kOutputVcd ? "vcd2" : "svcd", "-c",
                                              disc.File("disc.cue"), "-b", disc.File("disc.bin"), file},
                                             {.folder = disc.Path(), .errorsWithOutput = true});
        output = run.out;
        if (run.exitCode != 0)
            output += "\nERR: vcdimager exit code";
    }
    std::vector<std::string> problems = ProblemLines(output);
    // The returned list holds just the filtered lines. The whole output is logged here for
    // context, which also marks the test as failed whatever the caller does with the list.
    if (!problems.empty())
        ADD_FAILURE() << output;
    return problems;
}

/// The picture types (I, P, B) of the video in display order.
std::string PictureTypes(const std::string& file)
{
    const std::string output = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                           "frame=pict_type", "-of", "csv=p=0", file},
                                          kOutputAndErrors)
                                   .out;
    std::string types;
    // Keeps the three letters and drops line ends and separators, so that position n in the result
    // is picture n.
    for (char type : output)
        if (type == 'I' || type == 'P' || type == 'B')
            types += type;
    return types;
}

/// Longest run of pictures from one I picture to the next, in display order.
int LongestGop(const std::string& types)
{
    int longest = 0;
    int run = 0;
    for (char type : types) {
        if (type == 'I') {
            longest = std::max(longest, run);
            run = 0;
        }
        ++run;
    }
    return std::max(longest, run);
}

/// Longest run of B pictures between two references.
int LongestBRun(const std::string& types)
{
    int longest = 0;
    int run = 0;
    for (char type : types) {
        // Any other type resets the count. "IBBPBI" runs 0, 1, 2, 0, 1, 0 and gives 2.
        run = type == 'B' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

/// Whether the video carries the user data that SVCD players fill with scan offsets.
bool HasScanOffsetPlaceholders(const std::string& data)
{
    // The length is given because the bytes begin with zeros; without it the string would end at
    // the first one, be empty and be found in any data.
    return data.find(std::string("\x00\x00\x01\xb2\x10\x0e", 6)) != std::string::npos;
}

/// Whether the first GOP header in the program stream is closed and the
/// picture after it is an I picture.
bool StartsWithClosedGop(const std::string& data)
{
    const std::string gopStart("\x00\x00\x01\xb8", 4);
    const size_t gop = data.find(gopStart);
    // The flag is read from the eighth byte of the header, so all eight must be there.
    if (gop == std::string::npos || gop + 8 > data.size())
        return false;
    // After the four start bytes come 25 bits of time code, which fill three bytes and the top bit
    // of the fourth. The closed flag is the next bit, hence 0x40 of byte 7.
    const bool closed = (static_cast<unsigned char>(data[gop + 7]) & 0x40) != 0;
    // The search starts at the GOP header, so a picture header ahead of it cannot be taken for the
    // one that follows.
    const size_t picture = data.find(std::string("\x00\x00\x01\x00", 4), gop);
    if (picture == std::string::npos || picture + 6 > data.size())
        return false;
    const int codingType = (static_cast<unsigned char>(data[picture + 5]) >> 3) & 7;
    return closed && codingType == 1;
}

// Base of the fixtures in these tests. Each test goes through the same module, obtained from
// LoadEncoderModule, and a failed assertion in SetUp keeps the test body from running on a module
// that did not load or initialise.
class EncoderModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncoderModule& module = LoadEncoderModule();
        ASSERT_EQ(module.error, "");
        ASSERT_EQ(module.init(), 0);
        ASSERT_EQ(module.option(nullptr), 0);
    }

    // The call returns when the job is over and gives its result, so the output can be examined
    // straight afterwards.
    int Run(EncodeJob& job) { return LoadEncoderModule().start(&job); }
};

struct FormatCase {
    const char* name;
    int outputType;
    bool pal;
    int width;
    int height;
    // False runs the job with audio off. The output must still have an audio track of the stated
    // codec and rate, but a silent one.
    bool audio;
    const char* videoCodec;
    const char* audioCodec;
    int audioRate;
    // Compared as text, so it has to be the fraction exactly as ffprobe writes it.
    const char* frameRate;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of FormatCase. It
// makes failure messages show the case's name instead of the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

const FormatCase kFormatCases[] = {
    {"VcdNtsc", kOutputVcd, false, 352, 240, true, "mpeg1video", "mp2", 44100, "30000/1001"},
    {"VcdPal", kOutputVcd, true, 352, 288, true, "mpeg1video", "mp2", 44100, "25/1"},
    {"SvcdNtsc", kOutputSvcd, false, 480, 480, true, "mpeg2video", "mp2", 44100, "30000/1001"},
    {"SvcdPal", kOutputSvcd, true, 480, 576, true, "mpeg2video", "mp2", 44100, "25/1"},
    {"DvdNtsc", kOutputDvd, false, 720, 480, true, "mpeg2video", "ac3", 48000, "30000/1001"},
    {"DvdPal", kOutputDvd, true, 720, 576, true, "mpeg2video", "ac3", 48000, "25/1"},
    {"VcdPalWithoutAudio", kOutputVcd, true, 352, 288, false, "mpeg1video", "mp2", 44100, "25/1"},
    {"DvdNtscWithoutAudio", kOutputDvd, false, 720, 480, false, "mpeg2video", "ac3", 48000, "30000/1001"},
};

class EncoderFormatEndToEnd : public EncoderModuleTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EncoderFormatEndToEnd, WritesAStreamTheAuthoringToolAccepts)
{
    const FormatCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.File("movie.mpg");
    const int frames = c.pal ? 75 : 90;  // three seconds
    EncodeJob job = MakeJob(c.outputType, c.pal, c.width, c.height, frames, output);
    job.audioEnabled = c.audio ? 1 : 0;
    ASSERT_EQ(Run(job), kEncoderCompleted);

    // The program reads both kinds through one stream session: all audio first.
    EXPECT_EQ(Source().audioAfterVideo, 0);
    // Each picture is asked for exactly once: a repeated or skipped request changes the count, and
    // a wrong order shows in the next check.
    EXPECT_EQ(Source().videoRequests, frames);
    EXPECT_EQ(Source().framesOutOfOrder, 0);
    // The output alone is left, so the job's temporary must be gone by the time it returns.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"movie.mpg"});

    // Not const, because operator[] on the maps may insert a missing field.
    ProbeResult probe = Probe(output);
    EXPECT_EQ(probe.video["codec_name"], c.videoCodec);
    EXPECT_EQ(probe.video["width"], std::to_string(c.width));
    EXPECT_EQ(probe.video["height"], std::to_string(c.height));
    EXPECT_EQ(probe.video["r_frame_rate"], c.frameRate);
    EXPECT_EQ(probe.audio["codec_name"], c.audioCodec);
    EXPECT_EQ(probe.audio["sample_rate"], std::to_string(c.audioRate));
    EXPECT_EQ(probe.audio["channels"], "2");
    // 75 pictures at 25 a second last 3 s, and 90 at 30000/1001 last 3.003 s, so one expected
    // length serves both standards.
    EXPECT_NEAR(probe.duration, 3.0, 0.25);
    // Two B pictures between references; the first picture shown is the first I.
    const std::string types = PictureTypes(output);
    EXPECT_EQ(types.substr(0, 4), "IBBP") << types;
    EXPECT_EQ(LongestBRun(types), 2) << types;
    // 15 pictures at 25 a second and 18 at 30000/1001 both come to about 0.6 s.
    EXPECT_LE(LongestGop(types), c.pal ? 15 : 18) << types;
    // An equality, so it works both ways: the placeholders must be there on an SVCD and must be
    // absent on the other types.
    EXPECT_EQ(HasScanOffsetPlaceholders(ReadFile(output)), c.outputType == kOutputSvcd);

    EXPECT_EQ(DecodeProblems(output), "");
    const double volume = MeanVolume(output);
    if (c.audio)
        EXPECT_GT(volume, -30.0) << "the tone is missing";
    else
        EXPECT_LT(volume, -80.0) << "the silent track is not silent";
    const auto [top, bottom] = TopAndBottomBrightness(output, c.width, c.height);
    EXPECT_GT(top, 200.0) << "picture upside down or missing";
    EXPECT_LT(bottom, 50.0) << "picture upside down or missing";
    EXPECT_EQ(AuthoringProblems(c.outputType, c.pal, output), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AllTypes, EncoderFormatEndToEnd, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

using EncoderSizeEndToEnd = EncoderModuleTest;

// 640x480 is not a DVD frame size, so the authoring tool is left out and the stream is judged by
// its reported size and by decoding it.
TEST_F(EncoderSizeEndToEnd, CodesAnOtherSizeAtTheSizeAsked)
{
    TempFolder folder;
    const std::string output = folder.File("other.mpg");
    EncodeJob job = MakeJob(kOutputDvd, true, 640, 480, 25, output);
    ASSERT_EQ(Run(job), kEncoderCompleted);
    ProbeResult probe = Probe(output);
    EXPECT_EQ(probe.video["width"], "640");
    EXPECT_EQ(probe.video["height"], "480");
    EXPECT_EQ(probe.audio["codec_name"], "ac3");
    EXPECT_EQ(DecodeProblems(output), "");
}

using EncoderAspectEndToEnd = EncoderModuleTest;

// The display aspect field as the module reads it: 0 (a program that predates it) and 2 are
// 4:3, 3 is 16:9 on MPEG-2, whatever the frame size; MPEG-1 has no 16:9.
TEST_F(EncoderAspectEndToEnd, DisplayAspectFieldSetsTheShownShape)
{
    struct Row {
        const char* name;
        int outputType;
        int width;
        int height;
        int32_t displayAspect;
        const char* shown;  ///< display_aspect_ratio as ffprobe reports it.
    };
    const Row rows[] = {
        {"dvd, field 0", kOutputDvd, 720, 576, 0, "4:3"},
        {"dvd, 4:3", kOutputDvd, 720, 576, kDisplayAspect4x3, "4:3"},
        {"dvd, 16:9", kOutputDvd, 720, 576, kDisplayAspect16x9, "16:9"},
        {"svcd, 16:9", kOutputSvcd, 480, 576, kDisplayAspect16x9, "16:9"},
        {"dvd at another size, 16:9", kOutputDvd, 640, 480, kDisplayAspect16x9, "16:9"},
        {"vcd, 16:9 asked", kOutputVcd, 352, 288, kDisplayAspect16x9, nullptr},
    };
    TempFolder folder;
    // The reference for the row that expects nullptr: a Video CD job whose display aspect is left
    // as MakeJob sets it.
    const std::string standardVcd = folder.File("vcd.mpg");
    EncodeJob plain = MakeJob(kOutputVcd, true, 352, 288, 5, standardVcd);
    ASSERT_EQ(Run(plain), kEncoderCompleted);
    const auto shown = [](const std::string& file) {
        std::string text = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                       "stream=display_aspect_ratio", "-of", "csv=p=0", file})
                               .out;
        // ffprobe ends the line with a newline and may put a comma before it; both would spoil the
        // comparison with "4:3".
        while (!text.empty() && (text.back() == '\n' || text.back() == ','))
            text.pop_back();
        return text;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows write to the same name, so each job replaces the output of the row before it.
        const std::string output = folder.File("aspect.mpg");
        EncodeJob job = MakeJob(row.outputType, true, row.width, row.height, 5, output);
        job.displayAspect = row.displayAspect;
        ASSERT_EQ(Run(job), kEncoderCompleted);
        // A row without a stated shape must match the plain Video CD, which shows that asking for
        // 16:9 there is accepted and changes nothing.
        EXPECT_EQ(shown(output), row.shown ? row.shown : shown(standardVcd));
    }
}

struct SplitCase {
    const char* name;
    int outputType;
    bool pal;
    int width;
    int height;
    // Enough pictures for more than one piece at the 1 MB limit; the test stops if fewer than two
    // come out.
    int frames;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

const SplitCase kSplitCases[] = {
    {"Vcd", kOutputVcd, true, 352, 288, 250},
    {"Svcd", kOutputSvcd, false, 480, 480, 240},
    {"Dvd", kOutputDvd, true, 720, 576, 100},
};

class EncoderSplitEndToEnd : public EncoderModuleTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(EncoderSplitEndToEnd, WritesPlayablePiecesUnderTheLimit)
{
    const SplitCase& c = GetParam();
    TempFolder folder;
    EncodeJob job = MakeJob(c.outputType, c.pal, c.width, c.height, c.frames, folder.File("clip.mpg"));
    job.splitSizeMB = 1;
    ASSERT_EQ(Run(job), kEncoderCompleted);

    const std::vector<std::string> entries = folder.Entries();
    ASSERT_GE(entries.size(), 2u) << "the job should not fit in one piece";
    std::vector<std::string> names;
    // The expected names are built from the number of entries, so a gap in the numbering or a
    // stray temporary makes the lists differ.
    for (size_t i = 0; i < entries.size(); ++i)
        names.push_back("clip_" + std::to_string(i + 1) + ".mpg");
    // Sorted as text, where clip_10.mpg comes before clip_2.mpg, to agree with the order of the
    // entries.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(entries, names);
    double totalSeconds = 0;
    for (const std::string& name : names) {
        const std::string piece = folder.File(name);
        ASSERT_GE(FileSize(piece), 0) << name << " missing";
        EXPECT_LE(FileSize(piece), 1024 * 1024) << name;
        // A piece is played without the one before it, so its first group must not refer to
        // pictures outside it.
        EXPECT_TRUE(StartsWithClosedGop(ReadFile(piece))) << name;
        // A closed GOP shows its I picture first; the pieces still use B pictures.
        const std::string types = PictureTypes(piece);
        EXPECT_EQ(types.substr(0, 1), "I") << name << ": " << types;
        EXPECT_EQ(LongestBRun(types), 2) << name << ": " << types;
        EXPECT_LE(LongestGop(types), c.pal ? 15 : 18) << name << ": " << types;
        EXPECT_EQ(DecodeProblems(piece), "") << name;
        totalSeconds += Probe(piece).duration;
        EXPECT_EQ(AuthoringProblems(c.outputType, c.pal, piece), std::vector<std::string>{}) << name;
    }
    const double seconds = c.frames / (c.pal ? 25.0 : 30000.0 / 1001.0);
    // 250 pictures at 25 a second must add up to 10 s, and 240 at 30000/1001 to about 8.008 s.
    // Each piece may add its own rounding, so the tolerance grows with their number: 0.4 s for
    // two.
    EXPECT_NEAR(totalSeconds, seconds, 0.2 * static_cast<double>(entries.size()));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, EncoderSplitEndToEnd, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The four positions count from 0, and -1 turns a trigger off. Each row sets one of them, so the
// expected result has a single cause.
struct FailureCase {
    const char* name;
    long failAtFrame;
    long failAtAudioBlock;
    long endEncoderAtFrame;
    long endEncoderAtAudioBlock;
    int splitSizeMB;
    int expected;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

const FailureCase kFailureCases[] = {
    {"FrameReadFails", 30, -1, -1, -1, 0, kEncoderVideoFailed},
    {"FirstFrameFails", 0, -1, -1, -1, 0, kEncoderVideoFailed},
    {"AudioBlockMissing", -1, 5, -1, -1, 0, kEncoderAudioFailed},
    {"ProgramClosesMidJob", -1, -1, 30, -1, 0, kEncoderCancelled},
    // The audio thread is still coding then and must be stopped, not waited for.
    {"ProgramClosesWhileAudioIsRead", -1, -1, -1, 20, 0, kEncoderCancelled},
    {"SplitJobFails", 45, -1, -1, -1, 1, kEncoderVideoFailed},
};

class EncoderFailureEndToEnd : public EncoderModuleTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EncoderFailureEndToEnd, KeepsTheExistingFilesAndLeavesNothingBehind)
{
    const FailureCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.File("keep.mpg");
    WriteFile(output, "the earlier conversion");
    // This is the name a split job gives its first piece, so a piece put in place before the job
    // has succeeded would show here.
    WriteFile(folder.File("keep_1.mpg"), "the earlier first piece");
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 50, output);
    job.splitSizeMB = c.splitSizeMB;
    // Set after MakeJob, for this job alone: the second job below sets no trigger and has to
    // complete.
    Source().failAtFrame = c.failAtFrame;
    Source().failAtAudioBlock = c.failAtAudioBlock;
    Source().endEncoderAtFrame = c.endEncoderAtFrame;
    Source().endEncoderAtAudioBlock = c.endEncoderAtAudioBlock;

    EXPECT_EQ(Run(job), c.expected);
    EXPECT_EQ(ReadFile(output), "the earlier conversion");
    EXPECT_EQ(ReadFile(folder.File("keep_1.mpg")), "the earlier first piece");
    // The outer parentheses keep the macro from taking the comma in the list as the start of
    // another argument.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"keep.mpg", "keep_1.mpg"}));
    // All sound is read before the first picture, so a job that ends in the audio phase must not
    // have asked for a picture.
    if (c.failAtAudioBlock >= 0 || c.endEncoderAtAudioBlock >= 0) {
        EXPECT_EQ(Source().videoRequests, 0) << "the job went on after the audio phase ended it";
    }
    if (c.failAtFrame >= 0) {
        // Positions count from 0: a failure at frame 30 is the 31st request, and there must be no
        // further one.
        EXPECT_EQ(Source().videoRequests, c.failAtFrame + 1) << "the job went on after the failed frame";
    }

    // The module is ready for the next job afterwards.
    EncodeJob next = MakeJob(kOutputVcd, true, 352, 288, 10, output);
    // Also shows that the output left untouched by the failed job can still be replaced by a job
    // that succeeds.
    EXPECT_EQ(Run(next), kEncoderCompleted);
    EXPECT_EQ(DecodeProblems(output), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderFailureEndToEnd, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

using EncoderTemporaryEndToEnd = EncoderModuleTest;

/// Id of a process that has ended: a child forked, ended and reaped.
pid_t EndedProcess()
{
    ChildProcess child([] { return 0; });
    // Waiting reaps the child. Until then it would remain as a zombie, and its id would still look
    // like that of a running process.
    child.Wait();
    return child.Pid();
}

// A killed converter leaves its hidden temporary; the next job on the same output removes it,
// but never one whose writer still runs (two converters on one output) nor another output's.
TEST_F(EncoderTemporaryEndToEnd, RemovesOnlyTheLeftoversOfEndedWritersOfItsOwnOutput)
{
    const std::string dead = std::to_string(EndedProcess());
    // Waits for a signal until the end of the test, which kills it.
    ChildProcess liveChild([] { return pause(); });
    ASSERT_GT(liveChild.Pid(), 0);
    const std::string live = std::to_string(liveChild.Pid());
    struct Row {
        std::string name;
        bool split;
        bool removed;
    };
    // The names have the form dot, output name, process id, eight hex digits, ".part". A piece's
    // leftover such as clip_2 counts as the output's own just when the job is split.
    // ".clip.mpg.mpg." belongs to an output called clip.mpg.mpg, and the last row has no leading
    // dot, so it is no temporary.
    const std::vector<Row> rows = {
        {".clip.mpg." + dead + ".0badf00d.part", false, true},
        {".clip.mpg." + live + ".0badf00d.part", false, false},
        {".clip_2.mpg." + dead + ".0badf00d.part", true, true},
        {".clip_2.mpg." + dead + ".0badf00d.part", false, false},
        {".clip_2.mpg." + live + ".0badf00d.part", true, false},
        {".other.mpg." + dead + ".0badf00d.part", false, false},
        {".clip.mpg.mpg." + dead + ".0badf00d.part", false, false},
        // The names of earlier versions carry no process id: whose they are cannot be told.
        {".clip.mpg.0badf00d.part", false, false},
        {"clip.mpg." + dead + ".0badf00d.part", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + (row.split ? " (split job)" : ""));
        // A new folder for each row, so the job meets one leftover at a time and the counts below
        // can be 0 or 1.
        TempFolder folder;
        WriteFile(folder.File(row.name), "left by a writer");
        EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 10, folder.File("clip.mpg"));
        job.splitSizeMB = row.split ? 1 : 0;
        ASSERT_EQ(Run(job), kEncoderCompleted);
        const std::vector<std::string> entries = folder.Entries();
        EXPECT_EQ(std::count(entries.begin(), entries.end(), row.name), row.removed ? 0 : 1);
        // Counts every temporary, not just the planted one, so one left by the job itself is
        // noticed too.
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& e) { return e.find(".part") != std::string::npos; }),
                  row.removed ? 0 : 1);
    }
}

/// The hidden temporaries in folder.
std::vector<std::string> Temporaries(const TempFolder& folder)
{
    std::vector<std::string> found;
    for (const std::string& entry : folder.Entries())
        if (entry.size() > 5 && entry.compare(entry.size() - 5, 5, ".part") == 0)
            found.push_back(entry);
    return found;
}

struct LongNameCase {
    const char* label;
    /// The output's name: as long as a name may be, or nearly.
    std::string name;
    bool split;
    /// The piece the job writes, when split.
    std::string piece;
    /// Whose the leftover is when the next job starts: a writer that ended, or one that runs.
    bool writerEnded;
};

void PrintTo(const LongNameCase& c, std::ostream* out)
{
    *out << c.label;
}

/// 250 bytes: 123 two-byte characters and ".mpg".
const std::string kAccented = [] {
    std::string name;
    for (int i = 0; i < 123; ++i)
        name += "\xc3\xa9";
    return name + ".mpg";
}();

// A 250-byte name plus the leading dot, process id, hex digits and ".part" would pass 255 bytes,
// so the temporary has to shorten it. A piece of kAccented has 246 + 6 = 252 bytes. kAccented must
// stay defined above this table, which copies it while both are being initialised in order.
const LongNameCase kLongNameCases[] = {
    {"AsciiNameOfAKilledWriter", std::string(246, 'a') + ".mpg", false, "", true},
    {"AsciiNameOfALiveWriter", std::string(246, 'a') + ".mpg", false, "", false},
    {"LongestNameOfAKilledWriter", std::string(251, 'b') + ".mpg", false, "", true},
    {"AccentedPiecesOfAKilledWriter", kAccented, true, kAccented.substr(0, 246) + "_1.mpg", true},
    {"AccentedPiecesOfALiveWriter", kAccented, true, kAccented.substr(0, 246) + "_1.mpg", false},
};

class EncoderLongNameEndToEnd : public EncoderModuleTest, public ::testing::WithParamInterface<LongNameCase> {};

// A name the file system takes is a name the module writes: the hidden temporary beside it
// stays within the longest name, and a killed writer's leftover is still known as the output's.
TEST_P(EncoderLongNameEndToEnd, WritesTheOutputAndKnowsItsLeftovers)
{
    const LongNameCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.File(c.name);
    const std::string written = c.split ? c.piece : c.name;
    auto makeJob = [&] {
        EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 100, output);
        // 100 MB is far more than these 100 small pictures need, so the split job writes a single
        // piece, the "_1" name in the table.
        job.splitSizeMB = c.split ? 100 : 0;
        return job;
    };

    // A writer killed in the middle of its job leaves its temporary.
    const ProgramResult killed = RunInChild([&] {
        EncodeJob job = makeJob();
        Source().killAtFrame = 90;
        return LoadEncoderModule().start(&job);
    });
    // Ending by this signal shows that the job was cut off and did not return by itself, so it had
    // no chance to tidy up.
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const std::vector<std::string> left = Temporaries(folder);
    ASSERT_EQ(left.size(), 1u) << "entries: " << folder.Entries().size();
    const std::string& leftover = left.front();
    EXPECT_LE(leftover.size(), 255u);
    // Its name starts with as much of the output's name as fits, cut between two characters.
    const size_t mark = leftover.find('~');
    ASSERT_NE(mark, std::string::npos) << leftover;
    // The name is a dot, the part of the output's name that was kept, then '~'. Starting at 1 and
    // taking mark - 1 bytes leaves out both the dot and the mark.
    const std::string start = leftover.substr(1, mark - 1);
    EXPECT_EQ(c.name.compare(0, start.size(), start), 0) << leftover;
    // Looks at the first byte that was cut off. In UTF-8 a byte of the form 10xxxxxx continues a
    // character, so finding one here would mean the cut fell inside it, as between the C3 and A9
    // of an accented letter.
    EXPECT_NE(static_cast<unsigned char>(c.name[start.size()]) & 0xC0, 0x80) << leftover;

    // The leftover as a writer left it that still runs, when the case says so.
    ChildProcess liveWriter([] { return pause(); });
    std::string expectedLeft;
    if (!c.writerEnded) {
        // Six from the end is the last hex digit, so the search finds the dot before the digits,
        // and the next one finds the dot before the process id. In "x.123.0badf00d.part" these are
        // positions 5 and 1, and the id starts at 2.
        const size_t pidEnd = leftover.rfind('.', leftover.size() - 6);
        const size_t pidStart = leftover.rfind('.', pidEnd - 1) + 1;
        expectedLeft = leftover.substr(0, pidStart) + std::to_string(liveWriter.Pid()) + leftover.substr(pidEnd);
        // The killed writer's id no longer belongs to a running process. Putting the waiting
        // child's id in its place turns the same leftover into that of a live writer.
        std::filesystem::rename(folder.File(leftover), folder.File(expectedLeft));
    }

    EncodeJob job = makeJob();
    ASSERT_EQ(Run(job), kEncoderCompleted);
    // A live writer's leftover must remain under exactly its name, and the finished job must not
    // have added one of its own.
    EXPECT_EQ(Temporaries(folder), c.writerEnded ? std::vector<std::string>{} : std::vector<std::string>{expectedLeft});
    EXPECT_EQ(Probe(folder.File(written)).video["codec_name"], "mpeg1video");
    EXPECT_EQ(DecodeProblems(folder.File(written)), "");
}

INSTANTIATE_TEST_SUITE_P(Names, EncoderLongNameEndToEnd, ::testing::ValuesIn(kLongNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EncoderModuleTest, RefusesAPieceWhoseNameIsTooLongBeforeCodingTheJob)
{
    TempFolder folder;
    // 255 bytes: its pieces' names would have 257.
    EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 200, folder.File(std::string(251, 'c') + ".mpg"));
    job.splitSizeMB = 100;
    EXPECT_EQ(Run(job), kEncoderWriteFailed);
    // Fewer requests than pictures show that the job gave up before reading them all, not when it
    // came to name the finished piece.
    EXPECT_LT(Source().videoRequests, 200);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

using EncoderReentryEndToEnd = EncoderModuleTest;

TEST_F(EncoderReentryEndToEnd, RefusesASecondJobWhileOneRuns)
{
    TempFolder folder;
    EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 20, folder.File("first.mpg"));
    // The second start is made from inside the running job, at frame 5. It must be turned away as
    // busy while the first goes on to a clean end.
    Source().nestedStartAtFrame = 5;
    EXPECT_EQ(Run(job), kEncoderCompleted);
    EXPECT_EQ(Source().nestedStartResult, kEncoderBusy);
    EXPECT_EQ(DecodeProblems(folder.File("first.mpg")), "");
}

struct BadJobCase {
    const char* name;
    // Changes one field of a job that is otherwise valid, so the refusal can be put down to that
    // field. The lambdas capture nothing and so convert to this plain pointer.
    void (*spoil)(EncodeJob&);
    int expected;
};

void PrintTo(const BadJobCase& c, std::ostream* out)
{
    *out << c.name;
}

// The last row differs in its result: its fields are all acceptable, and the job fails when it
// comes to write in a folder that does not exist.
const BadJobCase kBadJobCases[] = {
    {"UnusedOutputType", [](EncodeJob& j) { j.outputType = 2; }, kEncoderBadJob},
    {"UnknownDisplayAspect", [](EncodeJob& j) { j.displayAspect = 1; }, kEncoderBadJob},
    {"ZeroWidth", [](EncodeJob& j) { j.frameWidth = 0; }, kEncoderBadJob},
    {"HugeHeight", [](EncodeJob& j) { j.frameHeight = 100000; }, kEncoderBadJob},
    {"NoFrames", [](EncodeJob& j) { j.lastFrameNumber = -1; }, kEncoderBadJob},
    {"NoOutputName", [](EncodeJob& j) { j.outputFileName = nullptr; }, kEncoderBadJob},
    {"NoVideoCallback", [](EncodeJob& j) { j.videoCallback = nullptr; }, kEncoderBadJob},
    {"AudioAt22050", [](EncodeJob& j) { j.sampleRate = 22050; }, kEncoderBadJob},
    {"FolderMissing", [](EncodeJob& j) { j.outputFileName = "/nonexistent-folder/x.mpg"; }, kEncoderWriteFailed},
};

class EncoderBadJob : public EncoderModuleTest, public ::testing::WithParamInterface<BadJobCase> {};

TEST_P(EncoderBadJob, IsRefusedWithoutWritingAnything)
{
    const BadJobCase& c = GetParam();
    TempFolder folder;
    EncodeJob job = MakeJob(kOutputVcd, true, 352, 288, 10, folder.File("bad.mpg"));
    c.spoil(job);
    EXPECT_EQ(Run(job), c.expected);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderBadJob, ::testing::ValuesIn(kBadJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no fixture, so it does not call init first. The calls must return their plain results with
// no job given and none running.
TEST(EncoderModuleEntryPoints, NullJobAndIdleCallsAreHarmless)
{
    EncoderModule& module = LoadEncoderModule();
    ASSERT_EQ(module.error, "");
    EXPECT_EQ(module.start(nullptr), kEncoderBadJob);
    EXPECT_EQ(module.show(), 0);
    EXPECT_EQ(module.option(nullptr), 0);
}

} // namespace
