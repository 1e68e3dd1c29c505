// The limits of the record and the job record: paths around the 259 bytes a
// path buffer holds, image lists with blank lines and missing images, counts
// past 32 bits, and crops larger than the picture. Nothing is cut or wrapped:
// it is refused with a message that names it, or done right.
#include "convert/FakeEncoder.h"
#include "convert/TestMedia.h"
#include "support/SharedFixtures.h"

#include "app/AppState.h"
#include "convert/JobPlan.h"
#include "convert/Timeline.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"
#include "support/CleanStateTest.h"
#include "support/RecordingPrompt.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

/// Makes the clip and the images the cases open or copy into folder.
void MakeLimitsFiles(const std::string& folder)
{
    const auto file = [&](const std::string& name) { return folder + "/" + name; };
    ClipSpec plain;
    plain.seconds = 1.0;
    ASSERT_TRUE(MakeClip(file("clip.avi"), plain));
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "nullsrc=s=160x120:r=25,geq=lum='255*mod(floor((N+" + std::to_string(99 + k)
                                     + ")/pow(2\\,floor(X*10/W)))\\,2)':cb=128:cr=128",
                                 "-frames:v", "1", "-pix_fmt", "bgr24", file("img" + std::to_string(k) + ".bmp")}),
                  0);
}

/// The files the tests share, made once per build of the suite.
const SharedFixtureSet kSharedFiles("limits-fixtures", [](const std::string& folder) {
    MakeLimitsFiles(folder);
    return true;
});

class LimitsTest : public CleanStateTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(fixtures->Folder().empty());
    }

    void SetUp() override
    {
        TheFakeEncoder() = FakeEncoder{};
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = FakeEncoder::EntryPoints();
        ASSERT_TRUE(dialog->SetupWindow(&points));
    }
    void TearDown() override { dialog.reset(); }

    /// A path of exactly length bytes under the temporary folder that ends in tail, its
    /// folders made (each name at most 200 bytes, as the system allows 255).
    std::string PathOfLength(std::size_t length, const std::string& tail)
    {
        std::string path = folder.Path();
        while (length - path.size() > 200 + 1 + tail.size() + 20) {
            path += "/" + std::string(200, 'd');
            fs::create_directory(path);
        }
        path += "/";
        path += std::string(length - path.size() - tail.size(), 'n') + tail;
        EXPECT_EQ(path.size(), length);
        return path;
    }

    /// A copy of fixture name at path.
    static std::string CopyTo(const std::string& name, const std::string& path)
    {
        fs::copy_file(fixtures->File(name), path, fs::copy_options::overwrite_existing);
        return path;
    }

    static std::string WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static const SharedFixtureSet* fixtures;
    TempFolder folder;
    RecordingPrompt prompt;
    std::unique_ptr<TMainWindow> dialog;
};

const SharedFixtureSet* LimitsTest::fixtures = &kSharedFiles;

struct PathCase {
    const char* name;
    /// What the long path is: "input" (batch: its output has the same length), "derived"
    /// (joined: the output name adds "_new.mpg" for ".avi"), "list line", "browse".
    std::string kind;
    std::size_t length;
    bool accepted;
    /// Part of the refusal.
    std::string refusal;
};

TEST_F(LimitsTest, PathsAroundTheBufferSizeAreTakenWholeOrRefusedByName)
{
    const std::vector<PathCase> cases = {
        {"input of 259 bytes", "input", 259, true, ""},
        {"input of 260 bytes", "input", 260, false, "the path has 260 bytes, more than the 259"},
        {"input of 4000 bytes", "input", 4000, false, "the path has 4000 bytes"},
        {"joined output of 259 bytes", "derived", 255, true, ""},
        {"joined output of 260 bytes", "derived", 256, false, "would have 260 bytes, more than the 259"},
        {"joined output of 261 bytes", "derived", 257, false, "would have 261 bytes"},
        {"list line of 259 bytes", "list line", 259, true, ""},
        {"list line of 260 bytes", "list line", 260, false, ", line 3: the image path has 260 bytes"},
        {"chosen output of 259 bytes", "browse", 259, true, ""},
        {"chosen output of 260 bytes", "browse", 260, false, "the path has 260 bytes"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        while (inputCount > 0)
            RemoveInput(inputCount - 1);
        dialog->outputFile[0] = '\0';
        prompt.entries.clear();
        batchMode = c.kind == "input";
        bool accepted = false;
        std::string named;
        if (c.kind == "input" || c.kind == "derived") {
            named = PathOfLength(c.length, ".avi");
            if (c.length < 1000)
                CopyTo("clip.avi", named);
            accepted = dialog->AppendInput(named.c_str());
            if (accepted) {
                const std::string output = batchMode ? MediaFileTable[0].outputPath : dialog->outputFile;
                EXPECT_EQ(std::string(MediaFileTable[0].inputPath), named);
                EXPECT_EQ(output, named.substr(0, named.size() - 4) + (batchMode ? ".mpg" : "_new.mpg"));
            }
        } else if (c.kind == "list line") {
            // A bare name is looked up in the list's folder: the length is that of the joined path.
            const std::string image = PathOfLength(c.length, ".bmp");
            CopyTo("img1.bmp", image);
            const std::string list = WriteText(fs::path(image).parent_path() / "show.lst",
                                               "img1.bmp\n\n" + fs::path(image).filename().string() + "\n");
            CopyTo("img1.bmp", fs::path(image).parent_path() / "img1.bmp");
            named = list;
            accepted = dialog->AppendInput(list.c_str());
            if (accepted) {
                EXPECT_EQ(MediaFileTable[0].frameCount, 2);
            }
        } else {
            ASSERT_TRUE(dialog->AppendInput(fixtures->File("clip.avi").c_str()));
            named = PathOfLength(c.length, ".mpg");
            const std::string before = dialog->outputFile;
            dialog->OutputChosen(named.c_str());
            accepted = named == dialog->outputFile;
            if (!accepted) {
                EXPECT_EQ(before, dialog->outputFile);
            }
        }
        EXPECT_EQ(accepted, c.accepted) << prompt.All();
        if (c.accepted) {
            EXPECT_TRUE(prompt.entries.empty()) << prompt.All();
            continue;
        }
        ASSERT_EQ(prompt.entries.size(), 1u) << prompt.All();
        const std::string& text = prompt.entries[0].text;
        EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
        // The path is named (its end at least: a huge one is shortened around "...").
        EXPECT_NE(text.find(named.substr(named.size() - 60)), std::string::npos) << text;
        EXPECT_LT(text.size(), 450u) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        if (c.kind != "browse") {
            EXPECT_EQ(inputCount, 0);
        }
    }
}

TEST_F(LimitsTest, AProjectPathWithoutItsEndIsRefusedByName)
{
    batchMode = true;
    const std::string input = CopyTo("clip.avi", PathOfLength(259, ".avi"));
    ASSERT_TRUE(dialog->AppendInput(input.c_str())) << prompt.All();
    const std::string project = folder.File("long.qpf");
    ASSERT_TRUE(dialog->SaveProject(project));
    ASSERT_TRUE(dialog->OpenProject(project)) << prompt.All();
    EXPECT_EQ(std::string(MediaFileTable[0].inputPath), input);

    // The terminator of the first record's input path becomes a character: the field
    // now holds 260 bytes and no end.
    {
        std::fstream file(project, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(285 + 259);
        file.put('x');
    }
    prompt.entries.clear();
    EXPECT_FALSE(dialog->OpenProject(project));
    ASSERT_EQ(prompt.entries.size(), 1u) << prompt.All();
    EXPECT_EQ(prompt.entries[0].text, "The project file " + project
                                          + ": the path of input 1 fills all 260 bytes of its field without an end;"
                                            " nothing was opened.");
    // The dialog is left as it was.
    ASSERT_EQ(inputCount, 1);
    EXPECT_EQ(std::string(MediaFileTable[0].inputPath), input);

    // The same for the output name of a joined project, the one header field read back.
    batchMode = false;
    const std::string output = PathOfLength(259, ".mpg");
    dialog->OutputChosen(output.c_str());
    ASSERT_TRUE(dialog->SaveProject(project));
    {
        std::fstream file(project, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(16 + 259);
        file.put('x');
    }
    prompt.entries.clear();
    EXPECT_FALSE(dialog->OpenProject(project));
    EXPECT_TRUE(prompt.Has("The project file " + project
                               + ": the output name fills all 260 bytes of its field without an end;"
                                 " nothing was opened.",
                           "Project open error"))
        << prompt.All();
}

TEST_F(LimitsTest, ABlankLineIsNoFrameAndAMissingImageIsNamedWithItsLine)
{
    TheFakeEncoder().pull = true;
    TheFakeEncoder().stopAtFailure = true;
    for (int k = 1; k <= 3; ++k)
        CopyTo("img" + std::to_string(k) + ".bmp", folder.File("img" + std::to_string(k) + ".bmp"));
    ASSERT_TRUE(dialog->AppendInput(fixtures->File("clip.avi").c_str()));
    const std::string list = WriteText(folder.File("photos.lst"), "img1.bmp\n\n   \nimg2.bmp\r\n\nimg3.bmp\n\n");
    ASSERT_TRUE(dialog->AppendInput(list.c_str())) << prompt.All();
    EXPECT_EQ(MediaFileTable[1].frameCount, 3);
    dialog->StandardClicked(true);
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    const PulledJob& whole = TheFakeEncoder().jobs[0];
    ASSERT_EQ(whole.frameCounters.size(), 25u + 3u);
    EXPECT_EQ(std::vector<int>(whole.frameCounters.begin() + 25, whole.frameCounters.end()),
              (std::vector<int>{100, 101, 102}));
    EXPECT_TRUE(prompt.entries.empty()) << prompt.All();

    // The third image goes after the list was opened: the job fails at it, naming it.
    fs::remove(folder.File("img3.bmp"));
    TheFakeEncoder().jobs.clear();
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    EXPECT_EQ(TheFakeEncoder().jobs[0].frameResults.back(), kFrameImageLoad);
    EXPECT_TRUE(prompt.Has(list + ", line 6: img3.bmp: No such file or directory", "open file list error"))
        << prompt.All();
}

TEST_F(LimitsTest, CountsPastThirtyTwoBitsAreRefusedNeverWrapped)
{
    ASSERT_TRUE(dialog->AppendInput(fixtures->File("clip.avi").c_str()));
    ASSERT_TRUE(dialog->AppendInput(fixtures->File("clip.avi").c_str()));
    // A repeat that would put more than 2^31 frames on the timeline is refused where it is set.
    MediaFileRecord& second = MediaFileTable[1];
    second.lastFrame = second.selEndFrame = 99'999;
    second.frameCount = 100'000;
    dialog->repeatEdit.SetExists(true);
    dialog->repeatEdit.SetText("32767");
    ASSERT_TRUE(dialog->DispatchCommand(kIdRepeatEdit));
    EXPECT_EQ(second.frameRepeat, 1);
    EXPECT_TRUE(prompt.Has("The input would put 3276800000 frames on the timeline; an input can hold at most "
                           "2147483647.",
                           "invalid entry"))
        << prompt.All();

    // Two inputs of 2^31 - 1 frames each: the totals are summed without wrapping.
    for (MediaFileRecord& record : {std::ref(MediaFileTable[0]), std::ref(MediaFileTable[1])}) {
        record.outputFrameCount = INT32_MAX;
        record.selSampleCount = INT32_MAX;
    }
    dialog->RefreshTotals();
    EXPECT_EQ(totalFrames, 2LL * INT32_MAX);
    EXPECT_EQ(totalAudioSamples, 2LL * INT32_MAX);
    EXPECT_GE(currentFrame, 0);

    // A joined job of 14:02:10 at 25 frames per second: past the 2^31 sample pairs at
    // 44100 Hz that the job record numbers, so it is refused before the module runs.
    MediaFileTable[0].outputFrameCount = (14 * 3600 + 2 * 60 + 10) * 25;
    MediaFileTable[1].outputFrameCount = 0;
    dialog->StandardClicked(true);
    prompt.entries.clear();
    dialog->Convert();
    EXPECT_TRUE(TheFakeEncoder().jobs.empty());
    EXPECT_TRUE(prompt.Has("The output would last 14:02:10; a job can hold at most 13:31:35.", kConvertCaption))
        << prompt.All();
    EXPECT_EQ(dialog->jobResults, std::vector<int>{0});

    // Just inside the limit the job runs, with its numbers as they are.
    MediaFileTable[0].outputFrameCount = 13 * 3600 * 25;
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    EXPECT_EQ(TheFakeEncoder().jobs[0].job.lastFrameNumber, 13 * 3600 * 25 - 1);
    EXPECT_EQ(TheFakeEncoder().jobs[0].job.lastSampleNumber, 13 * 3600 * 44100 - 1);
}

TEST_F(LimitsTest, ACropLargerThanThePictureIsKeptToThePicture)
{
    TheFakeEncoder().pull = true;
    for (int k = 1; k <= 3; ++k)
        CopyTo("img" + std::to_string(k) + ".bmp", folder.File("img" + std::to_string(k) + ".bmp"));
    ASSERT_TRUE(dialog->AppendInput(fixtures->File("clip.avi").c_str()));
    ASSERT_TRUE(dialog->AppendInput(WriteText(folder.File("c.lst"), "img1.bmp\nimg2.bmp\nimg3.bmp\n").c_str()));
    // 16 times the 160 x 120 pictures, as a project made for larger pictures would hold.
    MediaFileTable[1].cropLeft = 0;
    MediaFileTable[1].cropTop = 0;
    MediaFileTable[1].cropWidth = 2560;
    MediaFileTable[1].cropHeight = 1920;
    MediaFileTable[0].outputFrameCount = 0;
    dialog->StandardClicked(true);
    dialog->Convert();
    ASSERT_EQ(TheFakeEncoder().jobs.size(), 1u);
    // The pictures fill the frame as without a crop: their stripes are read back.
    EXPECT_EQ(TheFakeEncoder().jobs[0].frameCounters, (std::vector<int>{100, 101, 102}));
}

} // namespace

namespace {

TEST(LimitsCliTest, AnInputTooLongIsRefusedNotTakenForItsCutNeighbour)
{
    TempFolder folder;
    // The 266-byte name whose first 259 bytes name another file that exists: a cut path
    // would convert that neighbour.
    std::string path = folder.Path() + "/";
    while (path.size() + 210 < 266) {
        path += std::string(200, 'd') + "/";
        std::filesystem::create_directory(path);
    }
    path += std::string(259 - path.size() - 4, 'n') + ".avi" + "cut.avi";
    ClipSpec plain;
    plain.seconds = 1.0;
    ASSERT_TRUE(MakeClip(path.substr(0, 259), plain));
    const std::string output = folder.File("out.mpg");
    std::string log;
    EXPECT_EQ(RunProgramLog({QUENBAR_BUILD_DIR "/quenbar-cli", "convert", path, "--output", output}, &log), 1) << log;
    EXPECT_NE(log.find(path + ": the path has 266 bytes, more than the 259 a path may have."), std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
