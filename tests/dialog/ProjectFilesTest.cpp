// Project files over real clips: saving and reopening, a file written byte by
// byte from the layout and converted by quenbar-cli, refused headers, short
// files, missing inputs and the file of that name beside the project.
#include "convert/Timeline.h"
#include "tests/dialog/ExtendedWindowFixture.h"
#include "support/SharedFixtures.h"
#include "dialog/ProjectFiles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

/// quenbar-cli runs with the encoder module of this build.
const ChildOptions kBuiltModule{
    .environment = {std::string(kEncoderModuleVariable) + "=" + QUENBAR_BUILD_DIR "/rendrel.so"}};

namespace fs = std::filesystem;

/// Builds a project file from the layout, independently of the program's own writer.
class ProjectBytes {
public:
    ProjectBytes(bool batch, int32_t count, int32_t selection, int32_t frame, const std::string& output,
                 int32_t width, int32_t height, bool refresh)
    {
        bytes.assign(285, 0);
        bytes[0] = batch ? 1 : 0;
        Put(4, count);
        Put(8, selection);
        Put(12, frame);
        std::memcpy(bytes.data() + 16, output.c_str(), output.size() + 1);
        Put(276, width);
        Put(280, height);
        bytes[284] = refresh ? 1 : 0;
    }

    /// Appends a record with a path and the settings a project restores; every other byte is 0.
    struct Settings {
        bool deinterlace = false;
        bool flip = false;
        bool asIs = false;
        bool keepAspect = true;
        bool stretch = false;
        int32_t crop[4] = {0, 0, 0, 0};
        int32_t start = 0;
        int32_t end = 0;
        int32_t repeat = 1;
        int32_t preview = 0;
    };
    void AddRecord(const std::string& path, const Settings& s)
    {
        const std::size_t base = bytes.size();
        bytes.resize(base + 1104, 0);
        std::memcpy(bytes.data() + base, path.c_str(), path.size() + 1);
        bytes[base + 954] = s.deinterlace;
        bytes[base + 955] = s.flip;
        bytes[base + 956] = s.asIs;
        bytes[base + 957] = s.keepAspect;
        bytes[base + 958] = s.stretch;
        for (int i = 0; i < 4; ++i)
            Put(base + 960 + 4 * i, s.crop[i]);
        Put(base + 976, s.start);
        Put(base + 980, s.end);
        Put(base + 992, s.repeat);
        Put(base + 1000, s.preview);
        Put(base + 1008, (s.end - s.start + 1) * s.repeat);
        // Handle fields that must never be used: junk in every slot.
        for (std::size_t at = 780; at < 820; ++at)
            bytes[base + at] = 0xA5;
        for (std::size_t at : {948, 1056, 1096})
            for (std::size_t k = 0; k < 4; ++k)
                bytes[base + at + k] = 0x5A;
    }
    void Write(const std::string& file) const
    {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> bytes;

private:
    void Put(std::size_t at, int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
};

/// Video frames of path, counted by decoding them.
int CountFrames(const std::string& path)
{
    ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                      "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    return probe.exitCode == 0 && !probe.err.size() ? std::atoi(probe.out.c_str()) : -1;
}

/// The clips the tests open, made once per build of the suite.
const SharedFixtureSet kClips("project-clips", [](const std::string& folder) {
    return extended_test::MakeClip(folder + "/a.avi") && extended_test::MakeClip(folder + "/b.avi", 2)
        && extended_test::MakeClip(folder + "/c.avi");
});

class ProjectFilesTest : public ExtendedWindowTest {
protected:
    static void SetUpTestSuite()
    {
        clipsMade = !clips->Folder().empty();
    }
    void SetUp() override
    {
        ExtendedWindowTest::SetUp();
        ASSERT_TRUE(clipsMade);
    }
    static std::string Clip(const char* name) { return clips->File(name); }

    void OpenThree()
    {
        for (const char* name : {"a.avi", "b.avi", "c.avi"})
            ASSERT_TRUE(dialog->AppendInput(Clip(name).c_str())) << prompt.All();
    }

    static const SharedFixtureSet* clips;
    static bool clipsMade;
};

const SharedFixtureSet* ProjectFilesTest::clips = &kClips;
bool ProjectFilesTest::clipsMade = false;

TEST_F(ProjectFilesTest, ThreeInputsSaveTo3597BytesAndReopenToTheSameInputsAndSettings)
{
    OpenThree();
    PlaceExtendedControls();
    // Settings on the second input.
    dialog->InputListSelected(1);
    Type(dialog->startFrameEdit, "5");
    Type(dialog->endFrameEdit, "30");
    Type(dialog->repeatEdit, "1");
    Type(dialog->cropLeftEdit, "4");
    Type(dialog->cropWidthEdit, "40");
    dialog->flipCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdFlipVertical));
    dialog->fitStretchCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdFitStretch));
    dialog->autoRefreshCheck.SetChecked(false);
    ASSERT_TRUE(dialog->DispatchCommand(kIdAutoRefreshOutput));
    // A project once reopened as VCD NTSC whatever it was made for.
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdPal));
    std::vector<MediaFileRecord> before(MediaFileTable, MediaFileTable + 3);
    const std::string outputBefore = dialog->outputFile;

    const std::string project = folder.File("three.qpf");
    prompt.fileAnswers = {project};
    ASSERT_TRUE(dialog->DispatchCommand(kIdSaveProject));
    ASSERT_EQ(prompt.fileRequests.size(), 1u);
    EXPECT_STREQ(prompt.fileRequests[0].title, "QUENBAR 2.02 - save project file");
    EXPECT_STREQ(prompt.fileRequests[0].filter, "QUENBAR projects (*.qpf)|*.qpf|All files (*)|*|");
    EXPECT_TRUE(prompt.fileRequests[0].save);
    ASSERT_TRUE(fs::exists(project));
    EXPECT_EQ(fs::file_size(project), 3597u);
    EXPECT_EQ(ProjectFileSize(3), 3597);
    EXPECT_EQ(dialog->projectNameDisplay.GetText(), project);

    // Change everything, then open the project again.
    dialog->InputListSelected(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_TRUE(dialog->AppendInput(Clip("a.avi").c_str()));
    autoRefreshOutput = true;
    dialog->outputFile[0] = '\0';
    ASSERT_TRUE(dialog->DispatchCommand(kIdVcd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdNtsc));
    prompt.fileAnswers = {project};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpenProject));
    ASSERT_EQ(prompt.fileRequests.size(), 2u);
    EXPECT_STREQ(prompt.fileRequests[1].title, "QUENBAR 2.02 - open project file");
    EXPECT_STREQ(prompt.fileRequests[1].filter, "QUENBAR projects (*.qpf)|*.qpf|All files (*)|*|");
    EXPECT_FALSE(prompt.fileRequests[1].save);

    ASSERT_EQ(inputCount, 3) << prompt.All();
    EXPECT_EQ(selectedInput, 1);
    EXPECT_FALSE(autoRefreshOutput);
    EXPECT_EQ(std::string(dialog->outputFile), outputBefore);
    EXPECT_EQ(dialog->projectNameDisplay.GetText(), project);
    EXPECT_TRUE(dialog->dvdRadio.IsChecked());
    EXPECT_TRUE(dialog->palRadio.IsChecked());
    EXPECT_EQ(outputWidth, 720);
    EXPECT_EQ(outputHeight, 576);
    EXPECT_EQ(dialog->RequestOfControls().outputTypes[1], kOutputDvd);
    EXPECT_TRUE(dialog->RequestOfControls().pal);
    for (int i = 0; i < 3; ++i) {
        const MediaFileRecord& was = before[static_cast<std::size_t>(i)];
        const MediaFileRecord& now = MediaFileTable[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(now.inputPath, was.inputPath);
        EXPECT_EQ(dialog->inputList.Line(i), was.inputPath);
        EXPECT_EQ(now.selStartFrame, was.selStartFrame);
        EXPECT_EQ(now.selEndFrame, was.selEndFrame);
        EXPECT_EQ(now.frameRepeat, was.frameRepeat);
        EXPECT_EQ(now.outputFrameCount, was.outputFrameCount);
        EXPECT_EQ(now.selStartSample, was.selStartSample);
        EXPECT_EQ(now.selSampleCount, was.selSampleCount);
        EXPECT_EQ(now.previewFrame, was.previewFrame);
        EXPECT_EQ(now.cropLeft, was.cropLeft);
        EXPECT_EQ(now.cropWidth, was.cropWidth);
        EXPECT_EQ(now.flipVertical, was.flipVertical);
        EXPECT_EQ(now.deinterlace, was.deinterlace);
        EXPECT_EQ(now.scaleAsIs, was.scaleAsIs);
        EXPECT_EQ(now.scaleKeepAspect, was.scaleKeepAspect);
        EXPECT_EQ(now.scaleStretch, was.scaleStretch);
    }
    EXPECT_EQ(MediaFileTable[1].outputFrameCount, 52);
    EXPECT_EQ(totalFrames, 25 + 52 + 25);
    EXPECT_EQ(dialog->startFrameEdit.GetText(), "5");
    // Saving the reopened project gives the same bytes apart from the record images'
    // probe-time fields, which are written as the table holds them: the header agrees.
    const std::string again = folder.File("again.qpf");
    ASSERT_TRUE(dialog->SaveProject(again));
    std::ifstream first(project, std::ios::binary);
    std::ifstream second(again, std::ios::binary);
    std::vector<char> a((std::istreambuf_iterator<char>(first)), {});
    std::vector<char> b((std::istreambuf_iterator<char>(second)), {});
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin() + 4, a.begin() + 285, b.begin() + 4));
}

TEST_F(ProjectFilesTest, AProjectWrittenFromTheLayoutOpensAndConvertsItsRange)
{
    ProjectBytes project(false, 2, 1, 0, folder.File("joined.mpg"), 352, 288, true);
    ProjectBytes::Settings first;
    first.start = 3;
    first.end = 12;
    ProjectBytes::Settings second;
    second.start = 10;
    second.end = 29;
    second.repeat = 2;
    second.flip = true;
    second.keepAspect = false;
    second.stretch = true;
    project.AddRecord(Clip("a.avi"), first);
    project.AddRecord(Clip("b.avi"), second);
    ASSERT_EQ(project.bytes.size(), 285u + 2u * 1104u);
    const std::string file = folder.File("layout.qpf");
    project.Write(file);

    ASSERT_TRUE(dialog->OpenProject(file)) << prompt.All();
    ASSERT_EQ(inputCount, 2);
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(MediaFileTable[0].outputFrameCount, 10);
    EXPECT_EQ(MediaFileTable[1].outputFrameCount, 40);
    EXPECT_TRUE(MediaFileTable[1].flipVertical);
    EXPECT_TRUE(MediaFileTable[1].scaleStretch);
    EXPECT_EQ(totalFrames, 50);
    EXPECT_EQ(std::string(dialog->outputFile), folder.File("joined.mpg"));
    // The junk in the handle slots was never taken for a stream.
    for (int i = 0; i < inputCount; ++i)
        EXPECT_EQ(MediaFileTable[i].listFile, nullptr);

    // The same file converts headless, with the range and repeat it holds (25 frames per
    // second in and out, so each timeline frame is one output frame).
    dialog.reset();
    ResetProgramState();
    std::vector<std::string> arguments = {QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--project", file, "--pal"};
    ProgramResult run = RunProgram(arguments, kBuiltModule);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::string output = folder.File("joined.mpg");
    ASSERT_TRUE(fs::exists(output)) << run.err;
    ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                      "-show_entries", "stream=nb_read_frames,width,height", "-of", "csv=p=0",
                                      output});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.err, "");
    EXPECT_EQ(probe.out, "352,288,50\n");
    // The sound lasts as long as the pictures: 50 frames at 25 per second.
    ProgramResult sound = RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=duration", "-of", "csv=p=0", output});
    ASSERT_EQ(sound.exitCode, 0) << sound.err;
    EXPECT_NEAR(std::stod(sound.out), 2.0, 0.05) << sound.out;

    // A command-line option overrides the project: the output name.
    const std::string renamed = folder.File("renamed.mpg");
    run = RunProgram({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--project", file, "--pal", "--output", renamed},
                     kBuiltModule);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_TRUE(fs::exists(renamed));
}

/// The times at which silence starts and ends in path's sound, from ffmpeg's silencedetect.
std::vector<std::string> SilenceEvents(const std::string& path)
{
    ProgramResult run = RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-i", path, "-af",
                                    "asetpts=PTS-STARTPTS,silencedetect=n=-30dB:d=0.05", "-f", "null", "-"});
    std::vector<std::string> events;
    std::size_t at = 0;
    while ((at = run.err.find("silence_", at)) != std::string::npos) {
        std::size_t end = run.err.find_first_of(" |\n", run.err.find(':', at) + 2);
        std::string event = run.err.substr(at, end - at);
        if (event.rfind("silence_start", 0) == 0 || event.rfind("silence_end", 0) == 0)
            events.push_back(event);
        at = end;
    }
    return events;
}

double EventTime(const std::string& event)
{
    return std::stod(event.substr(event.find(':') + 1));
}

TEST_F(ProjectFilesTest, TheSoundOfARangeUnderARepeatStartsUnderItsFirstPicture)
{
    // A clip that is silent but for a tone during source frames 10 to 12 (0.4 s to 0.52 s).
    const std::string clip = folder.File("tone.avi");
    ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=s=64x48:r=25", "-f", "lavfi", "-i",
                                     "aevalsrc='if(between(t,0.4,0.52),0.8*sin(2*PI*440*t),0)':s=44100:c=stereo:d=1",
                                     "-t", "1", "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p", "-c:a",
                                     "pcm_s16le", clip});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Frames 10 to 19, each twice: the tone belongs under the first 3 source frames,
    // the first 0.12 s of the output; taking the start from frame 10 / 2 would put it
    // at 0.2 s.
    ProjectBytes project(false, 1, 0, 0, folder.File("tone.mpg"), 352, 288, true);
    ProjectBytes::Settings range;
    range.start = 10;
    range.end = 19;
    range.repeat = 2;
    project.AddRecord(clip, range);
    const std::string file = folder.File("tone.qpf");
    project.Write(file);
    ProgramResult run =
        RunProgram({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--project", file, "--pal"}, kBuiltModule);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CountFrames(folder.File("tone.mpg")), 20);
    const std::vector<std::string> events = SilenceEvents(folder.File("tone.mpg"));
    ASSERT_FALSE(events.empty());
    // Sound from the start, then silence from about 0.12 s to the end (0.8 s).
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("silence_start", 0), 0u) << events[0];
    EXPECT_NEAR(EventTime(events[0]), 0.12, 0.03) << events[0];
    EXPECT_EQ(events[1].rfind("silence_end", 0), 0u) << events[1];
    EXPECT_NEAR(EventTime(events[1]), 0.8, 0.03) << events[1];
}

TEST_F(ProjectFilesTest, AHeaderCountOutsideTheTableIsRefusedBeforeAnyInputIsRemoved)
{
    ASSERT_TRUE(dialog->AppendInput(Clip("a.avi").c_str()));
    for (int32_t count : {300, 257, -1}) {
        SCOPED_TRACE(count);
        ProjectBytes project(true, count, 0, 0, "", 352, 240, true);
        project.AddRecord(Clip("b.avi"), {});
        const std::string file = folder.File("bad.qpf");
        project.Write(file);
        prompt.entries.clear();
        EXPECT_FALSE(dialog->OpenProject(file));
        ASSERT_EQ(prompt.entries.size(), 1u) << prompt.All();
        EXPECT_EQ(prompt.entries[0].caption, "Project open error");
        EXPECT_EQ(prompt.entries[0].text, "The project file " + file + " names " + std::to_string(count)
                                              + " inputs; a project holds 0 to 256 inputs. Nothing was opened.");
        EXPECT_EQ(inputCount, 1);
        EXPECT_STREQ(MediaFileTable[0].inputPath, Clip("a.avi").c_str());
        EXPECT_FALSE(batchMode);
    }
}

TEST_F(ProjectFilesTest, ShortOrMissingFilesLeaveTheInputsAlone)
{
    ASSERT_TRUE(dialog->AppendInput(Clip("a.avi").c_str()));
    ProjectBytes project(true, 2, 0, 0, "", 352, 240, true);
    project.AddRecord(Clip("b.avi"), {});
    const std::string shortFile = folder.File("short.qpf");
    project.Write(shortFile);
    EXPECT_FALSE(dialog->OpenProject(shortFile));
    EXPECT_TRUE(prompt.Has("Unable to read from project file " + shortFile + ".", "Project open error"))
        << prompt.All();
    const std::string header = folder.File("header.qpf");
    std::ofstream(header, std::ios::binary).write("\1\0\0\0", 4);
    EXPECT_FALSE(dialog->OpenProject(header));
    EXPECT_TRUE(prompt.Has("Unable to read from project file " + header + ".", "Project open error"));
    const std::string missing = folder.File("none.qpf");
    EXPECT_FALSE(dialog->OpenProject(missing));
    EXPECT_TRUE(prompt.Has("Unable to open project file " + missing + ".", "Project open error"));
    EXPECT_EQ(inputCount, 1);
    EXPECT_FALSE(batchMode);

    EXPECT_FALSE(dialog->SaveProject(folder.File("no/such/folder.qpf")));
    EXPECT_TRUE(prompt.Has("Unable to save project to file " + folder.File("no/such/folder.qpf") + ".",
                           "Project save error"));
}

TEST_F(ProjectFilesTest, AMissingInputRemovesEveryInputAndRestoresTheMode)
{
    ASSERT_TRUE(dialog->AppendInput(Clip("a.avi").c_str()));
    ProjectBytes project(true, 2, 0, 0, "", 352, 240, true);
    project.AddRecord(Clip("b.avi"), {});
    project.AddRecord(folder.File("gone/away.avi"), {});
    const std::string file = folder.File("missing.qpf");
    project.Write(file);
    EXPECT_FALSE(dialog->OpenProject(file));
    EXPECT_FALSE(prompt.entries.empty());
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(selectedInput, -1);
    EXPECT_FALSE(batchMode);
}

TEST_F(ProjectFilesTest, AMissingInputBesideTheProjectIsOffered)
{
    // The project and a copy of its input moved to a folder of their own.
    TempFolder moved;
    fs::copy_file(Clip("c.avi"), moved.File("c.avi"));
    const std::string storedPath = folder.File("old/place/c.avi");
    ProjectBytes::Settings settings;
    settings.start = 2;
    settings.end = 9;
    ProjectBytes project(false, 1, 0, 0, moved.File("c_new.mpg"), 352, 240, true);
    project.AddRecord(storedPath, settings);
    const std::string file = moved.File("moved.qpf");
    project.Write(file);

    // Declined: the input cannot be opened, so nothing is.
    prompt.yesNoAnswers = {false};
    EXPECT_FALSE(dialog->OpenProject(file));
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0], "Project open: The input " + storedPath + " of the project does not exist, but "
                                       + moved.File("c.avi")
                                       + " lies beside the project file. Open that file instead?");
    EXPECT_EQ(inputCount, 0);

    // Accepted: the file beside the project is opened with the stored settings.
    prompt.yesNoAnswers = {true};
    ASSERT_TRUE(dialog->OpenProject(file)) << prompt.All();
    ASSERT_EQ(inputCount, 1);
    EXPECT_STREQ(MediaFileTable[0].inputPath, moved.File("c.avi").c_str());
    EXPECT_EQ(MediaFileTable[0].outputFrameCount, 8);
}

TEST_F(ProjectFilesTest, ProjectsWithNoInputsAndBatchProjectsFollowTheirHeader)
{
    // N = 0 outside batch mode: an empty dialog with the header's output name.
    ProjectBytes empty(false, 0, -1, 0, folder.File("empty.mpg"), 480, 576, false);
    const std::string emptyFile = folder.File("empty.qpf");
    empty.Write(emptyFile);
    ASSERT_TRUE(dialog->OpenProject(emptyFile)) << prompt.All();
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(std::string(dialog->outputFile), folder.File("empty.mpg"));
    EXPECT_EQ(outputWidth, 480);
    EXPECT_EQ(outputHeight, 576);
    EXPECT_FALSE(autoRefreshOutput);

    // A batch project switches batch mode on, derives each input's output name and
    // ignores the header's name.
    dialog->outputFile[0] = '\0';
    ProjectBytes batch(true, 1, 0, 0, folder.File("ignored.mpg"), 352, 240, true);
    batch.AddRecord(Clip("a.avi"), {});
    const std::string batchFile = folder.File("batch.qpf");
    batch.Write(batchFile);
    ASSERT_TRUE(dialog->OpenProject(batchFile)) << prompt.All();
    EXPECT_TRUE(batchMode);
    ASSERT_EQ(inputCount, 1);
    EXPECT_EQ(std::string(MediaFileTable[0].outputPath), clips->File("a.mpg"));
    EXPECT_EQ(std::string(dialog->outputFile), "");
}

} // namespace

namespace {

/// The project's bytes.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// "gift" typed in the save dialog was written as "gift", which the Open project dialog's
// "*.qpf" never showed again. A name without an extension gets ".qpf" (asking before it
// replaces a project of that name, which the dialog did not ask about); one with an
// extension is kept.
TEST_F(ProjectFilesTest, SaveGivesANameWithoutExtensionTheProjectExtension)
{
    OpenThree();
    struct NameCase {
        const char* typed;
        const char* written;
    };
    for (const NameCase& c : {NameCase{"gift", "gift.qpf"}, NameCase{"gift.QPF", "gift.QPF"},
                              NameCase{"trip.project", "trip.project"}, NameCase{"dir.v2/gift", "dir.v2/gift.qpf"}}) {
        fs::create_directories(folder.File("dir.v2"));
        prompt.fileAnswers = {folder.File(c.typed)};
        ASSERT_TRUE(dialog->DispatchCommand(kIdSaveProject));
        EXPECT_EQ(fs::file_size(folder.File(c.written)), 3597u) << c.typed;
        EXPECT_EQ(dialog->projectPath, folder.File(c.written));
    }
    EXPECT_FALSE(fs::exists(folder.File("gift")));
    EXPECT_TRUE(prompt.questions.empty());
    // gift.qpf is there now: No leaves it as it was.
    fs::resize_file(folder.File("gift.qpf"), 10);
    prompt.fileAnswers = {folder.File("gift")};
    prompt.yesNoAnswers = {false};
    ASSERT_TRUE(dialog->DispatchCommand(kIdSaveProject));
    EXPECT_EQ(fs::file_size(folder.File("gift.qpf")), 10u);
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0], "Save project: " + folder.File("gift.qpf") + " already exists. Replace it?");
    prompt.fileAnswers = {folder.File("gift")};
    prompt.yesNoAnswers = {true};
    ASSERT_TRUE(dialog->DispatchCommand(kIdSaveProject));
    EXPECT_EQ(fs::file_size(folder.File("gift.qpf")), 3597u);
}

// Each record keeps its output's type at byte 959 and the standard at byte 946, alignment
// bytes the layout leaves free, so a batch reopens with every input's own type. A file that
// records none (older ones, and other writers) takes a joined type and standard from its
// header's frame size, as the window set it from them.
TEST_F(ProjectFilesTest, TypesAndStandardRideInTheRecordsAlignmentBytes)
{
    batchMode = true;
    OpenThree();
    const int radios[] = {kIdDvd, kIdSvcd, kIdVcd};
    for (int i = 0; i < 3; ++i) {
        dialog->InputListSelected(i);
        ASSERT_TRUE(dialog->DispatchCommand(radios[i]));
    }
    ASSERT_TRUE(dialog->DispatchCommand(kIdPal));
    const std::string project = folder.File("batch.qpf");
    ASSERT_TRUE(dialog->SaveProject(project));
    const std::vector<uint8_t> bytes = FileBytes(project);
    ASSERT_EQ(bytes.size(), 3597u);
    const int written[] = {kOutputDvd, kOutputSvcd, kOutputVcd};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bytes[285 + 1104 * i + 959], written[i]) << i;
        EXPECT_EQ(bytes[285 + 1104 * i + 946], 2) << i;
    }

    // Removed in the mode they were opened in, which frees their own sound buffers.
    while (inputCount > 0)
        RemoveInput(inputCount - 1);
    batchMode = false;
    lastOutputType = kOutputVcd;
    lastStandardPal = false;
    ASSERT_TRUE(dialog->OpenProject(project));
    ASSERT_TRUE(batchMode);
    EXPECT_EQ(std::vector<int>(dialog->outputType, dialog->outputType + 3), (std::vector<int>{4, 3, 1}));
    EXPECT_TRUE(dialog->isPal);
    EXPECT_EQ(dialog->inputList.Line(0), std::string(MediaFileTable[0].inputPath) + "  [DVD]");

    struct HeaderCase {
        int32_t width;
        int32_t height;
        int type;
        bool pal;
    };
    for (const HeaderCase& c : {HeaderCase{480, 576, kOutputSvcd, true}, HeaderCase{720, 480, kOutputDvd, false},
                                HeaderCase{640, 360, kOutputVcd, false}}) {
        ProjectBytes old(false, 1, 0, 0, folder.File("old.mpg"), c.width, c.height, true);
        old.AddRecord(Clip("a.avi"), {});
        old.Write(folder.File("old.qpf"));
        std::fill(std::begin(dialog->outputType), std::end(dialog->outputType), kOutputVcd);
        dialog->isPal = false;
        ASSERT_TRUE(dialog->OpenProject(folder.File("old.qpf"))) << prompt.All();
        EXPECT_EQ(dialog->outputType[0], c.type) << c.width;
        EXPECT_EQ(dialog->isPal, c.pal) << c.width;
    }

    // quenbar-cli converts a saved project as it was saved, unless told otherwise.
    while (inputCount > 0)
        RemoveInput(inputCount - 1);
    batchMode = false;
    ASSERT_TRUE(dialog->AppendInput(Clip("a.avi").c_str()));
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdPal));
    ASSERT_TRUE(dialog->SaveProject(folder.File("joined.qpf")));
    struct CliCase {
        std::vector<std::string> options;
        const char* size;
    };
    for (const CliCase& c :
         {CliCase{{}, "720,576"}, CliCase{{"--ntsc"}, "720,480"}, CliCase{{"--type", "vcd"}, "352,288"}}) {
        const std::string output = folder.File("cli.mpg");
        std::vector<std::string> arguments = {QUENBAR_BUILD_DIR "/quenbar-cli", "convert", "--project",
                                              folder.File("joined.qpf"), "--output", output};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramResult run = RunProgram(arguments, kBuiltModule);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "stream=width,height", "-of", "csv=p=0", output});
        EXPECT_EQ(probe.out.rfind(c.size, 0), 0u) << probe.out;
        fs::remove(output);
    }
}

// Projects opened or saved are offered again, the latest first, each once; one that is gone
// leaves the list when it is chosen.
TEST_F(ProjectFilesTest, RecentProjectsListTheLatestFirstAndForgetTheGone)
{
    recentProjects.clear();
    OpenThree();
    for (const char* name : {"one.qpf", "two.qpf", "three.qpf", "four.qpf", "five.qpf", "two.qpf"})
        ASSERT_TRUE(dialog->SaveProject(folder.File(name)));
    EXPECT_EQ(recentProjects, (std::vector<std::string>{folder.File("two.qpf"), folder.File("five.qpf"),
                                                        folder.File("four.qpf"), folder.File("three.qpf")}));
    EXPECT_TRUE(dialog->CanAct(kIdRecentProject1 + 3));
    fs::remove(folder.File("five.qpf"));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRecentProject1 + 1));
    EXPECT_TRUE(prompt.Has("Unable to open project file " + folder.File("five.qpf") + ".", "Project open error"))
        << prompt.All();
    EXPECT_EQ(recentProjects.size(), 3u);
    EXPECT_FALSE(dialog->CanAct(kIdRecentProject1 + 3));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRecentProject1 + 2));
    EXPECT_EQ(dialog->projectPath, folder.File("three.qpf"));
    EXPECT_EQ(recentProjects.front(), folder.File("three.qpf"));
    recentProjects.clear();
}
