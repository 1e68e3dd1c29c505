// Files as phones, recorders, browsers and TV cards produce them, converted to
// PAL DVD with quenbar-cli, and what a viewer would notice measured in the
// output: the white flashes in the picture and the bursts of tone in the sound
// land together, the output is as long as the input, a tone survives a change
// of layout, the picture is upright and the colour bars keep their colours.
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
constexpr double kOutputRate = 25.0;
/// One PAL frame, plus the 5 ms over which the sound is measured.
constexpr double kTogether = 1.0 / kOutputRate + 0.005;

/// The marks every clip carries: a white picture and a 1 kHz burst for 0.2 s at t = 1, 3, 5, ...
const std::string kFlashes = "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t,2),1,1.2)'";
const std::string kBursts = "aevalsrc='0.5*sin(2*PI*1000*t)*between(mod(t,2),1,1.2)':s=48000";

bool Ffmpeg(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    std::string log;
    const int code = RunProgramLog(arguments, &log);
    EXPECT_EQ(code, 0) << log;
    return code == 0;
}

/// The marked clip of the given length: video at 25 frames per second, sound at 48000 Hz.
std::vector<std::string> MarkedSources(double seconds)
{
    const std::string length = std::to_string(seconds);
    return {"-f", "lavfi", "-i", "color=c=black:s=160x120:r=25:d=" + length + "," + kFlashes,
            "-f", "lavfi", "-i", kBursts + ":d=" + length};
}

std::string MakeMarked(const std::string& path, double seconds, const std::vector<std::string>& codecs)
{
    std::vector<std::string> arguments = MarkedSources(seconds);
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    arguments.push_back(path);
    Ffmpeg(arguments);
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// ---------------------------------------------------------------------------
// The clips.

/// Variable frame rate: frames between the marks are missing, so the pictures around them
/// last 0.44 s instead of 0.04 s.
std::string VariableRate(const TempFolder& folder)
{
    const std::string steady = MakeMarked(folder.File("steady.mkv"), 6, {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
    const std::string path = folder.File("vfr.mkv");
    Ffmpeg({"-i", steady, "-vf", "select='lt(mod(t,2),0.3)+gt(mod(t,2),0.7)'", "-fps_mode", "vfr", "-c:v", "mpeg4",
            "-q:v", "3", "-c:a", "aac", path});
    return path;
}

/// Sound that starts two seconds after the picture (a whole period of the marks later).
std::string AudioLate(const TempFolder& folder)
{
    const std::string source = MakeMarked(folder.File("source.mkv"), 6, {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
    const std::string path = folder.File("audio-late.ts");
    Ffmpeg({"-i", source, "-itsoffset", "2", "-i", source, "-map", "0:v", "-map", "1:a", "-c:v", "mpeg2video",
            "-q:v", "3", "-c:a", "mp2", path});
    return path;
}

std::string VideoLate(const TempFolder& folder)
{
    const std::string source = MakeMarked(folder.File("source.mkv"), 6, {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
    const std::string path = folder.File("video-late.ts");
    Ffmpeg({"-itsoffset", "2", "-i", source, "-i", source, "-map", "0:v", "-map", "1:a", "-c:v", "mpeg2video",
            "-q:v", "3", "-c:a", "mp2", path});
    return path;
}

/// Two recordings appended byte by byte: the clock starts again in the middle.
std::string AppendedTransportStreams(const TempFolder& folder)
{
    const std::string part =
        MakeMarked(folder.File("part.ts"), 6, {"-c:v", "mpeg2video", "-q:v", "3", "-c:a", "mp2"});
    const std::string bytes = ReadFile(part);
    const std::string path = folder.File("appended.ts");
    WriteFile(path, bytes + bytes);
    return path;
}

/// A recording whose 33-bit clock wraps to 0 two seconds in.
std::string ClockWraps(const TempFolder& folder)
{
    const std::string source = MakeMarked(folder.File("source.mkv"), 6, {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
    const std::string path = folder.File("wrap.ts");
    // 2^33 ticks of 90 kHz are 95443.7 s.
    Ffmpeg({"-i", source, "-c:v", "mpeg2video", "-q:v", "3", "-c:a", "mp2", "-output_ts_offset", "95441.7", path});
    return path;
}

/// A transport stream whose pictures turn from 160x120 to 320x240 half way.
std::string PictureSizeChange(const TempFolder& folder)
{
    const std::string small = MakeMarked(folder.File("small.ts"), 4, {"-c:v", "mpeg2video", "-q:v", "3", "-c:a", "mp2"});
    std::vector<std::string> arguments = MarkedSources(4);
    for (const char* argument : {"-vf", "scale=320:240", "-c:v", "mpeg2video", "-q:v", "3", "-c:a", "mp2"})
        arguments.push_back(argument);
    const std::string large = folder.File("large.ts");
    arguments.push_back(large);
    Ffmpeg(arguments);
    const std::string path = folder.File("sizes.ts");
    Ffmpeg({"-i", "concat:" + small + "|" + large, "-c", "copy", path});
    return path;
}

/// A WebM written to a pipe, as browsers and recorders do: no index in the file, and the length
/// it states is that of its first two-second piece while it holds three.
std::string WebmWithoutDuration(const TempFolder& folder)
{
    const std::string piece = MakeMarked(folder.File("piece.webm"), 2,
                                         {"-c:v", "libvpx", "-b:v", "300k", "-c:a", "libopus"});
    const std::string list = folder.File("pieces.txt");
    std::ofstream(list) << "file '" << piece << "'\nfile '" << piece << "'\nfile '" << piece << "'\n";
    const ProgramResult run = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "concat", "-safe", "0", "-i",
                                          list, "-c", "copy", "-f", "webm", "pipe:1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string path = folder.File("piped.webm");
    WriteFile(path, run.out);
    return path;
}

/// Stereo tone for three seconds, then mono tone for three, in one transport stream.
std::string LayoutChange(const TempFolder& folder)
{
    const std::string stereo = folder.File("stereo.ts");
    const std::string mono = folder.File("mono.ts");
    for (const auto& [path, channels] : {std::pair{stereo, "2"}, std::pair{mono, "1"}})
        Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=160x120:r=25:d=3", "-f", "lavfi", "-i",
                "sine=f=440:r=48000:d=3", "-ac", channels, "-c:v", "mpeg2video", "-c:a", "mp2", path});
    const std::string path = folder.File("layout.ts");
    Ffmpeg({"-i", "concat:" + stereo + "|" + mono, "-c", "copy", path});
    return path;
}

/// A portrait phone clip: stored lying down (white band on the left), shown turned by its display matrix.
std::string Rotated(const TempFolder& folder)
{
    const std::string stored = folder.File("stored.mp4");
    Ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=160x120:r=25:d=4,drawbox=x=0:y=0:w=40:h=120:color=white:t=fill",
            "-f", "lavfi", "-i", "sine=d=4", "-c:v", "libx264", "-c:a", "aac", stored});
    const std::string path = folder.File("rotated.mp4");
    Ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
    return path;
}

/// An MP4 with a red cover picture besides its marked video.
std::string CoverArt(const TempFolder& folder)
{
    const std::string cover = folder.File("cover.png");
    Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", cover});
    std::vector<std::string> arguments = {"-i", cover};
    for (const std::string& argument : MarkedSources(6))
        arguments.push_back(argument);
    for (const char* argument : {"-map", "0:v", "-map", "1:v", "-map", "2:a", "-c:v:0", "png", "-disposition:v:0",
                                 "attached_pic", "-c:v:1", "libx264", "-c:a", "aac"})
        arguments.push_back(argument);
    const std::string path = folder.File("cover.mp4");
    arguments.push_back(path);
    Ffmpeg(arguments);
    return path;
}

/// 1280x720 with four 75 % bars (red, green, blue, yellow), BT.709 and declared so.
std::string HdBars(const TempFolder& folder)
{
    std::string graph;
    const char* colours[] = {"0xBF0000", "0x00BF00", "0x0000BF", "0xBFBF00"};
    for (int i = 0; i < 4; ++i)
        graph += std::string("color=c=") + colours[i] + ":s=320x720:r=25:d=2,format=rgb24[b" + std::to_string(i) + "];";
    graph += "[b0][b1][b2][b3]hstack=4,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[v];sine=d=2[a]";
    const std::string path = folder.File("bars.mp4");
    Ffmpeg({"-filter_complex", graph, "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-qp", "0", "-colorspace",
            "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac", path});
    return path;
}

/// Motion JPEG whose picture at 2.4 s is overwritten with garbage.
std::string CorruptPacket(const TempFolder& folder)
{
    const std::string path = MakeMarked(folder.File("damaged.avi"), 6, {"-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le"});
    const ProgramResult packets = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                              "packet=pos,size", "-of", "compact=p=0:nk=0", path});
    std::istringstream lines(packets.out);
    std::string line;
    for (int i = 0; i <= 60 && std::getline(lines, line); ++i) {
    }
    // line is "size=N|pos=P" of packet 60.
    const long size = std::atol(line.c_str() + line.find("size=") + 5);
    const long pos = std::atol(line.c_str() + line.find("pos=") + 4);
    EXPECT_GT(size, 0) << packets.out;
    std::string bytes = ReadFile(path);
    if (size > 0 && pos > 0 && pos + size <= static_cast<long>(bytes.size()))
        std::memset(bytes.data() + pos, 0x55, static_cast<size_t>(size));
    WriteFile(path, bytes);
    return path;
}

// ---------------------------------------------------------------------------
// What the output shows.

double StreamStart(const std::string& path, const char* type)
{
    const ProgramResult run = RunProgram({"ffprobe", "-v", "error", "-select_streams", std::string(type) + ":0",
                                          "-show_entries", "stream=start_time", "-of", "csv=p=0", path});
    return std::atof(run.out.c_str());
}

struct Viewing {
    /// Times at which a white picture or a burst of tone begins, from the start of the output.
    std::vector<double> flashes;
    std::vector<double> bursts;
    double videoSeconds = 0;
    double audioSeconds = 0;
    /// Loudness (root mean square) of the last second of the sound.
    double lastSecondLoudness = 0;
};

Viewing View(const std::string& path)
{
    Viewing viewing;
    const double videoStart = StreamStart(path, "v");
    const double audioStart = StreamStart(path, "a");
    const double origin = std::min(videoStart, audioStart);
    const ProgramResult video = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                                            "scale=16:12,format=gray", "-f", "rawvideo", "-"});
    const size_t frameBytes = 16 * 12;
    bool wasOn = false;
    const size_t frames = video.out.size() / frameBytes;
    for (size_t i = 0; i < frames; ++i) {
        long sum = 0;
        for (size_t p = 0; p < frameBytes; ++p)
            sum += static_cast<unsigned char>(video.out[i * frameBytes + p]);
        const bool on = sum / static_cast<long>(frameBytes) > 128;
        if (on && !wasOn)
            viewing.flashes.push_back(videoStart - origin + i / kOutputRate);
        wasOn = on;
    }
    viewing.videoSeconds = frames / kOutputRate;

    constexpr int kRate = 8000;
    constexpr size_t kWindow = 40;
    const ProgramResult audio = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-ac", "1", "-ar",
                                            std::to_string(kRate), "-f", "s16le", "-"});
    const size_t samples = audio.out.size() / 2;
    std::vector<int16_t> pcm(samples);
    std::memcpy(pcm.data(), audio.out.data(), samples * 2);
    wasOn = false;
    for (size_t w = 0; w + kWindow <= samples; w += kWindow) {
        int peak = 0;
        for (size_t s = w; s < w + kWindow; ++s)
            peak = std::max(peak, std::abs(static_cast<int>(pcm[s])));
        const bool on = peak > 3000;
        if (on && !wasOn)
            viewing.bursts.push_back(audioStart - origin + static_cast<double>(w) / kRate);
        wasOn = on;
    }
    viewing.audioSeconds = static_cast<double>(samples) / kRate;
    double energy = 0;
    const size_t from = samples > kRate ? samples - kRate : 0;
    for (size_t s = from; s < samples; ++s)
        energy += static_cast<double>(pcm[s]) * pcm[s];
    viewing.lastSecondLoudness = samples > from ? std::sqrt(energy / static_cast<double>(samples - from)) : 0;
    return viewing;
}

/// Marks of one stream that have a mark of the other within one frame.
int Together(const std::vector<double>& marks, const std::vector<double>& others)
{
    int count = 0;
    for (double mark : marks) {
        for (double other : others) {
            if (std::fabs(mark - other) <= kTogether) {
                ++count;
                break;
            }
        }
    }
    return count;
}

std::string Describe(const std::vector<double>& times)
{
    std::ostringstream text;
    for (double t : times)
        text << t << " ";
    return text.str();
}

/// The red, green and blue of the output's middle picture at (x, y) of 720x576.
std::array<int, 3> PixelAt(const std::string& path, double seconds, int x, int y)
{
    const ProgramResult run = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(seconds), "-i",
                                          path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const size_t at = (static_cast<size_t>(y) * 720 + static_cast<size_t>(x)) * 3;
    if (run.out.size() < at + 3)
        return {-1, -1, -1};
    return {static_cast<unsigned char>(run.out[at]), static_cast<unsigned char>(run.out[at + 1]),
            static_cast<unsigned char>(run.out[at + 2])};
}

// ---------------------------------------------------------------------------

enum Check : unsigned {
    kMarks = 1,
    kToneAtEnd = 2,
    kUpright = 4,
    kBarColours = 8,
    kOneWarning = 16,
};

struct RealInputCase {
    const char* label;
    std::function<std::string(const TempFolder&)> make;
    /// Length of the input: the later stream's end.
    double seconds;
    unsigned checks;
    /// Flashes, bursts and the marks of the later-starting stream that meet a mark of the other.
    int flashes = 0;
    int bursts = 0;
    int together = 0;
};

void PrintTo(const RealInputCase& c, std::ostream* out)
{
    *out << c.label;
}

class RealInputsEndToEndTest : public ::testing::TestWithParam<RealInputCase> {};

TEST_P(RealInputsEndToEndTest, ConvertsAsAViewerExpects)
{
    const RealInputCase& c = GetParam();
    TempFolder folder;
    const std::string input = c.make(folder);
    ASSERT_TRUE(std::filesystem::exists(input));
    const std::string output = folder.File("out.mpg");
    std::string log;
    ASSERT_EQ(RunProgramLog({kCli, "convert", "--type", "dvd", "--pal", "--output", output, input}, &log), 0) << log;
    const Viewing viewing = View(output);

    // Whole: as long as the input, picture and sound alike (within two frames).
    EXPECT_NEAR(viewing.videoSeconds, c.seconds, 2 / kOutputRate);
    EXPECT_NEAR(viewing.audioSeconds, c.seconds, 2 / kOutputRate);

    if (c.checks & kMarks) {
        const std::string marks = "flashes " + Describe(viewing.flashes) + "bursts " + Describe(viewing.bursts);
        EXPECT_EQ(static_cast<int>(viewing.flashes.size()), c.flashes) << marks;
        EXPECT_EQ(static_cast<int>(viewing.bursts.size()), c.bursts) << marks;
        EXPECT_EQ(Together(viewing.flashes, viewing.bursts), c.together) << marks;
        EXPECT_EQ(Together(viewing.bursts, viewing.flashes), c.together) << marks;
    }
    if (c.checks & kToneAtEnd) {
        EXPECT_GT(viewing.lastSecondLoudness, 1000.0);
    }
    if (c.checks & kUpright) {
        // Shown upright, the white band of the stored picture lies along the bottom.
        const auto top = PixelAt(output, 1.0, 360, 40);
        const auto bottom = PixelAt(output, 1.0, 360, 540);
        EXPECT_LT(top[1], 40);
        EXPECT_GT(bottom[1], 200);
    }
    if (c.checks & kBarColours) {
        const std::array<int, 3> expected[] = {{191, 0, 0}, {0, 191, 0}, {0, 0, 191}, {191, 191, 0}};
        for (int bar = 0; bar < 4; ++bar) {
            const auto seen = PixelAt(output, 1.0, 90 + 180 * bar, 288);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(seen[channel], expected[bar][channel], 6) << "bar " << bar << " channel " << channel;
        }
    }
    if (c.checks & kOneWarning) {
        size_t warnings = 0;
        for (size_t at = log.find("Warning: Damaged data"); at != std::string::npos;
             at = log.find("Warning: Damaged data", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, 1u) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealInputsEndToEndTest,
    ::testing::Values(RealInputCase{"VariableFrameRate", VariableRate, 6.0, kMarks, 3, 3, 3},
                      RealInputCase{"AudioStartsLate", AudioLate, 8.0, kMarks, 3, 3, 2},
                      RealInputCase{"VideoStartsLate", VideoLate, 8.0, kMarks, 3, 3, 2},
                      RealInputCase{"AppendedTransportStreams", AppendedTransportStreams, 12.0, kMarks, 6, 6, 6},
                      RealInputCase{"ClockWraps", ClockWraps, 6.0, kMarks, 3, 3, 3},
                      RealInputCase{"PictureSizeChanges", PictureSizeChange, 8.0, kMarks, 4, 4, 4},
                      RealInputCase{"WebmWithoutDuration", WebmWithoutDuration, 6.0, kMarks, 3, 3, 3},
                      RealInputCase{"StereoTurnsMono", LayoutChange, 6.0, kToneAtEnd},
                      RealInputCase{"Rotated", Rotated, 4.0, kUpright},
                      RealInputCase{"CoverArtMp4", CoverArt, 6.0, kMarks, 3, 3, 3},
                      RealInputCase{"HdBt709Bars", HdBars, 2.0, kBarColours},
                      RealInputCase{"OneCorruptPacket", CorruptPacket, 6.0, kMarks | kOneWarning, 3, 3, 3}),
    [](const ::testing::TestParamInfo<RealInputCase>& info) { return std::string(info.param.label); });

} // namespace
