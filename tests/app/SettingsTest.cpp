// The profile is shared with other INI readers: the section header must read
// "[QUENBAR 2.02]" exactly, and other sections and keys must survive our writes.
#include "app/AppState.h"
#include "app/Settings.h"
#include "platform/Profile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The settings live in globals and the profile's place comes from QUENBAR_PROFILE, so each test
// gets a folder of its own and a known start for the flags and words set in SetUp. lastOutputType,
// lastStandardPal and recentProjects are not among them: a test that changes those has to put them
// back itself.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder.File("sub/quenbar.ini");
        // The 1 replaces a value already in the environment, so a run never reads or writes the
        // profile that value names.
        setenv("QUENBAR_PROFILE", path.c_str(), 1);
        // widescreen starts as false although it reads as true without a key, so a test can tell
        // that ReadSettings set it.
        batchMode = false;
        editFilters = false;
        extendedView = false;
        widescreen = false;
        discImage = false;
        discSize = "usual";
        pictureSize = "auto";
        discMenu = "auto";
    }
    void TearDown() override
    {
        unsetenv("QUENBAR_PROFILE");
        batchMode = false;
        editFilters = false;
        extendedView = false;
        widescreen = false;
        discImage = false;
        discSize = "usual";
        pictureSize = "auto";
        discMenu = "auto";
    }
    void WriteFile(const std::string& text)
    {
        // An ofstream creates no folders, so the sub folder has to exist before the file is
        // opened; a folder already there is no error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream is closed at the end of the statement, so the whole text is in the
        // file before the next read.
        std::ofstream(path) << text;
    }
    std::string ReadFile()
    {
        // A file that does not open gives an empty string, which then fails the comparison instead
        // of stopping the test.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder folder;
    std::string path;
};

TEST_F(SettingsTest, MissingProfileGivesDefaultsAndACloseWritesEveryKey)
{
    // Nothing has been written at path yet, so these values are the defaults.
    WindowPosition position = ReadSettings();
    EXPECT_EQ(position.left, 100);
    EXPECT_EQ(position.top, 50);
    EXPECT_FALSE(batchMode);
    EXPECT_FALSE(editFilters);
    // Widescreen is on unless the profile says otherwise: with it off a 16:9 clip came out
    // flagged 4:3 and squeezed.
    EXPECT_TRUE(widescreen);
    EXPECT_EQ(lastOutputType, 1);
    EXPECT_FALSE(lastStandardPal);

    position.left = 321;
    position.top = 12;
    ASSERT_TRUE(WriteSettings(position));
    // Comparing the whole text also fixes the order of the keys and the line ends. With no recent
    // projects and none stored before, no recentProject key appears.
    EXPECT_EQ(ReadFile(), "[QUENBAR 2.02]\nleft=321\ntop=12\nbatch=0\neditFilters=0\nextendedView=0\nwidescreen=1\ndiscImage=0\n"
                          "discSize=usual\npictureSize=auto\ntype=vcd\nstandard=ntsc\ndiscMenu=auto\n");
}

TEST_F(SettingsTest, NonZeroFlagReadsTrueAndIsWrittenBackAsOne)
{
    // The lines end in CR LF here, and neither the header nor the numbers may be upset by the CR.
    WriteFile("[QUENBAR 2.02]\r\nleft=-20\r\ntop=7\r\nbatch=7\r\neditFilters=0\r\n");
    WindowPosition position = ReadSettings();
    EXPECT_EQ(position.left, -20);
    EXPECT_EQ(position.top, 7);
    EXPECT_TRUE(batchMode);
    EXPECT_FALSE(editFilters);

    ASSERT_TRUE(WriteSettings(position));
    // The fallback of -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(ProfileReadInt(path, appTitle, "batch", -1), 1);
}

TEST_F(SettingsTest, ViewAndOutputFlagsAreKeptInTheirOwnKeys)
{
    // Each key is paired with the address of its global, so one loop can set and check all three.
    const struct {
        const char* key;
        bool* flag;
    } flags[] = {{"extendedView", &extendedView}, {"widescreen", &widescreen}, {"discImage", &discImage}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.key);
        // Widescreen defaults to 1, so the others are written 0 here.
        std::string text = "[QUENBAR 2.02]\n";
        // Comparing the key pointers is enough, since f and other refer to entries of the same
        // table: exactly one key gets 1.
        for (const auto& other : flags)
            text += std::string(other.key) + (other.key == f.key ? "=1\n" : "=0\n");
        WriteFile(text);
        WindowPosition position = ReadSettings();
        EXPECT_TRUE(*f.flag);
        EXPECT_FALSE(batchMode);
        // The flags add up as 0 or 1 each, so a key that also set a neighbour would give 2.
        EXPECT_EQ(extendedView + widescreen + discImage, 1) << "one key set several flags";
        *f.flag = false;
        ASSERT_TRUE(WriteSettings(position));
        EXPECT_EQ(ProfileReadInt(path, appTitle, f.key, -1), 0);
        *f.flag = true;
        // The flag is cleared again after this write, so the true expected below can only have
        // come from the file.
        ASSERT_TRUE(WriteSettings(position));
        *f.flag = false;
        ReadSettings();
        EXPECT_TRUE(*f.flag);
        *f.flag = false;
    }
}

TEST_F(SettingsTest, WritingKeepsOtherSectionsAndKeys)
{
    // The header is in lower case to show that a section is found whatever its case and keeps its
    // spelling. Its left is missing, while [Other] has one that must not be taken for it.
    WriteFile("; comment\n[Other]\nleft=5\n\n[quenbar 2.02]\nextra=yes\ntop=1\n\n[Last]\nx=1\n");
    WindowPosition position;
    position.left = 9;
    position.top = 8;
    ASSERT_TRUE(WriteSettings(position));
    // top is replaced where it stood; the missing keys follow the section's last key, ahead of the
    // blank line before [Last]. widescreen is 0 because nothing was read, so the value from SetUp
    // is written.
    EXPECT_EQ(ReadFile(),
              "; comment\n[Other]\nleft=5\n\n[quenbar 2.02]\nextra=yes\ntop=8\nleft=9\nbatch=0\neditFilters=0\nextendedView=0\nwidescreen=0\ndiscImage=0\ndiscSize=usual\n"
              "pictureSize=auto\ntype=vcd\nstandard=ntsc\ndiscMenu=auto\n\n[Last]\nx=1\n");
    EXPECT_EQ(ProfileReadInt(path, "Other", "left", 0), 5);
}

// The type, the standard and the recent projects come back at the next start; unknown words
// read as the defaults, and a project dropped from the list leaves its key empty.
TEST_F(SettingsTest, TypeStandardAndRecentProjectsAreKeptAsWords)
{
    struct WordCase {
        const char* type;
        const char* standard;
        int readType;
        bool readPal;
    };
    // The words are matched without regard to case. An unknown or empty type reads as 1 and an
    // unknown or empty standard as not PAL.
    for (const WordCase& c : {WordCase{"dvd", "pal", 4, true}, WordCase{"SVCD", "PAL", 3, true},
                              WordCase{"vhs", "secam", 1, false}, WordCase{"", "", 1, false}}) {
        WriteFile(std::string("[QUENBAR 2.02]\ntype=") + c.type + "\nstandard=" + c.standard + "\n");
        ReadSettings();
        EXPECT_EQ(lastOutputType, c.readType) << c.type;
        EXPECT_EQ(lastStandardPal, c.readPal) << c.standard;
    }
    lastOutputType = 3;
    lastStandardPal = true;
    recentProjects = {"/a/one.qpf", "/b/two.qpf"};
    WindowPosition position;
    ASSERT_TRUE(WriteSettings(position));
    // The globals are changed away from what was written, so the values checked next must come
    // from the file.
    recentProjects.clear();
    lastOutputType = 1;
    lastStandardPal = false;
    ReadSettings();
    EXPECT_EQ(lastOutputType, 3);
    EXPECT_TRUE(lastStandardPal);
    EXPECT_EQ(recentProjects, (std::vector<std::string>{"/a/one.qpf", "/b/two.qpf"}));
    for (const char* line : {"\ntype=svcd\n", "\nstandard=pal\n", "\nrecentProject1=/a/one.qpf\n",
                             "\nrecentProject2=/b/two.qpf\n"})
        EXPECT_NE(ReadFile().find(line), std::string::npos) << line << ReadFile();
    // One project fewer than the file holds: the remaining one moves up to key 1 and key 2 stays
    // with an empty value, which the next read must not turn into a project.
    recentProjects = {"/b/two.qpf"};
    ASSERT_TRUE(WriteSettings(position));
    EXPECT_NE(ReadFile().find("recentProject1=/b/two.qpf\nrecentProject2=\n"), std::string::npos) << ReadFile();
    ReadSettings();
    EXPECT_EQ(recentProjects, (std::vector<std::string>{"/b/two.qpf"}));
    // SetUp does not reset these three, so they are put back for the tests that follow.
    recentProjects.clear();
    lastOutputType = 1;
    lastStandardPal = false;
}

TEST_F(SettingsTest, ReadsLikeTheWindowsProfileReader)
{
    // Blanks around the key and the value are dropped, so left is 42. Text without leading digits
    // is 0, not the fallback of 50; 3x gives its leading 3; only a missing key gives the fallback.
    WriteFile("[QUENBAR 2.02]\nleft = 42 \ntop=abc\nbatch=3x\n");
    EXPECT_EQ(ProfileReadInt(path, appTitle, "left", 0), 42);
    EXPECT_EQ(ProfileReadInt(path, appTitle, "top", 50), 0);
    EXPECT_EQ(ProfileReadInt(path, appTitle, "batch", 0), 3);
    EXPECT_EQ(ProfileReadInt(path, appTitle, "missing", 77), 77);
}

} // namespace

TEST_F(SettingsTest, PictureSizeIsKeptAndAnUnknownValueReadsAsAutomatic)
{
    // Each pair is the word stored and the word it reads as; the case of the stored word does not
    // matter.
    const std::pair<const char*, const char*> cases[] = {
        {"full", "full"}, {"half", "half"}, {"auto", "auto"}, {"HALF", "half"}, {"wide", "auto"}, {"", "auto"},
    };
    for (const auto& [stored, read] : cases) {
        SCOPED_TRACE(stored);
        WriteFile(std::string("[QUENBAR 2.02]\npictureSize=") + stored + "\n");
        WindowPosition position = ReadSettings();
        EXPECT_EQ(pictureSize, read);
        ASSERT_TRUE(WriteSettings(position));
        // The word read is what gets written, so HALF becomes half in the file and wide is
        // replaced by auto.
        EXPECT_NE(ReadFile().find(std::string("pictureSize=") + read + "\n"), std::string::npos) << ReadFile();
        pictureSize = "auto";
    }
}

TEST_F(SettingsTest, DiscSizeIsKeptAndAnUnknownValueReadsAsTheUsualDisc)
{
    for (const char* value : {"dvd5", "dvd9", "cd74", "cd80", "usual"}) {
        SCOPED_TRACE(value);
        WriteFile(std::string("[QUENBAR 2.02]\ndiscSize=") + value + "\n");
        WindowPosition position = ReadSettings();
        EXPECT_EQ(discSize, value);
        // Changed before the write, so a stored dvd5 must really be replaced by usual and not
        // merely left alone.
        discSize = "usual";
        ASSERT_TRUE(WriteSettings(position));
        EXPECT_NE(ReadFile().find("discSize=usual\n"), std::string::npos) << ReadFile();
    }
    WriteFile("[QUENBAR 2.02]\ndiscSize=blu-ray\n");
    ReadSettings();
    EXPECT_EQ(discSize, "usual");
    // Here the key is missing altogether, where the profile above had it with an unknown word.
    WriteFile("[QUENBAR 2.02]\nleft=3\n");
    ReadSettings();
    EXPECT_EQ(discSize, "usual");
}

TEST_F(SettingsTest, DiscMenuIsKeptAndAnUnknownValueReadsAsAutomatic)
{
    // OFF checks that case is ignored; an unknown word and an empty value both read as auto, and
    // auto is then written in their place.
    const std::pair<const char*, const char*> rows[] = {{"on", "on"}, {"OFF", "off"}, {"auto", "auto"},
                                                        {"sometimes", "auto"}, {"", "auto"}};
    for (const auto& [written, read] : rows) {
        SCOPED_TRACE(written);
        WriteFile(std::string("[QUENBAR 2.02]\ndiscMenu=") + written + "\n");
        WindowPosition position = ReadSettings();
        EXPECT_EQ(discMenu, read);
        ASSERT_TRUE(WriteSettings(position));
        EXPECT_NE(ReadFile().find(std::string("discMenu=") + read + "\n"), std::string::npos) << ReadFile();
    }
}
