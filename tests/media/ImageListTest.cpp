// Image lists: the line rules, name lookup, failures and the record they fill.
#include "MediaTestSupport.h"

#include "app/AppState.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The two images differ in size, 40x30 for red.bmp and 64x48 for blue.jpg, so a width alone tells
// a test which image a record was filled from.
class ImageListTest : public MediaTableTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because overriding SetUp replaces it and nothing else
        // here would call it.
        MediaTableTest::SetUp();
        MakeMedia(folder.File("red.bmp"), {"-f", "lavfi", "-i", "color=red:s=40x30", "-frames:v", "1"});
        MakeMedia(folder.File("blue.jpg"), {"-f", "lavfi", "-i", "color=blue:s=64x48", "-frames:v", "1"});
    }

    // The text is written byte for byte in binary mode, with no line feed added, so each test
    // decides how its lines and its last line end. Returns the full path within folder.
    std::string WriteList(const std::string& name, const std::string& text)
    {
        const std::string path = folder.File(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return path;
    }

    /// Opens a list as the Open command does, counting it.
    bool AddList(const std::string& path)
    {
        // A failed open returns before the count moves, so inputCount stays in step with the
        // filled slots and the next list goes into the same slot.
        if (!OpenImageList(path.c_str()))
            return false;
        ++inputCount;
        return true;
    }

    TempFolder folder;
};

// The name becomes part of the test's name, so it must be unique among the cases and hold letters
// and digits only.
struct LineCase {
    const char* name;
    std::string text;
    int frames;
};

// The parameter comes through WithParamInterface because the fixture already descends from
// testing::Test; TestWithParam would bring in a second Test base.
class ImageListLines : public ImageListTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ImageListLines, EveryLineIsAFrame)
{
    const std::string path = WriteList("frames.lst", GetParam().text);
    ASSERT_TRUE(AddList(path)) << log.All();
    const MediaFileRecord& r = MediaFileTable[0];
    EXPECT_EQ(r.frameCount, GetParam().frames);
    // Frames are numbered from 0, so a list of 3 frames ends at frame 2, and the selection
    // initially reaches that last frame.
    EXPECT_EQ(r.lastFrame, GetParam().frames - 1);
    EXPECT_EQ(r.selEndFrame, GetParam().frames - 1);
    EXPECT_EQ(r.outputFrameCount, GetParam().frames);
    EXPECT_TRUE(log.entries.empty()) << log.All();
    // The file is left open at its start.
    ASSERT_NE(r.listFile, nullptr);
    EXPECT_EQ(std::ftell(r.listFile), 0);
}

// A line of spaces, tabs or a carriage return counts as blank too: BlankLinesBetween has six
// lines, of which only the second and fifth name an image, so it gives 2 frames and a last frame
// of 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, ImageListLines,
    ::testing::Values(LineCase{"ThreeLines", "red.bmp\nblue.jpg\nred.bmp\n", 3},
                      LineCase{"LastLineWithoutLineFeed", "red.bmp\nblue.jpg\nred.bmp", 3},
                      // Blank lines name no image and are no frame.
                      LineCase{"OneMoreLineFeed", "red.bmp\nblue.jpg\nred.bmp\n\n", 3},
                      LineCase{"BlankLinesBetween", "\nred.bmp\n\n \t\r\nblue.jpg\n\n", 2},
                      LineCase{"CarriageReturns", "red.bmp\r\nblue.jpg\r\nred.bmp\r\n", 3},
                      LineCase{"SingleName", "red.bmp", 1}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(ImageListTest, FillsTheRecordFromTheFirstImage)
{
    // The larger image comes first, so 64x48 in the record can only stem from line one and not
    // from red.bmp after it.
    const std::string path = WriteList("show.lst", "blue.jpg\nred.bmp\n");
    ASSERT_TRUE(AddList(path)) << log.All();
    const MediaFileRecord& r = MediaFileTable[0];
    EXPECT_STREQ(r.inputPath, path.c_str());
    EXPECT_EQ(std::string(r.listFolder), folder.Path() + "/");
    EXPECT_FALSE(r.isMediaFile);
    EXPECT_FALSE(r.hasAudio);
    EXPECT_EQ(r.width(), 64);
    EXPECT_EQ(r.height(), 48);
    EXPECT_EQ(r.bitsPerPixel, 24);
    EXPECT_EQ(r.frameRate, 1.0);
    EXPECT_EQ(r.frameRepeat, 1);
    EXPECT_TRUE(r.scaleKeepAspect);
    EXPECT_FALSE(r.scaleStretch || r.scaleAsIs);
    // No input with sound stands before this list, so the sample fields stay zero. After a video
    // with audio they are filled instead, as JoinedListAfterVideoWithAudioGetsASilentTrack shows.
    EXPECT_EQ(r.sampleCount, 0);
    EXPECT_EQ(r.samplesPerFrame, 0);
    EXPECT_EQ(r.bytesPerSample, 0);
    EXPECT_EQ(outputWidth, 64);
    EXPECT_EQ(outputHeight, 48);
    EXPECT_EQ(selectedInput, 0);
    EXPECT_EQ(currentInput, 0);
}

TEST_F(ImageListTest, NamesWithASlashAreUsedAsWritten)
{
    std::filesystem::create_directory(folder.File("sub"));
    std::filesystem::copy_file(folder.File("red.bmp"), folder.File("sub/red.bmp"));
    const std::string absolute = WriteList("absolute.lst", folder.File("blue.jpg") + "\n");
    ASSERT_TRUE(AddList(absolute)) << log.All();
    EXPECT_EQ(MediaFileTable[0].width(), 64);

    // "sub/red.bmp" is relative to the current directory, not to the list's folder.
    const std::string relative = WriteList("relative.lst", "sub/red.bmp\n");
    // The image does exist beside the list, so this failure proves that a name with a slash does
    // not get the list's folder put in front. The open is not counted, and the later successful
    // one takes slot 1.
    EXPECT_FALSE(OpenImageList(relative.c_str()));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const bool opened = AddList(relative);
    // The current directory belongs to the whole process. It is put back before the ASSERT, which
    // would leave the test at once on failure and strand later tests in this test's folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(opened) << log.All();
    EXPECT_EQ(MediaFileTable[1].width(), 40);
}

TEST_F(ImageListTest, AListWithoutAFolderLooksInTheCurrentDirectory)
{
    WriteList("here.lst", "red.bmp\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const bool opened = AddList("here.lst");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(opened) << log.All();
    // With no folder in the list's own path, the stored folder is empty, and a plain name such as
    // red.bmp is then found relative to the current directory.
    EXPECT_STREQ(MediaFileTable[0].listFolder, "");
    EXPECT_EQ(MediaFileTable[0].width(), 40);
}

TEST_F(ImageListTest, FailuresShowTheirMessageAndLeaveTheSlotFree)
{
    const std::string empty = WriteList("empty.lst", "");
    EXPECT_FALSE(OpenImageList(empty.c_str()));
    EXPECT_TRUE(log.Has("Error reading first file name from file list " + empty + ".", kImageListCaption));
    EXPECT_EQ(MediaFileTable[0].listFile, nullptr);

    const std::string missingList = folder.File("nowhere.lst");
    EXPECT_FALSE(OpenImageList(missingList.c_str()));
    EXPECT_TRUE(log.Has("Could not open file list " + missingList + ".", kImageListCaption));

    // The second line names an image that exists, yet the list must still be refused, because its
    // first image cannot be read.
    const std::string missingImage = WriteList("missing.lst", "gone.bmp\nred.bmp\n");
    // Messages pile up in the log, so it is emptied here for the size check below to prove that
    // this failure shows exactly one.
    log.entries.clear();
    EXPECT_FALSE(OpenImageList(missingImage.c_str()));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].caption, kImageListCaption);
    EXPECT_EQ(log.entries[0].text, host.frameBuffer.ErrorText);
    EXPECT_NE(log.entries[0].text.find(folder.File("gone.bmp")), std::string::npos) << log.entries[0].text;
    EXPECT_EQ(MediaFileTable[0].listFile, nullptr);
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(selectedInput, -1);

    // The full table is simulated by the count alone, without opening 256 files. It is set back to
    // 0 below so that nothing going by the count meets inputs that were not opened.
    inputCount = kMaxInputs;
    log.entries.clear();
    EXPECT_FALSE(OpenImageList(empty.c_str()));
    EXPECT_TRUE(log.Has("The maximum number (256) of files has been opened.", kImageListCaption));
    inputCount = 0;
}

TEST_F(ImageListTest, JoinedListAfterVideoWithAudioGetsASilentTrack)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    const std::string path = WriteList("after.lst", "red.bmp\nred.bmp\nred.bmp\n");
    ASSERT_TRUE(AddList(path)) << log.All();
    const MediaFileRecord& r = MediaFileTable[1];
    // The silent track copies the format of the video before it: 44100 samples a second at 25
    // frames a second make 1764 per frame, and 16-bit stereo takes 4 bytes per sample. Three
    // images thus give 5292 samples, while hasAudio stays false.
    EXPECT_EQ(r.samplesPerFrame, 1764);
    EXPECT_EQ(r.bytesPerSample, 4);
    EXPECT_EQ(r.sampleCount, 1764 * 3);
    EXPECT_EQ(r.selSampleCount, 1764 * 3);
    EXPECT_FALSE(r.hasAudio);
    // The video input, no longer selected, was closed.
    EXPECT_EQ(MediaFileTable[0].multiMediaStream, nullptr);
    EXPECT_EQ(outputWidth, 320);
}

TEST_F(ImageListTest, BatchListHasNoAudioAndItsOwnSize)
{
    // In batch mode the list takes nothing from the video in slot 0: no silent track is made, and
    // the target size is that of its own image.
    batchMode = true;
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    ASSERT_TRUE(AddList(WriteList("batch.lst", "red.bmp\n")));
    const MediaFileRecord& r = MediaFileTable[1];
    EXPECT_EQ(r.sampleCount, 0);
    EXPECT_EQ(r.samplesPerFrame, 0);
    EXPECT_EQ(r.targetWidth, 40);
    EXPECT_EQ(r.targetHeight, 30);
}

TEST_F(ImageListTest, ListFileOpensOnceAndCloses)
{
    ASSERT_TRUE(AddList(WriteList("once.lst", "red.bmp\n")));
    FILE* file = MediaFileTable[0].listFile;
    // Opening a list that is already open succeeds and keeps the same FILE pointer, so a caller
    // may ask for it without checking first.
    EXPECT_TRUE(OpenListFile(0));
    EXPECT_EQ(MediaFileTable[0].listFile, file);
    CloseListFile(0);
    EXPECT_EQ(MediaFileTable[0].listFile, nullptr);
    // The second close meets a slot whose file is already null and has to accept that.
    CloseListFile(0);
    EXPECT_TRUE(OpenInput(0));
    EXPECT_NE(MediaFileTable[0].listFile, nullptr);
    CloseInput(0);
    EXPECT_EQ(MediaFileTable[0].listFile, nullptr);
}

TEST_F(ImageListTest, LinesResolveForTheFrameSupply)
{
    ASSERT_TRUE(AddList(WriteList("names.lst", "red.bmp\r\n\n/abs/pic.gif\n")));
    ListEntry entry;
    ASSERT_EQ(ReadListEntry(MediaFileTable[0], entry), ListRead::kName);
    EXPECT_EQ(entry.name, "red.bmp");
    EXPECT_EQ(entry.path, folder.File("red.bmp"));
    EXPECT_EQ(entry.line, 1);
    ASSERT_EQ(ReadListEntry(MediaFileTable[0], entry), ListRead::kName);
    // Reading an entry only resolves its name; the picture itself is not needed for a kName
    // result.
    EXPECT_EQ(entry.path, "/abs/pic.gif");
    EXPECT_EQ(entry.line, 3);
    EXPECT_EQ(ReadListEntry(MediaFileTable[0], entry), ListRead::kEnd);
}

TEST_F(ImageListTest, FramesAreFoundInAnyOrder)
{
    ASSERT_TRUE(AddList(WriteList("order.lst", "red.bmp\n\nb.bmp\nc.bmp\nd.bmp\n")));
    const MediaFileRecord& record = MediaFileTable[0];
    // Forward goes on from the last frame; backwards, a repeat, a read by another reader and a
    // second file on the same list all find the right line.
    struct Step {
        int32_t frame;
        const char* name;
        int32_t line;
    };
    for (const Step& step : std::vector<Step>{
             {0, "red.bmp", 1}, {1, "b.bmp", 3}, {3, "d.bmp", 5}, {3, "d.bmp", 5}, {2, "c.bmp", 4}, {0, "red.bmp", 1}}) {
        ListEntry entry;
        // Starting from kEnd means a call that never sets the result cannot pass for a found name.
        ListRead found = ListRead::kEnd;
        ASSERT_TRUE(FindListEntry(record, step.frame, entry, found));
        ASSERT_EQ(found, ListRead::kName) << step.frame;
        EXPECT_EQ(entry.name, step.name) << step.frame;
        EXPECT_EQ(entry.line, step.line) << step.frame;
    }
    ListEntry other;
    // The last step found frame 0, so this direct read goes on to b.bmp and moves the file
    // position without FindListEntry taking part. The search for frame 1 below must still give
    // b.bmp and not the line after it.
    ASSERT_EQ(ReadListEntry(record, other), ListRead::kName);
    EXPECT_EQ(other.name, "b.bmp");
    ListEntry entry;
    ListRead found = ListRead::kEnd;
    ASSERT_TRUE(FindListEntry(record, 1, entry, found));
    EXPECT_EQ(entry.name, "b.bmp");
    EXPECT_EQ(entry.line, 3);

    // The copy has the same path but gets a FILE of its own, giving two independent positions in
    // one list. Alternating between them must not let the place reached in one mislead a search in
    // the other.
    MediaFileRecord copy = record;
    copy.listFile = std::fopen(record.inputPath, "rt");
    ASSERT_NE(copy.listFile, nullptr);
    ASSERT_TRUE(FindListEntry(copy, 2, entry, found));
    EXPECT_EQ(entry.name, "c.bmp");
    ASSERT_TRUE(FindListEntry(record, 3, entry, found));
    EXPECT_EQ(entry.name, "d.bmp");
    EXPECT_EQ(entry.line, 5);
    std::fclose(copy.listFile);
    // Frames run from 0 to 3, so frame 4 lies past the end. The call still returns true and
    // reports the end through found.
    EXPECT_TRUE(FindListEntry(record, 4, entry, found));
    EXPECT_EQ(found, ListRead::kEnd);
}

} // namespace
