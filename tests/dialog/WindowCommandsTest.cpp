// The window's commands by command id, without a window: Add, Remove, Move up
// and Move down, the type of a joined output and of each batch input, the list selection, the batch box, the
// keys and the popup rule, About, Help's page lookup, the split edit's
// refusals, the window refusing commands during an open, the posted Remove,
// the close rules, the notice after a Convert and cancelling a disc image
// while its tools run.
#include "app/AppState.h"
#include "convert/Timeline.h"
#include "tests/dialog/ExtendedWindowFixture.h"
#include "dialog/TMainWindow.h"
#include "media/MediaMessages.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A quiet encoder whose job can act while it runs (as a window message would
// during a real job) and which ends the job as cancelled once EndEncoder ran.
std::function<void()> duringJob;
bool endEncoderCalled = false;
bool endDuringJob = false;
bool jobRunning = false;

int Succeed()
{
    return 0;
}
int SucceedWith(void*)
{
    return 0;
}
int EndJob()
{
    endEncoderCalled = true;
    if (jobRunning)
        endDuringJob = true;
    return 0;
}
int RunJob(EncodeJob*)
{
    jobRunning = true;
    endDuringJob = false;
    if (duringJob)
        duringJob();
    jobRunning = false;
    return endDuringJob ? kEncoderCancelled : kEncoderCompleted;
}

EncoderEntryPoints TestEncoder()
{
    EncoderEntryPoints points;
    points.init = Succeed;
    points.start = RunJob;
    points.end = EndJob;
    points.show = Succeed;
    points.option = SucceedWith;
    return points;
}

class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFlags();
        WriteBmp(folder.File("one.bmp"));
        // Three image lists of 2, 3 and 4 pictures, so each input has its own length.
        for (int i = 0; i < 3; ++i) {
            std::ofstream list(List(i));
            for (int n = 0; n < 2 + i; ++n)
                list << "one.bmp\n";
        }
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = TestEncoder();
        ASSERT_TRUE(dialog->SetupWindow(&points));
    }
    void TearDown() override
    {
        dialog.reset();
        ResetFlags();
    }
    static void ResetFlags()
    {
        batchMode = false;
        playing = false;
        stopPlayback = false;
        converting = false;
        stopFlag = false;
        duringJob = nullptr;
        endEncoderCalled = false;
        endDuringJob = false;
        discImage = false;
        discSize = "usual";
        lastOutputType = kOutputVcd;
        lastStandardPal = false;
    }

    std::string List(int i) const { return folder.File(std::string(1, static_cast<char>('A' + i)) + ".lst"); }

    /// Adds the three lists through Open and Add; with types, each is given its type radio
    /// right after it is added (DVD, SVCD, VCD).
    void AddThree(bool types = false)
    {
        const int radios[] = {kIdDvd, kIdSvcd, kIdVcd};
        for (int i = 0; i < 3; ++i) {
            prompt.fileAnswers = {List(i)};
            // Add appends to what is open: the first input comes through Open.
            ASSERT_TRUE(dialog->DispatchCommand(i == 0 ? kIdOpen : kIdAdd));
            ASSERT_EQ(inputCount, i + 1);
            if (types) {
                ASSERT_TRUE(dialog->DispatchCommand(radios[i]));
            }
        }
    }
    /// The type radio that is checked (kOutputVcd, kOutputSvcd, kOutputDvd), 0 for none.
    int CheckedType() const
    {
        return dialog->dvdRadio.IsChecked() ? kOutputDvd : dialog->svcdRadio.IsChecked() ? kOutputSvcd
               : dialog->vcdRadio.IsChecked() ? kOutputVcd : 0;
    }

    /// The inputs' paths in table order, and the list's lines, which must agree.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i < inputCount; ++i) {
            paths.push_back(MediaFileTable[i].inputPath);
            EXPECT_EQ(dialog->inputList.Line(i), paths.back()) << i;
        }
        EXPECT_EQ(dialog->inputList.Count(), inputCount);
        return paths;
    }

    TempFolder folder;
    RecordingPrompt prompt;
    std::unique_ptr<TMainWindow> dialog;
};

TEST_F(WindowCommandsTest, AddAppendsAndKeepsTheSelectedInput)
{
    AddThree();
    EXPECT_EQ(Order(), (std::vector<std::string>{List(0), List(1), List(2)}));
    EXPECT_EQ(selectedInput, 2);
    EXPECT_EQ(currentInput, 2);
    EXPECT_EQ(dialog->inputList.GetSelIndex(), 2);
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "C.lst");
    EXPECT_EQ(totalFrames, 2 + 3 + 4);
    // The first input names the joined output; the others leave it alone.
    EXPECT_EQ(std::string(dialog->outputFile), folder.File("A_new.mpg"));

    ASSERT_EQ(prompt.fileRequests.size(), 3u);
    const FileDialogRequest& request = prompt.fileRequests[1];
    EXPECT_STREQ(request.title, kAddDialogTitle);
    EXPECT_FALSE(request.save);
    EXPECT_TRUE(request.ignoreCase);
}

TEST_F(WindowCommandsTest, OpenFilterListsEveryReadableExtensionFirst)
{
    const std::string filter = TMainWindow::OpenDialogFilter();
    const std::string first = std::string(kAllSupportedDescription) + "|";
    ASSERT_EQ(filter.rfind(first, 0), 0u);
    // The two entries of Open follow unchanged.
    ASSERT_GE(filter.size(), std::string(kOpenDialogFilter).size());
    EXPECT_EQ(filter.substr(filter.size() - std::string(kOpenDialogFilter).size()), kOpenDialogFilter);
    std::string patterns = filter.substr(first.size(), filter.find('|', first.size()) - first.size()) + ";";
    // Formats that open by themselves are listed; raw pictures and raw sound, which open
    // only with their size or sample format given, are not.
    struct Listed {
        const char* extension;
        bool listed;
    };
    const Listed cases[] = {
        {"mp4", true},   {"mkv", true},  {"mov", true},  {"webm", true}, {"ts", true},   {"vob", true},
        {"mpg", true},   {"avi", true},  {"lst", true},  {"y4m", true},  {"flac", true},  {"yuv", false},
        {"rgb", false},  {"cif", false}, {"qcif", false}, {"sw", false}, {"al", false},  {"ul", false},
        {"sln", false}, {"v210", false}, {"yuv10", false}, {"bitpacked", false}, {"pcm", false},
    };
    for (const Listed& c : cases)
        EXPECT_EQ(patterns.find(std::string("*.") + c.extension + ";") != std::string::npos, c.listed)
            << c.extension;
    EXPECT_EQ(patterns.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
}

TEST(CaseInsensitiveFilter, BracketsTheLettersOfPatternsOnly)
{
    EXPECT_EQ(CaseInsensitiveFilter("Video Files(*.AVI)|*.avi;*.Mp4|All Files (*.*)|*.*|"),
              "Video Files(*.AVI)|*.[aA][vV][iI];*.[mM][pP]4|All Files (*.*)|*.*|");
}

TEST_F(WindowCommandsTest, MoveUpAndDownCarryTheRecord)
{
    AddThree();
    EXPECT_TRUE(dialog->removeButton.IsEnabled());
    EXPECT_TRUE(dialog->moveUpButton.IsEnabled());
    EXPECT_FALSE(dialog->moveDownButton.IsEnabled());
    // C is selected at 2; up once: A C B.
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    EXPECT_EQ(Order(), (std::vector<std::string>{List(0), List(2), List(1)}));
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(currentInput, 1);
    EXPECT_EQ(dialog->inputList.GetSelIndex(), 1);
    EXPECT_EQ(currentFrame, 2);
    EXPECT_EQ(MediaFileTable[1].outputFrameCount, 4);

    // Up again: C A B; the first cannot go higher.
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    EXPECT_EQ(Order(), (std::vector<std::string>{List(2), List(0), List(1)}));
    EXPECT_EQ(selectedInput, 0);
    EXPECT_EQ(currentFrame, 0);
    EXPECT_FALSE(dialog->moveUpButton.IsEnabled());
    EXPECT_TRUE(dialog->moveDownButton.IsEnabled());

    // Down twice: A B C; the last cannot go lower.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dialog->DispatchCommand(kIdMoveDown));
    EXPECT_EQ(Order(), (std::vector<std::string>{List(0), List(1), List(2)}));
    EXPECT_EQ(selectedInput, 2);
    EXPECT_EQ(currentFrame, 2 + 3);
    EXPECT_EQ(totalFrames, 2 + 3 + 4);
}

// The type radios once stored the selected input's slot in joined mode too: DVD chosen on
// the third input showed VCD on the first, and Convert wrote the first's VCD. A joined
// conversion writes one output, so the radios set its type whichever input is selected.
TEST_F(WindowCommandsTest, AJoinedOutputHasOneTypeWhicheverInputIsSelected)
{
    AddThree();
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    for (int row : {0, 1, 2}) {
        dialog->inputList.SetSelIndex(row);
        ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
        EXPECT_EQ(CheckedType(), kOutputDvd) << row;
        EXPECT_EQ(dialog->inputList.Line(row), MediaFileTable[row].inputPath) << "a joined row names no type";
        const ConvertRequest request = dialog->RequestOfControls();
        EXPECT_EQ(request.outputTypes[static_cast<std::size_t>(request.selectedInput)], kOutputDvd) << row;
        EXPECT_EQ(outputWidth, 720) << row;
    }
    // An input added later joins the same output; one removed leaves it as it is.
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    EXPECT_EQ(CheckedType(), kOutputDvd);
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    EXPECT_EQ(CheckedType(), kOutputDvd);
    EXPECT_EQ(lastOutputType, kOutputDvd) << "the type chosen last is kept for the next start";
}

// In batch mode every input is an output of its own: it keeps its type through moves and
// removals, the list shows it on its row, and a new input takes the type chosen last.
TEST_F(WindowCommandsTest, BatchInputsKeepTheirOwnTypesShownOnTheirRows)
{
    batchMode = true;
    AddThree(true);
    const auto row = [&](int i, const char* type) { return MediaFileTable[i].inputPath + std::string("  [") + type + "]"; };
    EXPECT_EQ(dialog->inputList.Line(0), row(0, "DVD"));
    EXPECT_EQ(dialog->inputList.Line(1), row(1, "SVCD"));
    EXPECT_EQ(dialog->inputList.Line(2), row(2, "VCD"));
    // C (VCD) up to the top: C A B, each with its type.
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    EXPECT_EQ(std::string(MediaFileTable[0].inputPath), List(2));
    EXPECT_EQ(CheckedType(), kOutputVcd);
    EXPECT_EQ(dialog->inputList.Line(0), row(0, "VCD"));
    EXPECT_EQ(dialog->inputList.Line(1), row(1, "DVD"));
    dialog->inputList.SetSelIndex(2);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    EXPECT_EQ(CheckedType(), kOutputSvcd);
    const ConvertRequest request = dialog->RequestOfControls();
    EXPECT_EQ(std::vector<int>(request.outputTypes.begin(), request.outputTypes.begin() + 3),
              (std::vector<int>{kOutputVcd, kOutputDvd, kOutputSvcd}));
    // Removing the first moves the others' types up with them.
    dialog->inputList.SetSelIndex(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_EQ(dialog->inputList.Line(0), row(0, "DVD"));
    EXPECT_EQ(dialog->inputList.Line(1), row(1, "SVCD"));
    // The last type chosen was VCD (for C): a new input takes it.
    prompt.fileAnswers = {List(2)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    EXPECT_EQ(dialog->inputList.Line(2), row(2, "VCD"));
}

TEST_F(WindowCommandsTest, SelectingAListLineSelectsThatInput)
{
    AddThree();
    dialog->inputList.SetSelIndex(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    EXPECT_EQ(selectedInput, 0);
    EXPECT_EQ(currentInput, 0);
    EXPECT_EQ(currentFrame, 0);
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "A.lst");
    dialog->inputList.SetSelIndex(1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    EXPECT_EQ(currentFrame, 2);
}

TEST_F(WindowCommandsTest, RemoveTakesTheSelectedInputAndTheLastEmptiesTheWindow)
{
    AddThree();
    // The selected input is the last of the table: the one before it is selected next.
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_EQ(Order(), (std::vector<std::string>{List(0), List(1)}));
    EXPECT_EQ(selectedInput, 1);
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "B.lst");
    EXPECT_EQ(totalFrames, 2 + 3);

    // Removing the first keeps the selected number, which now names the input that followed.
    dialog->inputList.SetSelIndex(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_EQ(Order(), (std::vector<std::string>{List(1)}));
    EXPECT_EQ(selectedInput, 0);
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "B.lst");

    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(selectedInput, -1);
    EXPECT_EQ(currentInput, -1);
    EXPECT_EQ(dialog->inputList.Count(), 0);
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "");
    EXPECT_EQ(std::string(dialog->outputFile), "");
    EXPECT_EQ(dialog->outputEdit.GetText(), "");
    EXPECT_FALSE(dialog->browseButton.IsEnabled());
    EXPECT_FALSE(dialog->removeButton.IsEnabled());
    EXPECT_FALSE(dialog->inputList.IsEnabled());
    // Nothing left to remove or move.
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_TRUE(dialog->DispatchCommand(kIdMoveUp));
    EXPECT_EQ(inputCount, 0);
}

TEST_F(WindowCommandsTest, BatchBoxSetsTheModeOnlyWhileNoInputIsOpen)
{
    EXPECT_TRUE(dialog->batchCheck.IsEnabled());
    dialog->batchCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdBatch));
    EXPECT_TRUE(batchMode);

    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    EXPECT_EQ(std::string(MediaFileTable[0].outputPath), folder.File("A.mpg"));
    EXPECT_FALSE(dialog->batchCheck.IsEnabled());
    dialog->batchCheck.SetChecked(false);
    ASSERT_TRUE(dialog->DispatchCommand(kIdBatch));
    EXPECT_TRUE(batchMode);
    EXPECT_TRUE(dialog->batchCheck.IsChecked());

    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_TRUE(dialog->batchCheck.IsEnabled());
    dialog->batchCheck.SetChecked(false);
    ASSERT_TRUE(dialog->DispatchCommand(kIdBatch));
    EXPECT_FALSE(batchMode);
}

struct KeyCase {
    int key;
    bool editFocused;
    int command;
};

TEST_F(WindowCommandsTest, KeysOfTheAcceleratorTableLeaveLettersToAFocusedEdit)
{
    const KeyCase cases[] = {
        {'t', false, kIdMarkStart}, {'T', false, kIdMarkStart}, {'n', false, kIdMarkEnd},
        {'N', false, kIdMarkEnd},   {'t', true, 0},             {'T', true, 0},
        {'n', true, 0},             {'N', true, 0},             {'\r', false, kIdEnter},
        {'\r', true, kIdEnter},     {'x', false, 0},            {'x', true, 0},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(dialog->KeyCommand(c.key, c.editFocused), c.command)
            << static_cast<char>(c.key) << " edit focused " << c.editFocused;
    // With no input the marking commands are taken and change nothing.
    EXPECT_TRUE(dialog->DispatchCommand(kIdMarkStart));
    EXPECT_TRUE(dialog->DispatchCommand(kIdMarkEnd));
    EXPECT_EQ(inputCount, 0);
    EXPECT_TRUE(prompt.messages.empty()) << prompt.All();
}

TEST_F(WindowCommandsTest, ReturnPostsConvertUnlessAPlaybackRuns)
{
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    playing = true;
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    EXPECT_TRUE(stopPlayback);
    EXPECT_TRUE(prompt.messages.empty());
    playing = false;
    // The image list has no audio, so the Convert that Return posts refuses it.
    ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    EXPECT_TRUE(dialog->postedCommands.empty());
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{std::string("Error: ") + MediaFileTable[0].inputPath + ": " + kNoAudioMessage}));
}

TEST_F(WindowCommandsTest, PopupShowsOnceForAPressAndReleaseInsideTheSourcePane)
{
    dialog->sourcePane = {10, 20, 110, 100};
    ASSERT_EQ(dialog->popupMenu.size(), 2u);
    EXPECT_EQ(dialog->popupMenu[0].command, kIdMarkStart);
    EXPECT_STREQ(dialog->popupMenu[0].text, "Mark current frame as s&tarting frame");
    EXPECT_EQ(dialog->popupMenu[1].command, kIdMarkEnd);
    EXPECT_STREQ(dialog->popupMenu[1].text, "Mark current frame as e&nding frame");

    // Without an input a press and release inside show nothing.
    EXPECT_FALSE(dialog->RightButton(10, 20));
    EXPECT_FALSE(dialog->RightButton(10, 20));
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    EXPECT_FALSE(dialog->RightButton(50, 50));
    EXPECT_TRUE(dialog->RightButton(50, 50));
    // Right and bottom edges lie outside and leave the toggle alone.
    EXPECT_FALSE(dialog->RightButton(110, 50));
    EXPECT_FALSE(dialog->RightButton(50, 100));
    EXPECT_FALSE(dialog->RightButton(9, 50));
    EXPECT_FALSE(dialog->RightButton(109, 99));
    EXPECT_TRUE(dialog->RightButton(109, 99));
    playing = true;
    EXPECT_FALSE(dialog->RightButton(50, 50));
    EXPECT_FALSE(dialog->RightButton(50, 50));
    playing = false;
    // The compact window places no pane: the popup never shows there.
    dialog->sourcePane = {};
    EXPECT_FALSE(dialog->RightButton(0, 0));
    EXPECT_FALSE(dialog->RightButton(0, 0));
}

TEST_F(WindowCommandsTest, AboutShowsNameVersionAndOnlyTheAddressesTheBuildHas)
{
    struct AboutCase {
        const char* web;
        const char* support;
        const char* text;
    };
    // The title carries the version: the box once read "QUENBAR 2.02 2.02".
    const std::string head = std::string("QUENBAR 2.02\n\n") + kAboutDescription;
    const AboutCase cases[] = {
        {"https://q.test", "help@q.test", "\n\nhttps://q.test\n\nhelp@q.test"},
        {"https://q.test", "", "\n\nhttps://q.test"},
        {"", "help@q.test", "\n\nhelp@q.test"},
        {"", "", ""},
    };
    for (const AboutCase& c : cases)
        EXPECT_EQ(TMainWindow::AboutText(c.web, c.support), head + c.text);

    // The project has no web site or support address of its own: none is invented.
    const std::string text = TMainWindow::AboutText();
    EXPECT_EQ(text.find("example"), std::string::npos) << text;
    ASSERT_TRUE(dialog->DispatchCommand(kIdAbout));
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"QUENBAR 2.02: " + text}));
}

TEST_F(WindowCommandsTest, BrowseRefusesATargetTheJobCouldNotWriteAtOnce)
{
    AddThree();
    const std::string kept = dialog->outputFile;
    fs::create_directories(folder.File("out"));
    std::ofstream(folder.File("out/old.mpg")) << "earlier output";
    std::ofstream(folder.File("out/locked.mpg")) << "kept";
    fs::permissions(folder.File("out/locked.mpg"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(folder.File("out/folder.mpg"));
    struct BrowseCase {
        std::string chosen;
        /// The cause the refusal gives; empty when the name is taken.
        std::string cause;
    };
    const BrowseCase cases[] = {
        {folder.File("out/new.mpg"), ""},
        {folder.File("out/old.mpg"), ""},
        {folder.File("out/locked.mpg"), "the file is read-only"},
        {folder.File("out/folder.mpg"), "it is a folder"},
        {folder.File("missing/new.mpg"), "the folder " + folder.File("missing") + " does not exist"},
        // A folder not even root can create files in.
        {"/proc/self/new.mpg", "the folder /proc/self cannot be written to"},
    };
    for (const BrowseCase& c : cases) {
        prompt.messages.clear();
        strcpy(dialog->outputFile, kept.c_str());
        dialog->outputEdit.SetText(kept);
        prompt.fileAnswers = {c.chosen};
        ASSERT_TRUE(dialog->DispatchCommand(kIdBrowse));
        if (c.cause.empty()) {
            EXPECT_TRUE(prompt.messages.empty()) << c.chosen;
            EXPECT_EQ(std::string(dialog->outputFile), c.chosen);
            continue;
        }
        ASSERT_EQ(prompt.messages.size(), 1u) << c.chosen;
        const std::string expected = "output file error: The output file " + c.chosen + " cannot be written: " + c.cause;
        EXPECT_EQ(prompt.messages[0].rfind(expected, 0), 0u) << prompt.messages[0];
        EXPECT_EQ(std::string(dialog->outputFile), kept) << c.chosen;
        EXPECT_EQ(dialog->outputEdit.GetText(), kept) << c.chosen;
    }
    // The check leaves nothing behind in the folders it tried.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("out")), fs::directory_iterator()), 3);
}

TEST(HelpPage, FoundBesideTheProgramElseInTheDataFolder)
{
    TempFolder root;
    const std::string program = root.File("bin");
    fs::create_directories(program);
    std::string beside;
    std::string installed;
    EXPECT_EQ(TMainWindow::HelpPagePath(program, &beside, &installed), "");
    EXPECT_EQ(beside, root.File("bin/help/introduction.html"));
    EXPECT_EQ(installed, root.File("share/quenbar/help/introduction.html"));

    fs::create_directories(root.File("share/quenbar/help"));
    std::ofstream(installed) << "<html></html>";
    EXPECT_EQ(TMainWindow::HelpPagePath(program), installed);
    fs::create_directories(root.File("bin/help"));
    std::ofstream(beside) << "<html></html>";
    EXPECT_EQ(TMainWindow::HelpPagePath(program), beside);
}

TEST_F(WindowCommandsTest, HelpHandsThePageToTheOpenerOrSaysItIsMissing)
{
    TempFolder root;
    const std::string program = root.File("bin");
    fs::create_directories(program);
    dialog->OpenHelpPage(program);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Help: The help pages are not installed: neither " + root.File("bin/help/introduction.html") +
                                      " nor " + root.File("share/quenbar/help/introduction.html") + " exists.");

    // A stand-in opener first on PATH records its arguments.
    const std::string opener = root.File("opener");
    fs::create_directories(opener);
    const std::string record = root.File("opened.txt");
    std::ofstream(opener + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << record << ".part && mv "
                                         << record << ".part " << record << "\n";
    fs::permissions(opener + "/xdg-open", fs::perms::owner_all);
    const std::string page = root.File("share/quenbar/help/introduction.html");
    fs::create_directories(root.File("share/quenbar/help"));
    std::ofstream(page) << "<html></html>";
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (opener + ":" + savedPath).c_str(), 1);
    dialog->OpenHelpPage(program);
    setenv("PATH", savedPath.c_str(), 1);
    for (int i = 0; i < 100 && !fs::exists(record); ++i)
        usleep(50000);
    std::ifstream recorded(record);
    std::string line;
    std::vector<std::string> arguments;
    while (std::getline(recorded, line))
        arguments.push_back(line);
    EXPECT_EQ(arguments, (std::vector<std::string>{page}));
    EXPECT_EQ(prompt.messages.size(), 1u);
}

// Help with no browser did nothing and said nothing. An opener that cannot be started, or
// that fails at once (xdg-open finding no browser ends with 3 or 4), gives one message
// with the page's path, to open it by hand.
TEST_F(WindowCommandsTest, HelpWithoutABrowserSaysWhereThePageIs)
{
    TempFolder root;
    const std::string program = root.File("bin");
    const std::string page = root.File("bin/help/introduction.html");
    fs::create_directories(root.File("bin/help"));
    std::ofstream(page) << "<html></html>";
    const std::string opener = root.File("opener");
    fs::create_directories(opener);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    struct OpenerCase {
        const char* script;  ///< The stand-in xdg-open; null for none on PATH.
        const char* cause;   ///< In the message's brackets; null for no message.
    };
    for (const OpenerCase& c : {OpenerCase{"#!/bin/sh\nexit 3\n", "xdg-open ended with code 3"},
                                OpenerCase{nullptr, "xdg-open: No such file or directory"},
                                OpenerCase{"#!/bin/sh\nexit 0\n", nullptr}}) {
        prompt.messages.clear();
        fs::remove(opener + "/xdg-open");
        if (c.script) {
            std::ofstream(opener + "/xdg-open") << c.script;
            fs::permissions(opener + "/xdg-open", fs::perms::owner_all);
        }
        // Only the stand-in's folder: the machine's own xdg-open must not answer.
        setenv("PATH", opener.c_str(), 1);
        dialog->OpenHelpPage(program);
        setenv("PATH", savedPath.c_str(), 1);
        if (c.cause)
            EXPECT_EQ(prompt.messages, (std::vector<std::string>{FormatMessage(
                                           "Help: No web browser could be started to show the help (%s). Open %s in a web browser.",
                                           c.cause, page.c_str())}));
        else
            EXPECT_TRUE(prompt.messages.empty()) << prompt.All();
    }
}

// Commands with nothing to act on were enabled with nothing open: Convert, Add, Save project,
// Mark frame. Each is greyed until an input is open, and Add again once the table is full.
TEST_F(WindowCommandsTest, CommandsAreEnabledOnlyWhenTheyCanAct)
{
    const int waiting[] = {kIdConvert, kIdAdd, kIdSaveProject, kIdMarkStart, kIdMarkEnd, kIdRemove, kIdPreview,
                           kIdBrowse, kIdRecentProject1};
    for (int id : waiting)
        EXPECT_FALSE(dialog->CanAct(id)) << id;
    EXPECT_FALSE(dialog->convertButton.IsEnabled());
    EXPECT_FALSE(dialog->addButton.IsEnabled());
    for (int id : {kIdOpen, kIdOpenProject, kIdHelp, kIdAbout, kIdExit})
        EXPECT_TRUE(dialog->CanAct(id)) << id;
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    for (int id : {kIdConvert, kIdAdd, kIdSaveProject, kIdMarkStart, kIdMarkEnd, kIdRemove, kIdPreview, kIdBrowse})
        EXPECT_TRUE(dialog->CanAct(id)) << id;
    EXPECT_TRUE(dialog->convertButton.IsEnabled());
    EXPECT_TRUE(dialog->addButton.IsEnabled());
    EXPECT_FALSE(dialog->CanAct(kIdMoveUp));
    // A playback holds Convert, Add and Open back.
    playing = true;
    for (int id : {kIdConvert, kIdAdd, kIdOpen, kIdOpenProject})
        EXPECT_FALSE(dialog->CanAct(id)) << id;
    playing = false;
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_FALSE(dialog->convertButton.IsEnabled());
}

TEST_F(WindowCommandsTest, SplitEditTakesDigitsOnly)
{
    struct EditCase {
        const char* typed;
        bool taken;
    };
    const EditCase cases[] = {
        {"-5", false}, {"+5", false}, {"5a", false}, {"1e3", false}, {" 5", false}, {"5.0", false},
        {"700", true}, {"0", true},   {"", true},    {"0123456789", true},
    };
    for (const EditCase& c : cases) {
        dialog->splitEdit.SetText("670");
        EXPECT_EQ(dialog->splitEdit.EnterText(c.typed), c.taken) << c.typed;
        EXPECT_EQ(dialog->splitEdit.GetText(), c.taken ? c.typed : "670") << c.typed;
    }
    // The reading rules stay: at most nine characters, read as a decimal number.
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_TRUE(dialog->splitEdit.EnterText("1234567890123"));
    dialog->RefreshSettings();
    EXPECT_EQ(dialog->splitSizeMB, 123456789);
    ASSERT_TRUE(dialog->splitEdit.EnterText(""));
    dialog->RefreshSettings();
    EXPECT_EQ(dialog->splitSizeMB, 123456789);
}

TEST_F(WindowCommandsTest, DuringAJobOnlyHelpAboutAndExitRun)
{
    converting = true;
    for (int id : {kIdOpen, kIdAdd, kIdRemove, kIdMoveUp, kIdMoveDown, kIdConvert, kIdBrowse, kIdBatch, kIdEnter,
                   kIdDvd, kIdPal})
        EXPECT_FALSE(dialog->DispatchCommand(id)) << id;
    EXPECT_TRUE(dialog->DispatchCommand(kIdAbout));
    EXPECT_TRUE(prompt.fileRequests.empty());
    // Exit once did nothing during a job. It asks whether to stop it: No keeps the job, Yes
    // stops it, and the close follows once StartEncoder has returned.
    prompt.yesNoAnswers = {false, true};
    ASSERT_TRUE(dialog->DispatchCommand(kIdExit));
    EXPECT_FALSE(dialog->cancelToken.Requested());
    EXPECT_FALSE(dialog->closeDeferred);
    ASSERT_TRUE(dialog->DispatchCommand(kIdExit));
    EXPECT_TRUE(dialog->cancelToken.Requested());
    EXPECT_TRUE(dialog->closeDeferred);
    EXPECT_FALSE(dialog->closePosted);
    EXPECT_EQ(prompt.questions, (std::vector<std::string>(2, std::string("Exit: ") + kLeaveDuringJobMessage)));
    converting = false;
    dialog->cancelToken.Reset();
}

/// A prompt that, while an open pumps messages, tries the commands a user could give.
class PumpingPrompt final : public IUserPrompt {
public:
    PumpingPrompt() { SetUserPrompt(this); }
    ~PumpingPrompt() override { SetUserPrompt(nullptr); }
    void Message(const char* text, const char* caption) override { messages.push_back(std::string(caption) + ": " + text); }
    void Pump() override
    {
        if (!dialog)
            return;
        enabledDuringPump.push_back(dialog->windowEnabled);
        for (int id : {kIdOpen, kIdAdd, kIdRemove, kIdConvert, kIdExit})
            refusedDuringPump.push_back(!dialog->DispatchCommand(id));
    }
    bool AskFileName(const FileDialogRequest&, std::string& path) override
    {
        ++fileDialogs;
        path = answer;
        return true;
    }
    TMainWindow* dialog = nullptr;
    std::string answer;
    int fileDialogs = 0;
    std::vector<bool> enabledDuringPump;
    std::vector<bool> refusedDuringPump;
    std::vector<std::string> messages;
};

class VideoCommandsTest : public WindowCommandsTest {
protected:
    void SetUp() override
    {
        WindowCommandsTest::SetUp();
        ASSERT_TRUE(extended_test::MakeClip(folder.File("first.avi")));
        ASSERT_TRUE(extended_test::MakeClip(folder.File("second.avi")));
    }
};

TEST_F(VideoCommandsTest, OpenDuringAnOpenIsRefused)
{
    PumpingPrompt pumping;
    pumping.dialog = dialog.get();
    pumping.answer = folder.File("first.avi");
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    ASSERT_FALSE(pumping.enabledDuringPump.empty());
    for (bool enabled : pumping.enabledDuringPump)
        EXPECT_FALSE(enabled);
    for (bool refused : pumping.refusedDuringPump)
        EXPECT_TRUE(refused);
    EXPECT_EQ(pumping.fileDialogs, 1);
    EXPECT_EQ(inputCount, 1);
    EXPECT_EQ(dialog->inputList.Count(), 1);
    EXPECT_TRUE(dialog->windowEnabled);
    EXPECT_FALSE(dialog->closePosted);
    EXPECT_TRUE(pumping.messages.empty());
}

TEST_F(VideoCommandsTest, APostedRemoveIsCarriedOut)
{
    prompt.fileAnswers = {folder.File("first.avi"), folder.File("second.avi")};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_EQ(inputCount, 2);
    dialog->inputList.SetSelIndex(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    ASSERT_EQ(selectedInput, 0);
    // The second file goes away; removing the first has to reopen it, fails, and posts
    // the Remove that takes it out of the table too.
    fs::remove(folder.File("second.avi"));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(selectedInput, -1);
    EXPECT_EQ(dialog->inputList.Count(), 0);
    EXPECT_FALSE(dialog->removePosted);
    EXPECT_TRUE(dialog->postedCommands.empty());
}

TEST_F(VideoCommandsTest, AnUnrefusableCloseDuringAJobCancelsItAndClosesAfterwards)
{
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Allow);
    prompt.fileAnswers = {folder.File("first.avi")};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    std::vector<TMainWindow::CloseAnswer> answers;
    duringJob = [&] {
        answers.push_back(dialog->CanClose(true));
        EXPECT_FALSE(endEncoderCalled);
        answers.push_back(dialog->CanClose(false));
        // The dialog is still there and the job not yet over.
        EXPECT_FALSE(dialog->closePosted);
    };
    ASSERT_TRUE(dialog->DispatchCommand(kIdConvert));
    EXPECT_EQ(answers, (std::vector<TMainWindow::CloseAnswer>{TMainWindow::CloseAnswer::Refuse,
                                                               TMainWindow::CloseAnswer::Defer}));
    EXPECT_TRUE(endDuringJob);
    EXPECT_EQ(dialog->jobResults, (std::vector<int>{kEncoderCancelled}));
    EXPECT_EQ(dialog->jobNotice, kNoticeCancelled);
    EXPECT_TRUE(dialog->closePosted);
    EXPECT_EQ(dialog->CanClose(false), TMainWindow::CloseAnswer::Allow);
}

TEST_F(VideoCommandsTest, BatchCloseDuringTheFirstJobStartsNoOther)
{
    dialog->batchCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdBatch));
    prompt.fileAnswers = {folder.File("first.avi"), folder.File("second.avi")};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    duringJob = [&] { dialog->CanClose(false); };
    ASSERT_TRUE(dialog->DispatchCommand(kIdConvert));
    EXPECT_EQ(dialog->jobResults, (std::vector<int>{kEncoderCancelled}));
    EXPECT_TRUE(dialog->closePosted);
}

TEST_F(VideoCommandsTest, ControlsThatChangeAJobAreGreyedWhileItRunsAndTakeNoCommand)
{
    dialog->batchCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdBatch));
    prompt.fileAnswers = {folder.File("first.avi"), folder.File("second.avi")};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    const std::vector<const TControl*> controls = {&dialog->convertButton, &dialog->vcdRadio, &dialog->dvdRadio,
                                                   &dialog->palRadio, &dialog->splitCheck, &dialog->removeButton,
                                                   &dialog->browseButton, &dialog->outputEdit, &dialog->inputList};
    std::vector<bool> before;
    for (const TControl* control : controls)
        before.push_back(control->IsEnabled());
    // Each job of the batch looks at the controls and tries to change the job.
    std::vector<std::vector<bool>> during;
    std::vector<bool> taken;
    duringJob = [&] {
        during.emplace_back();
        for (const TControl* control : controls)
            during.back().push_back(control->IsEnabled());
        taken.push_back(dialog->DispatchCommand(kIdDvd) || dialog->DispatchCommand(kIdConvert));
    };
    ASSERT_TRUE(dialog->DispatchCommand(kIdConvert));
    ASSERT_EQ(during.size(), 2u);
    for (const std::vector<bool>& states : during)
        EXPECT_EQ(states, std::vector<bool>(controls.size(), false));
    EXPECT_EQ(taken, (std::vector<bool>{false, false}));
    std::vector<bool> after;
    for (const TControl* control : controls)
        after.push_back(control->IsEnabled());
    EXPECT_EQ(after, before);
    EXPECT_EQ(dialog->outputType[0], kOutputVcd);
}

TEST_F(WindowCommandsTest, NoticeNamesTheFilesWrittenOrHowTheJobEnded)
{
    auto write = [&](const std::string& name, std::size_t bytes) {
        std::ofstream(folder.File(name), std::ios::binary) << std::string(bytes, 'x');
        return folder.File(name);
    };
    const std::string a = write("a.mpg", 1572864);
    const std::string b = write("b.mpg", 104858);
    const std::string c1 = write("c_1.mpg", 2097152);
    const std::string c2 = write("c_2.mpg", 524288);
    // A piece of an earlier run beside them: the notice names only what the job wrote.
    write("c_3.mpg", 524288);
    struct NoticeCase {
        std::vector<int> results;
        std::vector<std::vector<std::string>> files;
        std::string notice;
    };
    const NoticeCase cases[] = {
        {{kEncoderCompleted}, {{a}}, "Written: a.mpg (1.5 MB)"},
        {{kEncoderCompleted, kEncoderCompleted}, {{a}, {b}}, "Written: a.mpg (1.5 MB), b.mpg (0.1 MB)"},
        {{kEncoderCompleted}, {{c1, c2}}, "Written: c_1.mpg (2.0 MB), c_2.mpg (0.5 MB)"},
        {{kEncoderCancelled}, {{}}, "Conversion cancelled."},
        {{kEncoderCompleted, kEncoderCancelled}, {{a}, {}}, "Conversion cancelled. Written: a.mpg (1.5 MB)"},
        {{35}, {{}}, "Conversion failed (code 35)."},
        {{0}, {}, "Conversion not started."},
        {{kEncoderCompleted, kJobSkipped}, {{a}, {}},
         "Written: a.mpg (1.5 MB). Not converted for want of usable sound: 1 input(s)."},
        {{kJobSkipped, kEncoderCancelled}, {{}, {}}, "Conversion cancelled. Not converted for want of usable sound: 1 input(s)."},
    };
    for (const NoticeCase& n : cases)
        EXPECT_EQ(TMainWindow::JobNoticeText(n.results, n.files), n.notice) << n.notice;
}

TEST_F(WindowCommandsTest, CloseDuringPlaybackStopsItAndIsRefusedOrDeferred)
{
    playing = true;
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Refuse);
    EXPECT_TRUE(stopPlayback);
    EXPECT_FALSE(dialog->closeDeferred);
    stopPlayback = false;
    EXPECT_EQ(dialog->CanClose(false), TMainWindow::CloseAnswer::Defer);
    EXPECT_TRUE(stopPlayback);
    // The close waits for the playback (a command still running) to end.
    ASSERT_TRUE(dialog->DispatchCommand(kIdAbout));
    EXPECT_FALSE(dialog->closePosted);
    playing = false;
    ASSERT_TRUE(dialog->DispatchCommand(kIdAbout));
    EXPECT_TRUE(dialog->closePosted);
    EXPECT_FALSE(dialog->closeDeferred);
}

// Exit and the close once left inputs never saved as a project without a word. They ask
// while the inputs differ from the project last opened or saved (at the start, none); moving
// about the inputs is no change.
TEST_F(WindowCommandsTest, ExitAndCloseAskWhileTheInputsAreNotSaved)
{
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Allow) << "nothing to lose at the start";
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    prompt.fileAnswers = {List(1)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    prompt.yesNoAnswers = {false};
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Refuse);
    ASSERT_TRUE(dialog->DispatchCommand(kIdExit));
    EXPECT_FALSE(dialog->closePosted);
    EXPECT_EQ(inputCount, 2);
    EXPECT_EQ(prompt.questions, (std::vector<std::string>(2, std::string("Exit: ") + kLeaveUnsavedMessage)));

    // Saved: selecting another input asks nothing; a new type does, naming the project.
    prompt.questions.clear();
    ASSERT_TRUE(dialog->SaveProject(folder.File("trip.qpf")));
    dialog->inputList.SetSelIndex(0);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputList));
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Allow);
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    prompt.yesNoAnswers = {true};
    ASSERT_TRUE(dialog->DispatchCommand(kIdExit));
    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_NE(prompt.questions.front().find(folder.File("trip.qpf")), std::string::npos) << prompt.questions.front();
    EXPECT_EQ(inputCount, 1);
    EXPECT_TRUE(dialog->closePosted);
    // The close that follows a yes does not ask again.
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Allow);
    EXPECT_EQ(prompt.questions.size(), 1u);
}

// Exit removes the selected input before the close: the close that follows a saved
// project's Exit must not take that for a change and ask.
TEST_F(WindowCommandsTest, ExitOfASavedProjectClosesWithoutAQuestion)
{
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    ASSERT_TRUE(dialog->SaveProject(folder.File("saved.qpf")));
    ASSERT_TRUE(dialog->DispatchCommand(kIdExit));
    EXPECT_TRUE(dialog->closePosted);
    EXPECT_EQ(dialog->CanClose(true), TMainWindow::CloseAnswer::Allow);
    EXPECT_TRUE(prompt.questions.empty());
}

} // namespace

namespace {

/// A prompt that, once the authoring tools run, gives the cancel under test from a pump.
class CancellingPrompt final : public IUserPrompt {
public:
    CancellingPrompt() { SetUserPrompt(this); }
    ~CancellingPrompt() override { SetUserPrompt(nullptr); }
    void Message(const char* text, const char* caption) override { messages.push_back(std::string(caption) + ": " + text); }
    void Pump() override
    {
        ++pumps;
        if (dialog && dialog->Authoring() && !given) {
            given = true;
            cancel();
        }
    }
    TMainWindow* dialog = nullptr;
    std::function<void()> cancel;
    bool given = false;
    int pumps = 0;
    std::vector<std::string> messages;
};

} // namespace

TEST_F(VideoCommandsTest, CancelWhileAuthoringStopsTheToolAndKeepsOnlyTheMpeg)
{
    // A dvdauthor that would run far longer than any test: only a cancel ends it in time.
    const std::string tools = folder.File("bin");
    fs::create_directory(tools);
    {
        std::ofstream script(tools + "/dvdauthor");
        script << "#!/bin/sh\nexec sleep 120\n";
    }
    fs::permissions(tools + "/dvdauthor", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tools + ":" + oldPath).c_str(), 1);
    struct CancelCase {
        const char* how;
        std::function<void(TMainWindow&)> cancel;
        bool closes;
    };
    const CancelCase cases[] = {
        {"Escape", [](TMainWindow& window) { window.CancelAuthoring(); }, false},
        {"Exit", [](TMainWindow& window) { EXPECT_TRUE(window.DispatchCommand(kIdExit)); }, true},
        {"close box",
         [](TMainWindow& window) { EXPECT_EQ(window.CanClose(true), TMainWindow::CloseAnswer::Defer); }, true},
    };
    prompt.fileAnswers = {folder.File("first.avi")};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    discImage = true;
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string output = folder.File("clip.mpg");
        dialog->outputEdit.SetText(output);
        fs::remove(output);
        // The stand-in encoder writes the output the authoring reads.
        duringJob = [&] { std::ofstream(output, std::ios::binary) << std::string(200000, '\0'); };
        dialog->closePosted = false;
        CancellingPrompt cancelling;
        cancelling.dialog = dialog.get();
        cancelling.cancel = [&] { c.cancel(*dialog); };
        ASSERT_TRUE(dialog->DispatchCommand(kIdConvert));
        EXPECT_TRUE(cancelling.given);
        EXPECT_TRUE(cancelling.messages.empty()) << cancelling.messages.front();
        EXPECT_FALSE(dialog->Authoring());
        EXPECT_FALSE(dialog->discImagesMade);
        EXPECT_EQ(dialog->jobResults, (std::vector<int>{kEncoderCompleted}));
        EXPECT_NE(dialog->jobNotice.find("The disc image " + folder.File("clip.iso")
                                         + " was not made: cancelled; the MPEG output is kept."),
                  std::string::npos)
            << dialog->jobNotice;
        // The MPEG stays; no image and no hidden work folder are left beside it.
        std::vector<std::string> expected{"bin", "clip.mpg", "first.avi", "second.avi", "one.bmp", "A.lst", "B.lst", "C.lst"};
        std::vector<std::string> left = folder.Entries();
        std::sort(expected.begin(), expected.end());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, expected);
        EXPECT_EQ(dialog->closePosted, c.closes);
    }
    discImage = false;
    setenv("PATH", oldPath.c_str(), 1);
}

TEST(DiscUseTextTest, NamesTheDiscTheShareAndTheRateAndWhyItIsOver)
{
    DiscUse use;
    EXPECT_EQ(DiscUseText(use, "usual"), "");
    use.split = true;
    EXPECT_EQ(DiscUseText(use, "usual"), kDiscUseSplitText);
    use.split = false;
    use.known = true;
    use.outputType = kOutputDvd;
    use.imageBytes = 1'230'000'000;
    use.percent = 26.17;
    use.videoKbps = 8000;
    use.fitted = true;
    EXPECT_EQ(DiscUseText(use, "usual"), "DVD-5 (4.7 GB): 1.23 GB, 26.2 %, video 8000 kbit/s");
    EXPECT_EQ(DiscUseText(use, "dvd9"), "DVD-9 (8.5 GB): 1.23 GB, 26.2 %, video 8000 kbit/s");
    use.over = true;
    use.imageBytes = 5'600'000'000;
    use.percent = 119.14;
    use.videoKbps = 1000;
    EXPECT_EQ(DiscUseText(use, "dvd5"), "DVD-5 (4.7 GB): 5.60 GB, 119.1 %: over, even at 1000 kbit/s of video");
    use.outputType = kOutputVcd;
    use.fitted = false;
    use.imageBytes = 950'000'000;
    use.percent = 112.2;
    use.videoKbps = 1150;
    EXPECT_EQ(DiscUseText(use, "usual"), "CD 80 min: 950 MB, 112.2 %: over, at the type's 1150 kbit/s of video");
    EXPECT_EQ(DiscUseText(use, "cd74"), "CD 74 min: 950 MB, 112.2 %: over, at the type's 1150 kbit/s of video");
    // The plan's rate lines follow; a half-width picture asked for at the type's rates is said.
    use = DiscUse{};
    use.known = true;
    use.outputType = kOutputDvd;
    use.imageBytes = 4'400'000'000;
    use.percent = 93.6;
    use.videoKbps = 900;
    use.fitted = true;
    use.rateLines = {"Rates for a DVD: video 900 kbit/s, audio 192 kbit/s.", "Pictures: 352 x 576, half width."};
    EXPECT_EQ(DiscUseText(use, "usual"), "DVD-5 (4.7 GB): 4.40 GB, 93.6 %, video 900 kbit/s. Rates for a DVD: video 900 "
                                         "kbit/s, audio 192 kbit/s. Pictures: 352 x 576, half width.");
    use.rateLines.clear();
    use.fitted = false;
    use.halfWidth = true;
    use.pal = false;
    use.videoKbps = 6000;
    EXPECT_EQ(DiscUseText(use, "usual"),
              "DVD-5 (4.7 GB): 4.40 GB, 93.6 %, video 6000 kbit/s. Pictures: 352 x 480, half width, as asked.");
}

TEST_F(WindowCommandsTest, DiscUseLineFollowsTheInputsTheDiscAndMakeDiscImage)
{
    prompt.fileAnswers = {List(0)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_TRUE(dialog->DispatchCommand(kIdDvd));
    // Without a disc image there is nothing to tell.
    EXPECT_FALSE(dialog->discUseDisplay.IsVisible());
    EXPECT_EQ(dialog->discUseDisplay.GetText(), "");
    discImage = true;
    const int32_t shortClip = MediaFileTable[0].outputFrameCount;
    // A day of pictures: more than a DVD-5 holds even at the lowest rate of half-width
    // pictures, not a DVD-9.
    const int32_t halfDay = 24 * 3600 * 30;
    const struct {
        const char* how;
        int32_t frames;
        int discItem;
        bool over;
        const char* disc;
        double leastPercent;
        double mostPercent;
    } rows[] = {
        {"short clip, usual disc", shortClip, kIdDiscSizeUsual, false, "DVD-5 (4.7 GB): ", 0.0, 5.0},
        {"half a day, DVD-5", halfDay, kIdDiscSizeDvd5, true, "DVD-5 (4.7 GB): ", 100.0, 1000.0},
        {"half a day, DVD-9", halfDay, kIdDiscSizeDvd9, false, "DVD-9 (8.5 GB): ", 95.0, 99.0},
        {"short clip, DVD-9", shortClip, kIdDiscSizeDvd9, false, "DVD-9 (8.5 GB): ", 0.0, 5.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        MediaFileTable[0].outputFrameCount = row.frames;
        dialog->DiscSizeClicked(row.discItem);
        const DiscUse use = EstimateDiscUse(dialog->MakeConvertRequest());
        ASSERT_TRUE(use.known);
        EXPECT_EQ(use.over, row.over);
        EXPECT_GE(use.percent, row.leastPercent);
        EXPECT_LE(use.percent, row.mostPercent);
        EXPECT_TRUE(dialog->discUseDisplay.IsVisible());
        EXPECT_EQ(dialog->discUseOver, row.over);
        EXPECT_EQ(dialog->discUseDisplay.GetText(), DiscUseText(use, discSize));
        EXPECT_EQ(dialog->discUseDisplay.GetText().rfind(row.disc, 0), 0u) << dialog->discUseDisplay.GetText();
        EXPECT_EQ(dialog->discUseDisplay.GetText().find(": over,") != std::string::npos, row.over);
        // The line goes on with what Convert would tell of the rates: at a day's, half-width pictures.
        EXPECT_NE(dialog->discUseDisplay.GetText().find(". Rates for a "), std::string::npos)
            << dialog->discUseDisplay.GetText();
        EXPECT_EQ(dialog->discUseDisplay.GetText().find("Pictures: 352 x ") != std::string::npos,
                  row.frames == halfDay)
            << dialog->discUseDisplay.GetText();
    }
    // The request Convert makes is for the disc chosen.
    EXPECT_EQ(dialog->MakeConvertRequest().fit.kind, DiscSize::Kind::kDvd9);
    dialog->DiscSizeClicked(kIdDiscSizeUsual);
    EXPECT_EQ(dialog->MakeConvertRequest().fit.kind, DiscSize::Kind::kUsual);
    // A command refreshes the line: VCD is coded at its own rates, for an 80-minute CD.
    ASSERT_TRUE(dialog->DispatchCommand(kIdVcd));
    EXPECT_EQ(dialog->discUseDisplay.GetText().rfind("CD 80 min: ", 0), 0u) << dialog->discUseDisplay.GetText();
    // A split output makes a disc of each piece; Make disc image off hides the line.
    dialog->splitEdit.SetText("100");
    dialog->splitCheck.SetChecked(true);
    ASSERT_TRUE(dialog->DispatchCommand(kIdSplitCheck));
    EXPECT_EQ(dialog->discUseDisplay.GetText(), kDiscUseSplitText);
    discImage = false;
    dialog->RefreshDiscUse();
    EXPECT_FALSE(dialog->discUseDisplay.IsVisible());
    EXPECT_EQ(dialog->discUseDisplay.GetText(), "");
    // No inputs, nothing to tell.
    discImage = true;
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    EXPECT_EQ(inputCount, 0);
    EXPECT_FALSE(dialog->discUseDisplay.IsVisible());
}
