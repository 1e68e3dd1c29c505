// Subtitles on the disc: where they come from and in which language, how their text is read,
// and what a player finds: lsdvd, HandBrake and ffprobe read the streams and their languages
// back, FFmpeg decodes the subpictures, whose times and pixels must be those libass draws;
// on a Video CD the text burnt into the picture lies on the picture and not on its bars.
#include "convert/FakeEncoderDialog.h"
#include "convert/SubpictureReduce.h"
#include "convert/SubtitleRender.h"
#include "convert/SubtitleTracks.h"
#include "convert/TestMedia.h"
#include "media/MediaFileTable.h"
#include "media/LanguageCodes.h"
#include "media/SubtitleSources.h"
#include "support/SharedFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
constexpr double kFrame = 1.0 / 25.0;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

/// film.mkv with an English ASS track, film.de.srt beside it, film.mp4 with a French
/// mov_text track, wide.avi (16:9, dark) with wide.srt, and two files in other encodings.
bool MakeSubtitleFiles(const std::string& folder)
{
    const auto file = [&](const std::string& name) { return folder + "/" + name; };
    WriteFile(file("english.srt"), "1\n00:00:00,200 --> 00:00:01,000\nHello world\n");
    WriteFile(file("film.de.srt"), "1\n00:00:00,400 --> 00:00:01,200\nHallo Welt\n\n"
                                   "2\n00:00:01,400 --> 00:00:01,880\nZweite Zeile\n");
    WriteFile(file("wide.srt"), "1\n00:00:00,000 --> 00:00:02,000\nWWWWWWWWWW\n");
    // "Grüße" in CP1252, and a file with bytes CP1252 leaves undefined.
    WriteFile(file("cp1252.srt"), "1\n00:00:00,000 --> 00:00:01,000\nGr\xFC\xDF" "e\n");
    WriteFile(file("bad.srt"), "1\n00:00:00,000 --> 00:00:01,000\n\x81\x8D\x8F\x90\n");
    std::string log;
    const std::vector<std::string> quiet = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), quiet.begin(), quiet.end());
        const bool made = RunProgramLog(arguments, &log) == 0;
        EXPECT_TRUE(made) << log;
        return made;
    };
    const std::string picture = "testsrc=size=160x120:rate=25:duration=2";
    const std::string sound = "sine=frequency=440:duration=2";
    return run({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-i", file("english.srt"), "-map", "0",
                "-map", "1", "-map", "2", "-c:v", "mjpeg", "-c:a", "pcm_s16le", "-c:s", "ass",
                "-metadata:s:s:0", "language=eng", file("film.mkv")})
        && run({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-i", file("english.srt"), "-map", "0",
                "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac", "-c:s", "mov_text",
                "-metadata:s:s:0", "language=fre", file("film.mp4")})
        && run({"-f", "lavfi", "-i", "color=c=0x202020:size=320x180:rate=25:duration=2", "-f", "lavfi", "-i", sound,
                "-c:v", "mjpeg", "-c:a", "pcm_s16le", file("wide.avi")});
}

const SharedFixtureSet kSubtitleFiles("subtitle-sources", MakeSubtitleFiles);

/// quenbar-cli convert with arguments; its exit code, with its output in log.
int Convert(std::vector<std::string> arguments, std::string& log)
{
    arguments.insert(arguments.begin(), {kCli, "convert", "--pal"});
    return RunProgramLog(arguments, &log);
}

/// Copies the named fixtures into folder.
void CopyFixtures(const TempFolder& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        std::filesystem::copy_file(kSubtitleFiles.File(name), folder.File(name));
}

TEST(SubtitleText, IsReadAsUtf8OrInTheCharset)
{
    struct Case {
        const char* about;
        std::string bytes;
        const char* charset;
        bool readable;
        std::string utf8;
    };
    const Case cases[] = {
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", "CP1252", true, "Gr\xC3\xBC\xC3\x9F" "e"},
        {"UTF-8 with its byte order mark", "\xEF\xBB\xBFHallo", "CP1252", true, "Hallo"},
        {"CP1252", "Gr\xFC\xDF" "e \x80", "CP1252", true, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {"ISO-8859-7 given", "\xE1\xE2", "ISO-8859-7", true, "\xCE\xB1\xCE\xB2"},
        {"a cut UTF-8 character is not UTF-8", "ab\xC3", "CP1252", true, "ab\xC3\x83"},
        {"neither UTF-8 nor CP1252", "\x81\x8D", "CP1252", false, ""},
    };
    for (const Case& c : cases) {
        std::string utf8;
        EXPECT_EQ(SubtitleTextAsUtf8(c.bytes, c.charset, utf8), c.readable) << c.about;
        if (c.readable) {
            EXPECT_EQ(utf8, c.utf8) << c.about;
        }
    }
}

TEST(SubtitleLanguage, ComesFromTheCodeOrTheFileName)
{
    struct Case {
        const char* code;
        const char* two;
    };
    for (const Case& c : {Case{"de", "de"}, Case{"ger", "de"}, Case{"deu", "de"}, Case{"ENG", "en"},
                          Case{"fre", "fr"}, Case{"xx", ""}, Case{"", ""}, Case{"english", ""}})
        EXPECT_EQ(DiscLanguageCode(c.code), c.two) << c.code;
    EXPECT_EQ(FileNameLanguage("/a/film.de.srt"), "de");
    EXPECT_EQ(FileNameLanguage("/a/film.por.ass"), "pt");
    EXPECT_EQ(FileNameLanguage("/a/film.srt"), "");
    EXPECT_EQ(FileNameLanguage("/a/film.forced.srt"), "");
}

TEST(SubtitleSources, BesideGivenThenTheInputsOwn)
{
    TempFolder folder;
    CopyFixtures(folder, {"film.mkv"});
    for (const char* name : {"film.srt", "film.de.srt", "film.fre.ass", "film.vtt", "film.forced.srt", "films.srt",
                             "other.srt", "film.de.txt"})
        WriteFile(folder.File(name), "");
    const std::vector<SubtitleSource> sources =
        FindSubtitleSources(folder.File("film.mkv"), {{folder.File("other.srt"), "it"}, {"/x/y.sv.srt", ""}});
    struct Expected {
        std::string path;
        int stream;
        const char* language;
    };
    const std::vector<Expected> expected = {
        {folder.File("film.srt"), -1, ""},       {folder.File("film.vtt"), -1, ""},
        {folder.File("film.de.srt"), -1, "de"},  {folder.File("film.fre.ass"), -1, "fr"},
        {folder.File("other.srt"), -1, "it"},    {"/x/y.sv.srt", -1, "sv"},
        {folder.File("film.mkv"), 2, "en"},
    };
    ASSERT_EQ(sources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sources[i].path, expected[i].path) << i;
        EXPECT_EQ(sources[i].stream, expected[i].stream) << i;
        EXPECT_EQ(sources[i].language, expected[i].language) << i;
        EXPECT_TRUE(sources[i].text) << i;
    }
}

TEST(SubtitleSources, TextStreamsAreReadWithTheirTimes)
{
    // ASS in Matroska, mov_text in MP4: both as libass's lines, timed from the first picture.
    for (const char* name : {"film.mkv", "film.mp4"}) {
        TextSubtitles text;
        std::string why;
        ASSERT_TRUE(ReadStreamSubtitles(kSubtitleFiles.File(name), 2, text, why)) << name << ": " << why;
        ASSERT_EQ(text.events.size(), 1u) << name;
        EXPECT_NEAR(text.events[0].startMs, 200, 1) << name;
        EXPECT_NEAR(text.events[0].durationMs, 800, 1) << name;
        EXPECT_NE(text.events[0].line.find("Hello world"), std::string::npos) << text.events[0].line;
        EXPECT_NE(text.header.find("[V4+ Styles]"), std::string::npos) << name;
    }
}

TEST(SubtitleTiming, FollowsTheFramesTheVideoShows)
{
    // Source time of each job frame: the selected range, its repeats and the input's own rate.
    struct Case {
        const char* about;
        int32_t selStart;
        int32_t repeat;
        double inputRate;
        int64_t jobFrame;
        int64_t ms;
    };
    const Case cases[] = {
        {"same rate", 0, 1, 25.0, 10, 400},
        {"from frame 50", 50, 1, 25.0, 10, 2400},
        {"each frame twice", 0, 2, 25.0, 11, 200},
        {"50 fps input in a 25 fps output", 0, 1, 50.0, 10, 400},
        {"12.5 fps input", 0, 1, 12.5, 10, 400},
    };
    const MediaFileRecord saved = MediaFileTable[0];
    for (const Case& c : cases) {
        MediaFileRecord& record = MediaFileTable[0];
        record.selStartFrame = c.selStart;
        record.frameRepeat = c.repeat;
        record.timePerFrame = static_cast<int64_t>(10'000'000 / c.inputRate);
        record.outputFrameCount = 1000;
        JobSegment segment;
        segment.input = 0;
        segment.firstJobFrame = 5;
        segment.timelineFrames = 1000;
        segment.frameRate = c.inputRate;
        EXPECT_EQ(SourceMillisecondsOf(segment, c.jobFrame + 5, 25.0), c.ms) << c.about;
    }
    MediaFileTable[0] = saved;
}

/// One decoded subpicture: when it shows and its pixels as colours (0 transparent).
struct DecodedSubpicture {
    double start = 0;
    double end = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colours;
};

/// The subpictures of stream id (0x20...) of an MPEG program stream, times from its first picture.
std::vector<DecodedSubpicture> DecodeSubpictures(const std::string& path, int id, const char* palette)
{
    std::vector<DecodedSubpicture> found;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0)
        return found;
    avformat_find_stream_info(file, nullptr);
    int stream = -1;
    double videoStart = 0;
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        if (file->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            videoStart = file->streams[i]->start_time * av_q2d(file->streams[i]->time_base);
        if (file->streams[i]->id == id)
            stream = static_cast<int>(i);
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    av_opt_set(decoder->priv_data, "palette", palette, 0);
    if (stream < 0 || avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        avformat_close_input(&file);
        return found;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(file, packet) >= 0) {
        AVSubtitle subtitle{};
        int got = 0;
        if (packet->stream_index == stream && avcodec_decode_subtitle2(decoder, &subtitle, &got, packet) >= 0 && got) {
            const double at = packet->pts * av_q2d(file->streams[stream]->time_base) - videoStart;
            for (unsigned r = 0; r < subtitle.num_rects; ++r) {
                const AVSubtitleRect& rect = *subtitle.rects[r];
                DecodedSubpicture picture{at + subtitle.start_display_time / 1000.0,
                                          at + subtitle.end_display_time / 1000.0, rect.x, rect.y, rect.w, rect.h, {}};
                const auto* colours = reinterpret_cast<const uint32_t*>(rect.data[1]);
                for (int y = 0; y < rect.h; ++y)
                    for (int x = 0; x < rect.w; ++x) {
                        const uint32_t colour = colours[rect.data[0][y * rect.linesize[0] + x]];
                        picture.colours.push_back((colour >> 24) == 0 ? 0 : colour);
                    }
                found.push_back(std::move(picture));
            }
            avsubtitle_free(&subtitle);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&file);
    return found;
}

/// Pixels where picture differs from what libass draws of subtitles at ms, reduced as the
/// conversion reduces it, on a PAL DVD frame; total receives the pixels either shows.
int DifferingPixels(const DecodedSubpicture& picture, const TextSubtitles& subtitles, int64_t ms, int& total)
{
    SubtitleRenderer renderer;
    EXPECT_TRUE(renderer.Load(subtitles, 720, 576, 4, 3));
    SubtitleCanvas canvas;
    bool changed = false;
    EXPECT_TRUE(renderer.Render(ms, canvas, changed));
    const SubpicturePalette palette = PaletteFor(renderer.Colours());
    ReducedSubpicture reduced;
    EXPECT_TRUE(ReduceToSubpicture(canvas, palette, reduced));
    const auto expectedAt = [&](int x, int y) -> uint32_t {
        if (x < reduced.x || y < reduced.y || x >= reduced.x + reduced.width || y >= reduced.y + reduced.height)
            return 0;
        return palette[reduced.indexes[(y - reduced.y) * reduced.width + (x - reduced.x)]];
    };
    const auto decodedAt = [&](int x, int y) -> uint32_t {
        if (x < picture.x || y < picture.y || x >= picture.x + picture.width || y >= picture.y + picture.height)
            return 0;
        return picture.colours[(y - picture.y) * picture.width + (x - picture.x)];
    };
    const auto near = [](uint32_t a, uint32_t b) {
        if ((a == 0) != (b == 0))
            return false;
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 16)
                return false;
        return true;
    };
    int differing = 0;
    total = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            const uint32_t expected = expectedAt(x, y);
            const uint32_t decoded = decodedAt(x, y);
            total += expected != 0 || decoded != 0;
            differing += !near(expected, decoded);
        }
    return differing;
}

TEST(SubtitlesOnDvd, PlayersFindEveryStreamWithItsLanguageAndTheTextAsLibassDrawsIt)
{
    TempFolder folder;
    CopyFixtures(folder, {"film.mkv", "film.de.srt", "bad.srt"});
    std::string log;
    // A file neither UTF-8 nor CP1252 is named and left out; the others make the disc.
    ASSERT_EQ(Convert({"--type", "dvd", "--disc-folder", folder.File("film.mkv"), "--subtitles",
                       folder.File("bad.srt") + ":fr", "--output", folder.File("film.mpg")},
                      log),
              0)
        << log;
    EXPECT_NE(log.find("bad.srt: the subtitles are neither UTF-8 nor CP1252; they are left out."), std::string::npos)
        << log;

    std::string listed;
    ASSERT_EQ(RunProgramLog({"lsdvd", "-s", "-P", folder.File("film.iso")}, &listed), 0) << listed;
    // White, black and the grey between, as dvdauthor writes them in YUV.
    EXPECT_NE(listed.find("Palette: eb8080 108080 7d8080 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("Subpictures: 02"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Language: de - Deutsch, Content: Undefined, Stream id: 0x20"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Language: en - English, Content: Undefined, Stream id: 0x21"), std::string::npos) << listed;

    std::string scanned;
    RunProgramLog({"HandBrakeCLI", "--scan", "-i", folder.File("film.iso")}, &scanned);
    EXPECT_NE(scanned.find("+ 1, Deutsch"), std::string::npos) << scanned;
    EXPECT_NE(scanned.find("+ 2, English"), std::string::npos) << scanned;

    std::string probed;
    RunProgramLog({"ffprobe", "-v", "error", "-show_entries", "stream=id,codec_name", "-of", "csv=p=0",
                   folder.File("film_dvd/VIDEO_TS/VTS_01_1.VOB")},
                  &probed);
    EXPECT_NE(probed.find("dvd_subtitle,0x20"), std::string::npos) << probed;
    EXPECT_NE(probed.find("dvd_subtitle,0x21"), std::string::npos) << probed;

    // The disc's palette as the conversion makes it for white text outlined in black.
    const char* palette = "ffffff,000000,7f7f7f,000000,000000,000000,000000,000000,"
                          "000000,000000,000000,000000,000000,000000,000000,000000";
    const std::vector<DecodedSubpicture> german = DecodeSubpictures(folder.File("film.mpg"), 0x20, palette);
    const std::vector<DecodedSubpicture> english = DecodeSubpictures(folder.File("film.mpg"), 0x21, palette);
    ASSERT_EQ(german.size(), 2u);
    ASSERT_EQ(english.size(), 1u);
    struct Timed {
        const DecodedSubpicture& picture;
        double start;
        double end;
    };
    for (const Timed& t : {Timed{german[0], 0.4, 1.2}, Timed{german[1], 1.4, 1.88}, Timed{english[0], 0.2, 1.0}}) {
        EXPECT_NEAR(t.picture.start, t.start, kFrame) << t.start;
        EXPECT_NEAR(t.picture.end, t.end, kFrame) << t.start;
    }

    // The output's subpictures, read back as an input's picture subtitles (in a folder without
    // film.de.srt), come out as they went in.
    TempFolder apart;
    std::filesystem::copy_file(folder.File("film.mpg"), apart.File("film.mpg"));
    ASSERT_EQ(Convert({"--type", "dvd", apart.File("film.mpg"), "--output", apart.File("again.mpg")}, log), 0) << log;
    const std::vector<DecodedSubpicture> germanAgain = DecodeSubpictures(apart.File("again.mpg"), 0x20, palette);
    ASSERT_EQ(germanAgain.size(), german.size());
    for (std::size_t i = 0; i < german.size(); ++i) {
        EXPECT_NEAR(germanAgain[i].start, german[i].start, kFrame) << i;
        EXPECT_NEAR(germanAgain[i].end, german[i].end, kFrame) << i;
        EXPECT_EQ(germanAgain[i].x, german[i].x) << i;
        EXPECT_EQ(germanAgain[i].y, german[i].y) << i;
        // A program stream holds no palette (a disc keeps it in its IFO): its decoder guesses
        // greys, so only where the picture shows is the same.
        ASSERT_EQ(germanAgain[i].colours.size(), german[i].colours.size()) << i;
        std::size_t shownDiffering = 0;
        for (std::size_t p = 0; p < german[i].colours.size(); ++p)
            shownDiffering += (germanAgain[i].colours[p] != 0) != (german[i].colours[p] != 0);
        EXPECT_EQ(shownDiffering, 0u) << i;
    }
    EXPECT_EQ(DecodeSubpictures(apart.File("again.mpg"), 0x21, palette).size(), english.size());

    SubtitleSource source{folder.File("film.de.srt"), -1, true, "de", false};
    TextSubtitles text;
    ASSERT_TRUE(ReadTextSource(source, kDefaultSubtitleCharset, text));
    for (const Timed& t : {Timed{german[0], 0.8, 0}, Timed{german[1], 1.6, 0}}) {
        int total = 0;
        const int differing = DifferingPixels(t.picture, text, static_cast<int64_t>(t.start * 1000), total);
        EXPECT_GT(total, 500) << t.start;
        EXPECT_LE(differing, total / 50) << t.start << ": " << differing << " of " << total;
    }
}

TEST(SubtitlesOnDvd, AJoinedInputsTrackFollowsTheOneBefore)
{
    // Stream 0x20 holds each input's first track: film.de.srt beside the first, the second's
    // own mov_text track, two seconds (the first input's length) later.
    TempFolder folder;
    CopyFixtures(folder, {"film.mkv", "film.de.srt"});
    // Under a name of its own, so that film.de.srt is not beside it too.
    std::filesystem::copy_file(kSubtitleFiles.File("film.mp4"), folder.File("other.mp4"));
    std::string log;
    ASSERT_EQ(Convert({"--type", "dvd", folder.File("film.mkv"), folder.File("other.mp4"), "--output",
                       folder.File("joined.mpg")},
                      log),
              0)
        << log;
    const char* palette = "ffffff,000000,7f7f7f";
    const std::vector<DecodedSubpicture> first = DecodeSubpictures(folder.File("joined.mpg"), 0x20, palette);
    ASSERT_EQ(first.size(), 3u);
    const double starts[] = {0.4, 1.4, 2.2};
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(first[i].start, starts[i], kFrame) << i;
    EXPECT_NEAR(first[2].end, 3.0, kFrame);
    // The second stream: the first input's ASS track; the second has no second track.
    const std::vector<DecodedSubpicture> second = DecodeSubpictures(folder.File("joined.mpg"), 0x21, palette);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(second[0].start, 0.2, kFrame);
}

using SubtitlesBurntIn = FakeEncoderDialogTest;

TEST_F(SubtitlesBurntIn, LieOnAVideoCdsPictureAndNotOnItsBars)
{
    CopyFixtures(folder, {"wide.avi", "wide.srt"});
    // A project whose input keeps its shape: a 16:9 picture on the 4:3 frame, between bars.
    ASSERT_TRUE(dialog->AppendInput(folder.File("wide.avi").c_str()));
    MediaFileRecord& record = MediaFileTable[0];
    record.scaleStretch = false;
    record.scaleAsIs = false;
    record.scaleKeepAspect = true;
    ASSERT_TRUE(dialog->SaveProject(folder.File("wide.qpf")));
    std::string log;
    ASSERT_EQ(Convert({"--project", folder.File("wide.qpf"), "--type", "vcd", "--burn-subtitles", "--output",
                       folder.File("wide.mpg")},
                      log),
              0)
        << log;
    const std::string raw = folder.File("frame.gray");
    ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", folder.File("wide.mpg"), "-vf",
                             "select=eq(n\\,25)", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw},
                            &log),
              0)
        << log;
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> gray((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(gray.size(), 352u * 288u);
    // A 16:9 picture on a 4:3 frame: 216 rows between bars of 36. The text sits at the
    // bottom of the picture, bright on its dark grey.
    const auto brightIn = [&](int firstRow, int endRow) {
        int bright = 0;
        for (int y = firstRow; y < endRow; ++y)
            for (int x = 0; x < 352; ++x)
                bright += gray[y * 352 + x] > 160;
        return bright;
    };
    EXPECT_GT(brightIn(180, 252), 100);
    EXPECT_EQ(brightIn(252, 288), 0);
    EXPECT_EQ(brightIn(0, 180), 0);
}

} // namespace
