// One reckoning of a DVD's use: for a film of two audio tracks and several subtitle tracks,
// the window's estimate (EstimateDiscUse), the plan quenbar-cli convert --dry-run prints and
// the image the Convert makes come within 2 % of each other, and the fitted image stays
// within the share of the disc it is fitted to, however many subtitle tracks it carries.
#include "convert/JobRunner.h"
#include "convert/RealEncoderDialog.h"
#include "convert/TestMedia.h"
#include "media/MediaFileTable.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

/// A SubRip file of count two-line events, one every 0.55 s from 0.05 s, each shown 0.5 s.
std::string SubRip(int count, const std::string& words)
{
    std::string text;
    char line[160];
    for (int i = 0; i < count; ++i) {
        const int start = 50 + i * 550;
        const int end = start + 500;
        std::snprintf(line, sizeof line, "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\n%s %d\nand its second line, %s\n\n",
                      i + 1, start / 1000, start % 1000, end / 1000, end % 1000, words.c_str(), i + 1, words.c_str());
        text += line;
    }
    return text;
}

// Ten seconds of grain at DVD size, so that the video takes every bit it is given; a German
// and an English track; film.srt beside it, and three more files to give.
const SharedFixtureSet kFilm("disc-use", [](const std::string& folder) {
    const std::vector<std::string> make = {
        "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "testsrc=s=720x576:r=25:d=10,noise=alls=40:allf=t", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=10", "-f", "lavfi", "-i",
        "sine=frequency=1000:sample_rate=48000:duration=10", "-map", "0", "-map", "1", "-map", "2", "-c:v", "mjpeg",
        "-q:v", "3", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le", "-metadata:s:a:0", "language=ger",
        "-metadata:s:a:1", "language=eng", folder + "/film.mkv"};
    std::string log;
    if (RunProgramLog(make, &log) != 0) {
        ADD_FAILURE() << log;
        return false;
    }
    std::ofstream(folder + "/film.srt") << SubRip(18, "Subtitle number of the film");
    std::ofstream(folder + "/fr.srt") << SubRip(18, "Sous-titre du film, en francais");
    std::ofstream(folder + "/it.srt") << SubRip(18, "Sottotitolo del film, in italiano");
    std::ofstream(folder + "/es.srt") << SubRip(18, "Subtitulo de la pelicula, en castellano");
    // The same film with its two subtitle tracks as pictures: a DVD's MPEG, its streams copied
    // into Matroska.
    const ProgramResult dvd = RunProgram({kCli, "convert", "--type", "dvd", "--pal", "--output", "dvd.mpg",
                                          "film.mkv", "--subtitles", "fr.srt:fr"},
                                         {.folder = folder});
    if (dvd.exitCode != 0) {
        ADD_FAILURE() << dvd.out << dvd.err;
        return false;
    }
    if (RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", folder + "/dvd.mpg", "-map", "0:v",
                       "-map", "0:a", "-map", "0:s", "-c", "copy", folder + "/pictures.mkv"},
                      &log)
        != 0) {
        ADD_FAILURE() << log;
        return false;
    }
    fs::remove(folder + "/dvd.mpg");
    return true;
});

struct AgreementCase {
    const char* name;
    /// The inputs, each a title of a batch when there are several (the image is then all.iso).
    std::vector<std::string> inputs;
    int megabytes;
    /// The subtitle files given for the last input, each FILE:LANG.
    std::vector<std::string> subtitles;
    /// The subpicture streams of the first title.
    std::size_t streams;
};

void PrintTo(const AgreementCase& c, std::ostream* out)
{
    *out << c.name;
}

const AgreementCase kCases[] = {
    {"TwoSubtitleTracks", {"film.mkv"}, 6, {"fr.srt:fr"}, 2},
    // Four tracks of 18 events each take about a twelfth of the disc.
    {"FourSubtitleTracks", {"film.mkv"}, 5, {"fr.srt:fr", "it.srt:it", "es.srt:es"}, 4},
    // Two tracks of pictures, and one of text given.
    {"PictureSubtitleTracks", {"pictures.mkv"}, 6, {"it.srt:it"}, 3},
    // Two titles whose tracks' languages differ (German and English, then unknown): two
    // titlesets, each title with its own subpictures.
    {"TwoTitlesets", {"film.mkv", "pictures.mkv"}, 9, {}, 1},
};

class DiscUseAgreement : public RealEncoderDialogTest, public ::testing::WithParamInterface<AgreementCase> {};

/// The bytes the plan's Image line says the image takes; 0 when there is none.
double PlannedBytes(const std::string& plan)
{
    std::smatch match;
    if (!std::regex_search(plan, match, std::regex("Image: [^,]*, about ([0-9,]+) bytes")))
        return 0;
    std::string digits = match[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stod(digits);
}

TEST_P(DiscUseAgreement, TheEstimateThePlanAndTheImageAgree)
{
    const AgreementCase& c = GetParam();
    ASSERT_FALSE(kFilm.Folder().empty());
    fs::copy(kFilm.Folder(), folder.Path(), fs::copy_options::recursive);
    const bool batch = c.inputs.size() > 1;

    // The window's estimate, from the same table the Convert reads.
    for (const std::string& input : c.inputs)
        ASSERT_TRUE(dialog->AppendInput(folder.File(input).c_str()));
    dialog->OutputTypeClicked(kOutputDvd);
    dialog->StandardClicked(true);
    ConvertRequest request;
    request.batch = batch;
    request.selectedInput = selectedInput;
    request.outputTypes.assign(std::begin(dialog->outputType), std::end(dialog->outputType));
    request.pal = true;
    request.outputFile = folder.File("out.mpg");
    request.frameWidth = outputWidth;
    request.frameHeight = outputHeight;
    request.disc.make = true;
    request.disc.imageName = batch ? folder.File("all") : std::string();
    request.fit = {DiscSize::Kind::kMegabytes, c.megabytes};
    std::vector<std::string> arguments = {kCli, "convert", "--type", "dvd", "--pal", "--disc", "--fit",
                                          std::to_string(c.megabytes), "--output", batch ? "all" : "out.mpg"};
    // A batch of several titles gets a menu, which the image counts too.
    if (batch)
        arguments.push_back("--batch");
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    for (const std::string& given : c.subtitles) {
        const std::size_t colon = given.find(':');
        request.subtitles.files.push_back({inputCount - 1, {folder.File(given.substr(0, colon)), given.substr(colon + 1)}});
        arguments.insert(arguments.end(), {"--subtitles", given});
    }
    const DiscUse use = EstimateDiscUse(request);
    ASSERT_TRUE(use.known);
    ASSERT_TRUE(use.fitted);
    const double estimate = static_cast<double>(use.imageBytes);

    // The plan, then the image.
    std::vector<std::string> dryRun = arguments;
    dryRun.push_back("--dry-run");
    const ProgramResult plan = RunProgram(dryRun, {.folder = folder.Path()});
    ASSERT_EQ(plan.exitCode, 0) << plan.out << plan.err;
    EXPECT_NE(plan.out.find("Audio of title 1: 48000 Hz, 2 tracks ("), std::string::npos) << plan.out;
    const double planned = PlannedBytes(plan.out);
    ASSERT_GT(planned, 0) << plan.out;
    const ProgramResult made = RunProgram(arguments, {.folder = folder.Path()});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const double image = static_cast<double>(fs::file_size(folder.File(batch ? "all.iso" : "out.iso")));

    // Every subtitle track is on the disc, as a subpicture stream.
    std::string streams;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries", "stream=index", "-of", "csv=p=0",
                   folder.File(batch ? "film.mpg" : "out.mpg")},
                  &streams);
    EXPECT_EQ(static_cast<std::size_t>(std::count(streams.begin(), streams.end(), '\n')), c.streams) << streams;
    if (batch) {
        // Each run of titles alike in aspect and languages is a titleset of its own.
        std::string titlesets;
        RunProgramLog({"lsdvd", "-x", folder.File("all.iso")}, &titlesets);
        EXPECT_NE(titlesets.find("VTS: 02"), std::string::npos) << titlesets;
    }

    EXPECT_EQ(estimate, planned) << "the window and the plan count alike";
    EXPECT_LE(std::fabs(estimate - image) / image, 0.02) << estimate << " estimated, " << image << " made";
    const double disc = c.megabytes * 1048576.0;
    EXPECT_LE(image / disc, kFitMostShare) << image;
    EXPECT_GE(image / disc, kFitLeastShare) << image;
}

INSTANTIATE_TEST_SUITE_P(Films, DiscUseAgreement, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
