// The track list of the selected input: its audio streams and subtitle sources
// with a box and a language each, Add subtitles, the choices kept per input as
// the inputs move and go, handed to Convert's request (and so to the tracks a
// job takes), and kept beside a project without changing the project file.
#include "convert/AudioTracks.h"
#include "convert/JobPlan.h"
#include "dialog/ProjectFiles.h"
#include "tests/dialog/ExtendedWindowFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

/// A clip with two audio streams (German, then one without a language) and an English text
/// subtitle stream: streams 1, 2 and 3 of the file.
bool MakeTrackClip(const std::string& folder, const std::string& path)
{
    const std::string srt = folder + "/cue.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:00,800\nHello\n";
    ProgramResult made = RunProgram(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48:r=25", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=44100", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100",
         "-i", srt, "-t", "1", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-c:v", "mjpeg", "-q:v",
         "2", "-pix_fmt", "yuvj420p", "-ac", "2", "-c:a", "pcm_s16le", "-c:s", "srt", "-metadata:s:a:0",
         "language=ger", "-metadata:s:s:0", "language=eng", path});
    std::filesystem::remove(srt);
    return made.exitCode == 0;
}

class TrackListTest : public ExtendedWindowTest {
protected:
    void SetUp() override
    {
        ExtendedWindowTest::SetUp();
        clip = folder.File("film.mkv");
        other = folder.File("other.mkv");
        ASSERT_TRUE(MakeTrackClip(folder.Path(), clip));
        std::filesystem::copy_file(clip, other);
        PlaceTrackList();
    }
    void TearDown() override
    {
        // The Output menu's choices are process-wide.
        discImage = false;
        pictureSize = "auto";
        ExtendedWindowTest::TearDown();
    }

    void PlaceTrackList()
    {
        for (TControl* control : TrackControls())
            control->SetExists(true);
    }
    std::vector<TControl*> TrackControls()
    {
        std::vector<TControl*> controls{&dialog->addSubtitlesButton};
        for (int row = 0; row < kTrackRows; ++row) {
            controls.push_back(&dialog->trackChecks[static_cast<std::size_t>(row)]);
            controls.push_back(&dialog->trackLanguageEdits[static_cast<std::size_t>(row)]);
        }
        return controls;
    }

    void Open(const std::string& path, int command = kIdAdd)
    {
        prompt.fileAnswers = {path};
        ASSERT_TRUE(dialog->DispatchCommand(command));
        ASSERT_TRUE(prompt.messages.empty()) << prompt.All();
    }
    /// The rows shown: each caption, its check mark and its language.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < kTrackRows; ++row) {
            const TCheckBox& box = dialog->trackChecks[static_cast<std::size_t>(row)];
            if (box.IsVisible())
                rows.push_back(std::string(box.IsChecked() ? "[x] " : "[ ] ") + box.Caption() + " = "
                               + dialog->trackLanguageEdits[static_cast<std::size_t>(row)].GetText());
        }
        return rows;
    }
    void Select(int index)
    {
        dialog->inputList.SetSelIndex(index);
        ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    }
    void Click(int row, bool on)
    {
        dialog->trackChecks[static_cast<std::size_t>(row)].SetChecked(on);
        ASSERT_TRUE(dialog->DispatchCommand(kIdTrackCheck1 + row));
    }
    void SetLanguage(int row, const std::string& text)
    {
        Type(dialog->trackLanguageEdits[static_cast<std::size_t>(row)], text);
    }
    /// Each input's chosen audio streams in the request, as "input: stream/language ...".
    static std::vector<std::string> AudioOf(const ConvertRequest& request)
    {
        std::vector<std::string> out;
        for (const InputAudioChoice& own : request.audio.inputs) {
            std::string line = std::to_string(own.input) + ":";
            for (const ChosenAudioStream& stream : own.streams)
                line += " " + std::to_string(stream.stream) + "/" + stream.language;
            out.push_back(line);
        }
        return out;
    }
    /// Each input's chosen subtitle sources, as "input: name#stream/language ...".
    static std::vector<std::string> SubtitlesOf(const ConvertRequest& request)
    {
        std::vector<std::string> out;
        for (const InputSubtitleChoice& own : request.subtitles.inputs) {
            std::string line = std::to_string(own.input) + ":";
            for (const SubtitleSource& source : own.sources)
                line += " " + std::filesystem::path(source.path).filename().string() + "#"
                        + std::to_string(source.stream) + "/" + source.language;
            out.push_back(line);
        }
        return out;
    }

    std::string clip;
    std::string other;
};

TEST_F(TrackListTest, RowsShowTheTracksAndTheChoicesReachTheRequestAndTheJob)
{
    Open(clip, kIdOpen);
    const std::vector<std::string> found = {
        "[x] Audio 1: stream 1, 2 ch, 44100 Hz = de",
        "[x] Audio 2: stream 2, 2 ch, 44100 Hz = ",
        "[x] Subtitles 1: stream 3, text = en",
    };
    EXPECT_EQ(Rows(), found);
    EXPECT_TRUE(dialog->addSubtitlesButton.IsEnabled());
    // As found, the request keeps the job-wide choice: every track.
    EXPECT_TRUE(AudioOf(dialog->MakeConvertRequest()).empty());
    EXPECT_TRUE(SubtitlesOf(dialog->MakeConvertRequest()).empty());

    // The German track is left out; the other gets a language; unknown stays unknown.
    Click(0, false);
    struct Entry {
        const char* typed;
        const char* shown;
        bool refused;
    };
    const Entry entries[] = {
        {"fra", "fr", false}, {"zz", "fr", true}, {"unknown", "", false}, {"", "", false}, {"EN", "en", false},
    };
    for (const Entry& entry : entries) {
        prompt.messages.clear();
        SetLanguage(1, entry.typed);
        EXPECT_EQ(dialog->trackLanguageEdits[1].GetText(), entry.shown) << entry.typed;
        EXPECT_EQ(prompt.messages.size(), entry.refused ? 1u : 0u) << entry.typed << ": " << prompt.All();
    }
    prompt.messages.clear();

    // Add subtitles: a file named with its language, and one named without (unknown).
    const std::string italian = folder.File("extra.it.srt");
    const std::string plain = folder.File("notes.srt");
    for (const std::string& path : {italian, plain})
        std::ofstream(path) << "1\n00:00:00,100 --> 00:00:00,600\nCiao\n";
    prompt.fileAnswers = {italian + "\n" + plain};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAddSubtitles));
    ASSERT_FALSE(prompt.fileRequests.empty());
    EXPECT_STREQ(prompt.fileRequests.back().title, kAddSubtitlesTitle);
    EXPECT_NE(std::string(prompt.fileRequests.back().filter).find("*.srt;*.ass;*.ssa;*.vtt"), std::string::npos);
    SetLanguage(3, "ita");
    const std::vector<std::string> chosen = {
        "[ ] Audio 1: stream 1, 2 ch, 44100 Hz = de",
        "[x] Audio 2: stream 2, 2 ch, 44100 Hz = en",
        "[x] Subtitles 1: extra.it.srt (added) = it",
        "[x] Subtitles 2: notes.srt (added) = it",
        "[x] Subtitles 3: stream 3, text = en",
    };
    EXPECT_EQ(Rows(), chosen);
    Click(4, false);

    const ConvertRequest request = dialog->MakeConvertRequest();
    EXPECT_EQ(AudioOf(request), std::vector<std::string>{"0: 2/en"});
    EXPECT_EQ(SubtitlesOf(request), std::vector<std::string>{"0: extra.it.srt#-1/it notes.srt#-1/it"});
    // The job takes exactly the chosen stream, with its language.
    const std::vector<JobAudioTrack> tracks = ChooseAudioTracks(BuildJobPlan(25.0, -1, 48000), request.audio);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].streams, std::vector<int>{2});
    EXPECT_EQ(tracks[0].language, "en");

    // The job-wide kinds pick among the streams the input keeps, by the languages given here.
    Click(0, true);
    struct KindCase {
        const char* audio;
        std::vector<int> streams;
        std::vector<std::string> languages;
    };
    const KindCase kinds[] = {
        {"all", {1, 2}, {"de", "en"}},
        {"first", {1}, {"de"}},
        {"en", {2}, {"en"}},
        {"en,de", {2, 1}, {"en", "de"}},
    };
    for (const KindCase& kind : kinds) {
        AudioChoice audio = dialog->MakeConvertRequest().audio;
        ASSERT_TRUE(ParseAudioChoice(kind.audio, audio)) << kind.audio;
        audio.inputs = dialog->MakeConvertRequest().audio.inputs;
        std::vector<int> streams;
        std::vector<std::string> languages;
        for (const JobAudioTrack& track : ChooseAudioTracks(BuildJobPlan(25.0, -1, 48000), audio)) {
            streams.push_back(track.streams.at(0));
            languages.push_back(track.language);
        }
        EXPECT_EQ(streams, kind.streams) << kind.audio;
        EXPECT_EQ(languages, kind.languages) << kind.audio;
    }
}

TEST_F(TrackListTest, ChoicesMoveWithTheirInputAndGoWithIt)
{
    Open(clip, kIdOpen);
    Open(other);
    // The first input's second track is left out.
    Select(0);
    Click(1, false);
    EXPECT_EQ(AudioOf(dialog->MakeConvertRequest()), std::vector<std::string>{"0: 1/de"});

    // Move down: the choice goes along, and the rows still show the input selected.
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveDown));
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(AudioOf(dialog->MakeConvertRequest()), std::vector<std::string>{"1: 1/de"});
    EXPECT_FALSE(dialog->trackChecks[1].IsChecked());
    Select(0);
    EXPECT_TRUE(dialog->trackChecks[1].IsChecked()) << "the other input took the choice";

    // In joined mode track k of each input follows track k of the one before: the input that
    // keeps one track gives silence to the second.
    const std::vector<JobAudioTrack> tracks =
        ChooseAudioTracks(BuildJobPlan(25.0, -1, 48000), dialog->MakeConvertRequest().audio);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].streams, (std::vector<int>{1, 1}));
    EXPECT_EQ(tracks[1].streams, (std::vector<int>{2, -1}));

    // Removing the input with the choice leaves the other as found.
    Select(1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_EQ(inputCount, 1);
    EXPECT_TRUE(AudioOf(dialog->MakeConvertRequest()).empty());
    ASSERT_EQ(dialog->inputTracks.size(), 1u);
}

TEST_F(TrackListTest, ProjectsKeepTheChoicesBesideThemAndTheirFileAsItWas)
{
    Open(clip, kIdOpen);
    Open(other);
    Select(0);
    Click(0, false);
    SetLanguage(1, "es");
    const std::string added = folder.File("film.extra.srt");
    std::ofstream(added) << "1\n00:00:00,100 --> 00:00:00,600\nHola\n";
    EXPECT_TRUE(dialog->AddSubtitleFile(0, added));
    EXPECT_FALSE(dialog->AddSubtitleFile(0, added)) << "a file is listed once";
    dialog->RefreshTrackList();
    ASSERT_EQ(dialog->trackChecks[3].Caption(), "Subtitles 2: stream 3, text");
    Click(3, false);
    const ConvertRequest before = dialog->MakeConvertRequest();
    ASSERT_FALSE(AudioOf(before).empty());
    EXPECT_TRUE(dialog->HasUnsavedChanges());

    const std::string project = folder.File("work.qpf");
    ASSERT_TRUE(dialog->SaveProject(project));
    EXPECT_FALSE(dialog->HasUnsavedChanges());
    // The project file keeps its layout; the choices are in the file beside it.
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(project)), ProjectFileSize(2));
    ASSERT_TRUE(std::filesystem::exists(project + ".tracks"));

    // A window of its own, without the extended view, opens the project with the choices.
    dialog = std::make_unique<TMainWindow>();
    EncoderEntryPoints points = QuietEncoder();
    ASSERT_TRUE(dialog->SetupWindow(&points));
    ASSERT_TRUE(dialog->OpenProject(project)) << prompt.All();
    const ConvertRequest after = dialog->MakeConvertRequest();
    EXPECT_EQ(AudioOf(after), AudioOf(before));
    EXPECT_EQ(SubtitlesOf(after), SubtitlesOf(before));
    EXPECT_EQ(AudioOf(after), std::vector<std::string>{"0: 2/es"});
    EXPECT_EQ(SubtitlesOf(after), std::vector<std::string>{"0: film.extra.srt#-1/"});
    EXPECT_FALSE(dialog->HasUnsavedChanges());

    // Every track as found again: the next save leaves no file beside the project, and a
    // project without one opens with every track.
    PlaceTrackList();
    Select(0);
    Click(0, true);
    SetLanguage(1, "");
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_TRUE(dialog->HasUnsavedChanges());
    ASSERT_TRUE(dialog->SaveProject(project));
    EXPECT_FALSE(std::filesystem::exists(project + ".tracks"));
    ASSERT_TRUE(dialog->OpenProject(project));
    EXPECT_TRUE(AudioOf(dialog->MakeConvertRequest()).empty());
    EXPECT_TRUE(SubtitlesOf(dialog->MakeConvertRequest()).empty());
}

TEST_F(TrackListTest, PictureWidthReachesTheRequest)
{
    Open(clip, kIdOpen);
    const std::pair<int, PictureSize> items[] = {
        {kIdPictureSizeHalf, PictureSize::kHalf},
        {kIdPictureSizeFull, PictureSize::kFull},
        {kIdPictureSizeAuto, PictureSize::kAuto},
    };
    // The disc-use line follows it: a DVD's half-width pictures are said there.
    discImage = true;
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    std::vector<std::string> lines;
    for (const auto& [id, size] : items) {
        dialog->PictureSizeClicked(id);
        EXPECT_EQ(dialog->MakeConvertRequest().size, size) << id;
        lines.push_back(dialog->discUseDisplay.GetText());
        EXPECT_FALSE(lines.back().empty()) << id;
    }
    EXPECT_NE(lines[0], lines[1]) << "half and full width read alike: " << lines[0];
    EXPECT_EQ(PictureSizeOfKey("wide"), PictureSize::kAuto);
}


TEST_F(TrackListTest, TheCommandLineConvertsAProjectWithItsTrackChoices)
{
    Open(clip, kIdOpen);
    Select(0);
    Click(0, false);
    SetLanguage(1, "fr");
    Click(2, false);
    const std::string project = folder.File("work.qpf");
    ASSERT_TRUE(dialog->SaveProject(project));

    const ProgramResult converted = RunProgram({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--pal", "--project",
                                                project, "--type", "dvd", "--disc", "--output",
                                                folder.File("work.mpg")});
    ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
    const ProgramResult listed = RunProgram({"lsdvd", "-a", "-s", folder.File("work.iso")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // The second stream alone, in the language given, and no subtitles.
    EXPECT_NE(listed.out.find("Language: fr - Francais"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("Language: de"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("Subtitle:"), std::string::npos) << listed.out;
}

TEST_F(TrackListTest, AFileBesideTheProjectThatIsNotOursIsNeverReplaced)
{
    Open(clip, kIdOpen);
    const std::string project = folder.File("work.qpf");
    const std::string sidecar = project + ".tracks";
    const std::string mine = "notes of the user's own\n";
    std::ofstream(sidecar, std::ios::binary) << mine;
    const auto content = [&] {
        std::ifstream in(sidecar, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // Every track as found: nothing to keep, and the user's file is not removed.
    ASSERT_TRUE(dialog->SaveProject(project));
    EXPECT_EQ(content(), mine);
    // Choices to keep: the file is still not replaced, and the save says why.
    Select(0);
    Click(0, false);
    prompt.messages.clear();
    EXPECT_FALSE(dialog->SaveProject(project));
    EXPECT_EQ(content(), mine);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.All().find("is not a file of track choices"), std::string::npos) << prompt.All();

    // Once it is gone, the choices are written there, and a later save replaces them.
    std::filesystem::remove(sidecar);
    ASSERT_TRUE(dialog->SaveProject(project));
    EXPECT_EQ(content().rfind(kTrackChoicesFirstLine, 0), 0u);
    Click(0, true);
    ASSERT_TRUE(dialog->SaveProject(project));
    EXPECT_FALSE(std::filesystem::exists(sidecar));
    const auto left = std::distance(std::filesystem::directory_iterator(folder.Path()), {});
    EXPECT_EQ(left, 3) << "the clips and the project, no temporary file";
}

} // namespace
