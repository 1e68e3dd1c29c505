// The dialog's logic without a window: the empty state, Open with its output
// name, the type and standard radios, and loading the encoder module.
#include "app/AppState.h"
#include "dialog/TMainWindow.h"
#include "support/QuietEncoder.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture for the tests that need a working window. Each test gets its own folder, prompt recorder
// and window, while the input table and the mode flags are globals that outlive a test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is built, and again in TearDown, because a batch test would
        // otherwise leave the flag on for the next one.
        batchMode = false;
        std::filesystem::create_directory(folder + "/Shots");
        WriteBmp(folder + "/Shots/one.bmp");
        // The list names the same picture twice, which makes it an input of two frames.
        std::ofstream(folder + "/Shots/Holiday.LST") << "one.bmp\none.bmp\n";
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = QuietEncoder();
        // Handing over the entry points sets the window up without the module variable that the
        // load tests below use. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(dialog->SetupWindow(&points));
    }
    void TearDown() override
    {
        dialog.reset();
        batchMode = false;
    }

    std::string List() const { return folder + "/Shots/Holiday.LST"; }

    // Members are destroyed in reverse order, so the prompt and the folder declared here outlive
    // the window.
    RecordingPrompt prompt;
    TempFolder temporary;
    // Initialised from temporary, so it has to stay declared after it.
    const std::string folder = temporary.Path();
    std::unique_ptr<TMainWindow> dialog;
};

TEST_F(MainWindowTest, WithoutInputTheSettingsAreDisabledAndTheSplitSizeShown)
{
    // The element type is spelled out because the controls' pointers differ in type, and a bare
    // braced list could not deduce a common one.
    for (const TControl* control : std::initializer_list<const TControl*>{
             &dialog->vcdRadio, &dialog->svcdRadio, &dialog->dvdRadio, &dialog->ntscRadio, &dialog->palRadio,
             &dialog->splitEdit, &dialog->splitCheck, &dialog->outputEdit, &dialog->browseButton,
             &dialog->previewButton})
        EXPECT_FALSE(control->IsEnabled()) << control->Id();
    EXPECT_EQ(dialog->splitEdit.GetText(), "670");
    EXPECT_EQ(dialog->outputEdit.GetText(), "");
}

TEST_F(MainWindowTest, OpenKeepsThePathsCaseAndDerivesTheOutputName)
{
    ASSERT_TRUE(dialog->OpenPath(List().c_str()));
    EXPECT_EQ(std::string(MediaFileTable[0].inputPath), List());
    // The extension gives way to _new.mpg and the rest of the path stays as typed, so Holiday.LST
    // yields Holiday_new.mpg.
    EXPECT_EQ(std::string(dialog->outputFile), folder + "/Shots/Holiday_new.mpg");
    EXPECT_EQ(dialog->outputEdit.GetText(), folder + "/Shots/Holiday_new.mpg");
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "Holiday.LST");
    EXPECT_TRUE(dialog->vcdRadio.IsChecked());
    EXPECT_TRUE(dialog->ntscRadio.IsChecked());
    EXPECT_EQ(outputWidth, 352);
    EXPECT_EQ(outputHeight, 240);

    // Open replaces the only input, which empties the name, so the new input names the output;
    // an input appended beside it leaves that name alone.
    std::string other = folder + "/Shots/Other.lst";
    std::filesystem::copy_file(List(), other);
    ASSERT_TRUE(dialog->OpenPath(other.c_str()));
    EXPECT_EQ(inputCount, 1);
    EXPECT_EQ(currentFrame, 0);
    EXPECT_EQ(std::string(dialog->outputFile), folder + "/Shots/Other_new.mpg");
    ASSERT_TRUE(dialog->AppendInput(List().c_str()));
    EXPECT_EQ(inputCount, 2);
    // The first list holds frames 0 and 1, so the appended input starts at frame 2, and appending
    // moves there.
    EXPECT_EQ(currentFrame, 2);
    EXPECT_EQ(std::string(dialog->outputFile), folder + "/Shots/Other_new.mpg");
}

TEST_F(MainWindowTest, BatchInputsGetTheirOwnOutputName)
{
    batchMode = true;
    ASSERT_TRUE(dialog->AppendInput(List().c_str()));
    // Batch names carry no _new and are stored in the input's own record.
    EXPECT_EQ(std::string(MediaFileTable[0].outputPath), folder + "/Shots/Holiday.mpg");
    EXPECT_EQ(dialog->outputEdit.GetText(), folder + "/Shots/Holiday.mpg");
}

TEST_F(MainWindowTest, TypeAndStandardSetTheJoinedFrameSize)
{
    struct SizeCase {
        int type;
        bool pal;
        int width;
        int height;
    };
    const SizeCase cases[] = {
        {kOutputVcd, false, 352, 240}, {kOutputVcd, true, 352, 288},  {kOutputSvcd, false, 480, 480},
        {kOutputSvcd, true, 480, 576}, {kOutputDvd, false, 720, 480}, {kOutputDvd, true, 720, 576},
    };
    ASSERT_TRUE(dialog->OpenPath(List().c_str()));
    // Overwrites the name derived by Open with another extension, so that the change to .mpg made
    // by the type click can be seen.
    std::strcpy(dialog->outputFile, "/out/film.m2p");
    // The settings carry over from one case to the next. The last case, DVD with PAL, is what the
    // radio checks at the end of the test rely on.
    for (const SizeCase& c : cases) {
        dialog->StandardClicked(c.pal);
        dialog->OutputTypeClicked(c.type);
        EXPECT_EQ(outputWidth, c.width) << c.type << " " << c.pal;
        EXPECT_EQ(outputHeight, c.height) << c.type << " " << c.pal;
        EXPECT_EQ(dialog->outputType[0], c.type);
    }
    EXPECT_EQ(std::string(dialog->outputFile), "/out/film.mpg");
    // Only the file name's extension is replaced: a dot in a folder name stays.
    std::strcpy(dialog->outputFile, "/out/v.2024/film");
    // The only dot is in v.2024, so cutting at the last dot of the whole path would give
    // /out/v.mpg. The file name has no extension, so .mpg is appended.
    dialog->OutputTypeClicked(kOutputDvd);
    EXPECT_EQ(std::string(dialog->outputFile), "/out/v.2024/film.mpg");
    dialog->RefreshSettings();
    EXPECT_TRUE(dialog->dvdRadio.IsChecked());
    EXPECT_TRUE(dialog->palRadio.IsChecked());
}

TEST_F(MainWindowTest, OpenAndBrowseAskThroughTheirDialogs)
{
    // A cancelled Open changes nothing.
    prompt.fileAnswers = {"", List()};
    // The answers are used in order: the empty one stands for a cancel, the next one opens the
    // list.
    dialog->OpenCommand();
    EXPECT_EQ(inputCount, 0);
    dialog->OpenCommand();
    EXPECT_EQ(inputCount, 1);
    // The cancelled request is recorded too, which makes the save dialog below request number 2.
    ASSERT_EQ(prompt.fileRequests.size(), 2u);
    EXPECT_STREQ(prompt.fileRequests[0].title, kOpenDialogTitle);
    EXPECT_FALSE(prompt.fileRequests[0].save);

    // The save dialog chooses in a folder that exists.
    std::filesystem::create_directories(folder + "/Out");
    prompt.fileAnswers = {folder + "/Out/Film.m2p"};
    dialog->BrowseCommand();
    ASSERT_EQ(prompt.fileRequests.size(), 3u);
    EXPECT_STREQ(prompt.fileRequests[2].title, "QUENBAR 2.02 - output MPEG program stream");
    EXPECT_TRUE(prompt.fileRequests[2].save);
    // A name chosen by the user keeps its .m2p extension; Browse does not turn it into .mpg.
    EXPECT_EQ(std::string(dialog->outputFile), folder + "/Out/Film.m2p");
    EXPECT_EQ(dialog->outputEdit.GetText(), folder + "/Out/Film.m2p");

    // In batch mode the chosen name belongs to the selected input.
    batchMode = true;
    prompt.fileAnswers = {folder + "/Out/Own.mpg"};
    dialog->BrowseCommand();
    EXPECT_EQ(std::string(MediaFileTable[selectedInput].outputPath), folder + "/Out/Own.mpg");
    // The shared output name still holds the earlier choice, as the batch choice went only into
    // the input's record.
    EXPECT_EQ(std::string(dialog->outputFile), folder + "/Out/Film.m2p");
}

TEST_F(MainWindowTest, ExitRemovesTheInputUnlessAJobOrPlaybackRuns)
{
    ASSERT_TRUE(dialog->OpenPath(List().c_str()));
    // No job runs here: the flags are set by hand, and cleared again because they are globals.
    converting = true;
    EXPECT_FALSE(dialog->ExitCommand());
    EXPECT_EQ(inputCount, 1);
    converting = false;

    playing = true;
    stopPlayback = false;
    EXPECT_FALSE(dialog->ExitCommand());
    // During a playback Exit is refused too, but it also asks the playback to stop.
    EXPECT_TRUE(stopPlayback);
    EXPECT_EQ(inputCount, 1);
    playing = false;
    stopPlayback = false;

    // The input was never saved as a project: Exit asks, and leaves on yes.
    prompt.yesNoAnswers = {true};
    EXPECT_TRUE(dialog->ExitCommand());
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(selectedInput, -1);
}

TEST_F(MainWindowTest, PreviewWithoutInputAsksForOne)
{
    dialog->PreviewCommand();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Error: Please open a video file!");
}

TEST_F(MainWindowTest, SplitEditFollowsTheCheckBox)
{
    ASSERT_TRUE(dialog->OpenPath(List().c_str()));
    dialog->splitCheck.SetChecked(true);
    // The test calls the click handler itself after setting the box, since it is the handler that
    // updates the edit.
    dialog->SplitClicked();
    EXPECT_TRUE(dialog->splitEdit.IsEnabled());
    dialog->splitCheck.SetChecked(false);
    dialog->SplitClicked();
    EXPECT_FALSE(dialog->splitEdit.IsEnabled());
}

struct LoadCase {
    const char* module;
    const char* expectedStart;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.module;
}

// Does not build on MainWindowTest, whose SetUp supplies entry points and so would bypass the
// loading.
class EncoderLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(EncoderLoadTest, MissingModuleOrEntryPointIsReported)
{
    RecordingPrompt prompt;
    setenv(kEncoderModuleVariable, GetParam().module, 1);
    {
        // The inner scope destroys the window before the messages are counted, so one sent during
        // its destruction would count as well.
        TMainWindow dialog;
        EXPECT_FALSE(dialog.SetupWindow());
    }
    // Comes before the ASSERT, which returns on failure and would leave the variable set for later
    // tests.
    unsetenv(kEncoderModuleVariable);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test; whatever text
    // follows the prefix is left open.
    EXPECT_EQ(prompt.messages[0].rfind(GetParam().expectedStart, 0), 0u) << prompt.messages[0];
}

// The first path cannot be loaded at all. The second is a real library that loads but lacks the
// init function, so setup fails one step later.
INSTANTIATE_TEST_SUITE_P(
    Modules, EncoderLoadTest,
    ::testing::Values(LoadCase{"/nonexistent/rendrel.so", "Load rendrel.so error: "},
                      LoadCase{"libm.so.6",
                               "startup rendrel.so error: Could not get init function address from rendrel.so."}));

TEST(EncoderLoad, TheBuiltModuleProvidesAllFiveEntryPoints)
{
    RecordingPrompt prompt;
    setenv(kEncoderModuleVariable, QUENBAR_BUILD_DIR "/rendrel.so", 1);
    {
        TMainWindow dialog;
        EXPECT_TRUE(dialog.SetupWindow());
        // Checked while the window still exists, before its destructor can affect the pointers.
        EXPECT_NE(EncoderShow, nullptr);
        EXPECT_NE(EncoderOption, nullptr);
    }
    unsetenv(kEncoderModuleVariable);
    EXPECT_TRUE(prompt.messages.empty());
}

} // namespace
