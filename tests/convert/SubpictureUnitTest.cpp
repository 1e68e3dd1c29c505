// A DVD subpicture unit holds at most 53,220 bytes: the reckoning of a unit's bytes against
// libavcodec's DVD subtitle encoder, the fewer colours that bring a unit too long within the
// limit, and quenbar-cli on a subtitle too large for any unit (refused by name, nothing
// written) and on one that fits only in fewer colours (coded, every unit within the limit).
#include "convert/SubpictureReduce.h"
#include "convert/TestMedia.h"
#include "platform/AvOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

ReducedSubpicture Pattern(int width, int height, const std::function<uint8_t(int x, int y)>& index)
{
    ReducedSubpicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.indexes.push_back(index(x, y));
    return picture;
}

/// Bytes of the unit libavcodec's DVD subtitle encoder codes picture in, as the module calls it.
int EncodedUnitBytes(const ReducedSubpicture& picture)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (codec == nullptr)
        return -1;
    CodecContextPtr coder(avcodec_alloc_context3(codec));
    coder->width = 720;
    coder->height = 576;
    coder->time_base = {1, 90000};
    av_opt_set(coder->priv_data, "palette",
               "000000,ffffff,202020,808080,ff0000,00ff00,0000ff,ffff00,00ffff,ff00ff,101010,303030,404040,505050,"
               "606060,707070",
               0);
    if (avcodec_open2(coder.get(), codec, nullptr) < 0)
        return -1;
    std::vector<uint8_t> pixels = picture.indexes;
    uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF202020, 0xFF808080};
    AVSubtitleRect rect{};
    AVSubtitleRect* rects[] = {&rect};
    rect.x = picture.x;
    rect.y = picture.y;
    rect.w = picture.width;
    rect.h = picture.height;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = pixels.data();
    rect.linesize[0] = picture.width;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitle subtitle{};
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.end_display_time = 1000;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(picture.width) * picture.height + 4096);
    return avcodec_encode_subtitle(coder.get(), buffer.data(), static_cast<int>(buffer.size()), &subtitle);
}

uint8_t Noise(int x, int y)
{
    return static_cast<uint8_t>((static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 13 & 3);
}

// The reckoning never says less than the encoder codes, and says at most a unit's control
// bytes more, over short, long and capped runs, both fields, and a noisy full frame.
TEST(SubpictureUnit, TheReckoningFollowsTheEncoder)
{
    const struct {
        const char* name;
        ReducedSubpicture picture;
    } cases[] = {
        {"transparent", Pattern(16, 2, [](int, int) { return kSubpictureTransparent; })},
        {"one run a row", Pattern(720, 4, [](int, int) { return kSubpictureFill; })},
        {"single pixels", Pattern(720, 8, [](int x, int) { return static_cast<uint8_t>(1 + x % 3); })},
        {"runs of 5", Pattern(700, 6, [](int x, int) { return static_cast<uint8_t>(x / 5 % 4); })},
        {"runs of 20", Pattern(700, 6, [](int x, int) { return static_cast<uint8_t>(x / 20 % 4); })},
        {"runs past 255", Pattern(720, 2, [](int x, int) { return static_cast<uint8_t>(x < 600 ? 1 : 2); })},
        {"fields apart", Pattern(300, 10, [](int x, int y) { return static_cast<uint8_t>(y % 2 ? x / 7 % 4 : 0); })},
        {"noise", Pattern(720, 120, Noise)},
    };
    for (const auto& c : cases) {
        const int encoded = EncodedUnitBytes(c.picture);
        ASSERT_GT(encoded, 0) << c.name;
        const uint64_t reckoned = SubpictureUnitBytes(c.picture);
        EXPECT_GE(reckoned, static_cast<uint64_t>(encoded)) << c.name;
        EXPECT_LE(reckoned, static_cast<uint64_t>(encoded) + 24) << c.name;
    }
}

// A unit too long in four colours that fits in three is coded in three: its anti-alias pixels
// take the outline's colour; one too long even so is left as it is, and says its bytes.
TEST(SubpictureUnit, AUnitTooLongIsCodedInFewerColoursOrRefused)
{
    ReducedSubpicture edges = Pattern(720, 576, [](int x, int) {
        return static_cast<uint8_t>(x % 2 ? kSubpictureAntiAlias : kSubpictureOutline);
    });
    ASSERT_GT(SubpictureUnitBytes(edges), kSubpictureUnitMostBytes);
    uint64_t bytes = 0;
    EXPECT_TRUE(FitSubpictureUnit(edges, bytes));
    EXPECT_LE(bytes, kSubpictureUnitMostBytes);
    EXPECT_EQ(bytes, SubpictureUnitBytes(edges));
    for (uint8_t index : edges.indexes)
        EXPECT_EQ(index, kSubpictureOutline);

    ReducedSubpicture small = Pattern(200, 40, Noise);
    const ReducedSubpicture before = small;
    EXPECT_TRUE(FitSubpictureUnit(small, bytes));
    EXPECT_EQ(small.indexes, before.indexes);

    ReducedSubpicture stripes = Pattern(720, 576, [](int x, int) {
        return static_cast<uint8_t>(x % 2 ? kSubpictureFill : kSubpictureOutline);
    });
    EXPECT_FALSE(FitSubpictureUnit(stripes, bytes));
    EXPECT_GT(bytes, kSubpictureUnitMostBytes);
    EXPECT_EQ(EncodedUnitBytes(stripes) > static_cast<int>(kSubpictureUnitMostBytes), true);
}

/// An ASS file of one event shown from 0.5 s to 1.5 s: rows lines of text at font size size,
/// wrapped by libass or not.
std::string DenseEvent(const std::string& text, int rows, int size, bool wrap)
{
    std::string lines;
    for (int i = 0; i < rows; ++i)
        lines += (i ? "\\N" : "") + text;
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 720\nPlayResY: 576\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,Sans,20,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,"
           "10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,{"
        + std::string(wrap ? "" : "\\q2") + "\\fs" + std::to_string(size) + "}" + lines + "\n";
}

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A subtitle of thin strokes over the whole frame: too long for a unit in any colours, the
// conversion is refused in one line that names the file and the cause, and writes nothing. A
// smaller one is coded in fewer colours, and every unit of the output stays within the limit.
TEST(SubpictureUnit, AHugeEventIsRefusedByNameAndALargeOneIsCodedWithinTheLimit)
{
    TempFolder folder;
    ClipSpec spec;
    spec.seconds = 2;
    ASSERT_TRUE(MakeClip(folder.File("in.avi"), spec));
    std::ofstream(folder.File("huge.ass")) << DenseEvent(Repeated("l|", 100), 48, 12, false);
    std::ofstream(folder.File("large.ass")) << DenseEvent(Repeated("l|", 70), 44, 12, true);

    const ProgramResult huge = RunProgram({kCli, "convert", "--type", "dvd", "--pal", "--output", "huge.mpg", "in.avi",
                                           "--subtitles", "huge.ass"},
                                          {.folder = folder.Path()});
    EXPECT_EQ(huge.exitCode, 1) << huge.out << huge.err;
    EXPECT_NE(huge.err.find("huge.ass: the subtitle shown at 0:00:00 would take "), std::string::npos) << huge.err;
    EXPECT_NE(huge.err.find(" bytes as a DVD subpicture, more than the 53,220 a player holds"), std::string::npos)
        << huge.err;
    EXPECT_FALSE(fs::exists(folder.File("huge.mpg")));

    const ProgramResult large = RunProgram({kCli, "convert", "--type", "dvd", "--pal", "--output", "large.mpg",
                                            "in.avi", "--subtitles", "large.ass"},
                                           {.folder = folder.Path()});
    ASSERT_EQ(large.exitCode, 0) << large.out << large.err;
    std::string sizes;
    ASSERT_EQ(RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "s:0", "-show_entries", "packet=size", "-of",
                             "csv=p=0", folder.File("large.mpg")},
                            &sizes),
              0)
        << sizes;
    std::istringstream lines(sizes);
    int units = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        ++units;
        // Larger than four colours would have left room for, and within the limit.
        EXPECT_GT(std::stoi(line), 20000) << line;
        EXPECT_LE(std::stoi(line), static_cast<int>(kSubpictureUnitMostBytes)) << line;
    }
    EXPECT_GE(units, 1) << sizes;
}

} // namespace
