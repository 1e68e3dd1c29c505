// Every audio track of a film on a DVD: quenbar-cli convert --type dvd on files of two and
// three audio streams, tagged or not, the default one not the first, joined with a file of
// fewer; read back by ffprobe (substreams 0x80 on, each with its own tone where it belongs and
// as long as the picture), lsdvd and HandBrake's scan (each track's language, unknown where
// the source tells none). A Video CD keeps the one default track.
#include "convert/TestMedia.h"
#include "support/SharedFixtures.h"
#include "support/ToneCheck.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// Makes a 160 x 120 clip of seconds at 25 fps whose audio streams are tones, each given as
/// "frequency:rate", with the extra ffmpeg options (tags, dispositions).
bool MakeTonesClip(const std::string& path, double seconds, const std::vector<std::string>& tones,
                   const std::vector<std::string>& options)
{
    const std::string length = std::to_string(seconds);
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=s=160x120:r=25:d=" + length};
    for (const std::string& tone : tones) {
        const std::size_t colon = tone.find(':');
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "sine=frequency=" + tone.substr(0, colon) + ":sample_rate="
                                               + tone.substr(colon + 1) + ":duration=" + length});
    }
    for (std::size_t i = 0; i <= tones.size(); ++i)
        arguments.insert(arguments.end(), {"-map", std::to_string(i)});
    arguments.insert(arguments.end(), {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le"});
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path);
    return RunProgramLog(arguments) == 0;
}

const SharedFixtureSet kTrackFiles("audio-tracks", [](const std::string& folder) {
    // German first and default, English second.
    return MakeTonesClip(folder + "/two.mkv", 1.2, {"440:48000", "1000:48000"},
                         {"-metadata:s:a:0", "language=ger", "-metadata:s:a:1", "language=eng"})
        // German, English at 44100 Hz and the default, a third without a language.
        && MakeTonesClip(folder + "/three.mkv", 1.2, {"440:48000", "1000:44100", "660:48000"},
                         {"-metadata:s:a:0", "language=ger", "-metadata:s:a:1", "language=eng", "-disposition:a:0",
                          "0", "-disposition:a:1", "default"})
        // One stream, no tag: AVI has none.
        && MakeTonesClip(folder + "/one.avi", 0.8, {"550:44100"}, {});
});

/// A stretch of a track, in seconds of the output, and the tone it holds (0: silence).
struct Stretch {
    double from;
    double to;
    double frequency;
};

struct TracksCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> inputs;
    /// Per track, in the order of the substreams, its stretches.
    std::vector<std::vector<Stretch>> tracks;
    /// The tracks' languages as lsdvd names them ("xx" for unknown); empty for a Video CD.
    std::vector<std::string> languages;
};

void PrintTo(const TracksCase& c, std::ostream* out)
{
    *out << c.name;
}

const TracksCase kCases[] = {
    {"EveryTrackTheDefaultFirst", {}, {"three.mkv"},
     {{{0.2, 1.0, 1000}}, {{0.2, 1.0, 440}}, {{0.2, 1.0, 660}}}, {"en", "de", "xx"}},
    {"TheDefaultTrackAlone", {"--audio", "first"}, {"three.mkv"}, {{{0.2, 1.0, 1000}}}, {"en"}},
    // A language no stream is tagged with names the next stream without a tag.
    {"TheLanguagesNamed", {"--audio", "de,fr"}, {"three.mkv"}, {{{0.2, 1.0, 440}}, {{0.2, 1.0, 660}}},
     {"de", "fr"}},
    // Track 2 of the second input does not exist: silence, and the first input's language.
    {"JoinedWithFewerTracks", {}, {"two.mkv", "one.avi"},
     {{{0.2, 1.1, 440}, {1.3, 1.9, 550}}, {{0.2, 1.1, 1000}, {1.3, 1.9, 0}}}, {"de", "en"}},
    {"VideoCdKeepsTheDefault", {"--type", "vcd"}, {"three.mkv"}, {{{0.2, 1.0, 1000}}}, {}},
};

/// The languages lsdvd lists for the first title, in order.
std::vector<std::string> LsdvdLanguages(const std::string& iso)
{
    std::string out;
    RunProgramLog({"lsdvd", "-a", iso}, &out);
    std::vector<std::string> languages;
    const std::regex line(R"(Audio: \d+, Language: (\w+) -)");
    for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m)
        languages.push_back((*m)[1]);
    return languages;
}

class AudioTracksTest : public ::testing::TestWithParam<TracksCase> {};

TEST_P(AudioTracksTest, EachTrackHoldsItsStreamAndItsLanguage)
{
    const TracksCase& c = GetParam();
    ASSERT_FALSE(kTrackFiles.Folder().empty());
    TempFolder folder;
    const bool dvd = !c.languages.empty();
    std::vector<std::string> arguments = {QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--pal", "--type", "dvd"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (dvd)
        arguments.push_back("--disc");
    arguments.insert(arguments.end(), {"--output", folder.File("t.mpg")});
    for (const std::string& input : c.inputs)
        arguments.push_back(kTrackFiles.File(input));
    std::string log;
    ASSERT_EQ(RunProgramLog(arguments, &log), 0) << log;
    const std::string output = folder.File("t.mpg");

    const int rate = dvd ? 48000 : 44100;
    std::string expected;
    for (std::size_t k = 0; k < c.tracks.size(); ++k) {
        char id[8];
        std::snprintf(id, sizeof id, "0x%x", 0x80 + static_cast<int>(k));
        expected += dvd ? "ac3,48000," + std::string(id) + "\n" : "mp2,44100,0x1c0\n";
    }
    std::string streams;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name,sample_rate,id",
                   "-of", "csv=p=0", output},
                  &streams);
    EXPECT_EQ(streams, expected);
    const double pictureSeconds = CountVideoFrames(output) / 25.0;
    for (std::size_t k = 0; k < c.tracks.size(); ++k) {
        for (const Stretch& stretch : c.tracks[k]) {
            const ToneFit fit = FitTone(output, static_cast<int>(k), stretch.frequency > 0 ? stretch.frequency : 1000,
                                        rate, stretch.from, stretch.to);
            ASSERT_TRUE(fit.read) << "track " << k;
            // Every AC-3 or MP2 frame of the track is coded; the last is padded.
            EXPECT_NEAR(fit.seconds, pictureSeconds, 0.04) << "track " << k;
            // AC-3 at 448 kbit/s keeps a tone above 70 dB when it is resampled once at most;
            // samples dropped or repeated on the way (48 to 44.1 to 48 kHz) leave less than 40.
            // MP2 at 224 kbit/s keeps it near 37 dB.
            if (stretch.frequency > 0)
                EXPECT_GT(fit.snrDb, dvd ? 55.0 : 30.0) << "track " << k << " at " << stretch.from;
            else
                EXPECT_LT(fit.amplitude, 30.0) << "track " << k << " at " << stretch.from;
        }
    }
    if (!dvd)
        return;
    const std::string iso = folder.File("t.iso");
    EXPECT_EQ(LsdvdLanguages(iso), c.languages);
    if (c.languages.size() == 3) {
        // HandBrake reads the same languages, by their three-letter codes.
        std::string scan;
        RunProgramLog({"HandBrakeCLI", "--scan", "-i", iso}, &scan);
        EXPECT_NE(scan.find("+ 1, English (AC3)"), std::string::npos) << scan;
        EXPECT_NE(scan.find("(iso639-2: deu)"), std::string::npos) << scan;
        EXPECT_NE(scan.find("(iso639-2: und)"), std::string::npos) << scan;
    }
}

INSTANTIATE_TEST_SUITE_P(Films, AudioTracksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
