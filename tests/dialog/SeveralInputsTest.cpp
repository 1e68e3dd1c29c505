// Several files at once: chosen together in Open or Add, dropped on the window
// (video files, image lists, a project), or typed into the input field. A bad
// file among them is told in one box with its cause, and the others open.
#include "convert/Timeline.h"
#include "media/MediaMessages.h"
#include "tests/dialog/ExtendedWindowFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class SeveralInputsTest : public ExtendedWindowTest {
protected:
    void SetUp() override
    {
        ExtendedWindowTest::SetUp();
        WriteBmp(folder.File("one.bmp"));
        for (int i = 0; i < 3; ++i) {
            std::ofstream list(List(i));
            for (int n = 0; n < 2 + i; ++n)
                list << "one.bmp\n";
        }
        // Named as a video, holding no video at all.
        std::ofstream(folder.File("broken.avi")) << "not a video file at all";
    }

    std::string List(int i) const { return folder.File(std::string(1, static_cast<char>('A' + i)) + ".lst"); }

    std::vector<std::string> Inputs() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i < inputCount; ++i) {
            paths.push_back(MediaFileTable[i].inputPath);
            EXPECT_EQ(dialog->inputList.Line(i), paths.back()) << i;
        }
        return paths;
    }

    TempFolder folder;
    RecordingPrompt prompt;
};

TEST_F(SeveralInputsTest, OpenAndAddTakeSeveralFilesInTheOrderTheDialogGives)
{
    struct Case {
        int command;
        const char* title;
        /// The inputs after Open or Add, with A.lst open before.
        std::vector<int> lists;
    };
    const Case cases[] = {
        // Open replaces the selected input by the first chosen, the others follow it.
        {kIdOpen, kOpenDialogTitle, {2, 1}},
        // Add keeps what is open and appends them all.
        {kIdAdd, kAddDialogTitle, {0, 2, 1}},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        dialog = std::make_unique<TMainWindow>();
        EncoderEntryPoints points = QuietEncoder();
        ASSERT_TRUE(dialog->SetupWindow(&points));
        prompt.fileRequests.clear();
        prompt.fileAnswers = {List(0), List(2) + "\n" + List(1)};
        ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
        ASSERT_TRUE(dialog->DispatchCommand(c.command));
        std::vector<std::string> expected;
        for (int list : c.lists)
            expected.push_back(List(list));
        EXPECT_EQ(Inputs(), expected) << c.title;
        EXPECT_TRUE(prompt.messages.empty()) << prompt.All();
        EXPECT_EQ(selectedInput, inputCount - 1);
        ASSERT_EQ(prompt.fileRequests.size(), 2u);
        // One dialog for all of them, starting where the other of Open and Add was left.
        const FileDialogRequest& request = prompt.fileRequests[1];
        EXPECT_STREQ(request.title, c.title);
        EXPECT_TRUE(request.multiple);
        ASSERT_NE(request.folderKey, nullptr);
        EXPECT_STREQ(request.folderKey, prompt.fileRequests[0].folderKey);
    }
}

TEST_F(SeveralInputsTest, ABadFileAmongSeveralIsToldInOneBoxAndTheOthersOpen)
{
    prompt.fileAnswers = {List(0) + "\n" + folder.File("broken.avi") + "\n" + List(1)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    EXPECT_EQ(Inputs(), (std::vector<std::string>{List(0), List(1)}));
    ASSERT_EQ(prompt.entries.size(), 1u) << prompt.All();
    const std::string& text = prompt.entries[0].text;
    EXPECT_EQ(text.rfind(FormatMessage(kSomeNotOpenedFormat, 1, 3), 0), 0u) << text;
    // The file is named with the cause its open gave, which a single open shows alone.
    EXPECT_NE(text.find(folder.File("broken.avi")), std::string::npos) << text;
    EXPECT_GT(text.size(), FormatMessage(kSomeNotOpenedFormat, 1, 3).size() + folder.File("broken.avi").size() + 4)
        << text;
    EXPECT_TRUE(dialog->windowEnabled);

    // Alone, the same file says what it says as before, without the head line.
    RecordingPrompt alone;
    alone.fileAnswers = {folder.File("broken.avi")};
    ASSERT_TRUE(dialog->DispatchCommand(kIdAdd));
    ASSERT_FALSE(alone.entries.empty());
    EXPECT_EQ(alone.entries[0].text.find(FormatMessage(kSomeNotOpenedFormat, 1, 1)), std::string::npos);
}

TEST_F(SeveralInputsTest, ADropAddsFilesAndOpensAProjectFirst)
{
    prompt.fileAnswers = {List(2)};
    ASSERT_TRUE(dialog->DispatchCommand(kIdOpen));
    const std::string project = folder.File("Trip.QPF");
    ASSERT_TRUE(dialog->SaveProject(project));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_EQ(inputCount, 0);

    // The project comes first whatever its place among the files, and the files follow it.
    EXPECT_TRUE(dialog->OpenDroppedFiles({List(0), project, List(1)}));
    EXPECT_EQ(Inputs(), (std::vector<std::string>{List(2), List(0), List(1)}));
    EXPECT_TRUE(prompt.messages.empty()) << prompt.All();
    EXPECT_EQ(totalFrames, 4 + 2 + 3);

    // A second project is not opened over the first: it is named in the one box.
    ASSERT_TRUE(dialog->OpenDroppedFiles({project, folder.File("other.qpf")}));
    ASSERT_EQ(prompt.entries.size(), 1u) << prompt.All();
    EXPECT_NE(prompt.entries[0].text.find(folder.File("other.qpf") + ": " + kOneProjectAtATime), std::string::npos);
    EXPECT_EQ(Inputs(), (std::vector<std::string>{List(2)}));

    // A drop is not taken while a job or a playback runs.
    for (bool* busy : {&converting, &playing}) {
        *busy = true;
        EXPECT_FALSE(dialog->OpenDroppedFiles({List(0)}));
        *busy = false;
    }
    EXPECT_EQ(inputCount, 1);
}

TEST_F(SeveralInputsTest, ReturnInTheInputFieldOpensTheTypedPath)
{
    auto typeAndReturn = [&](const std::string& text) {
        dialog->inputNameEdit.SetText(text);
        dialog->focusedControl = kIdInputName;
        ASSERT_TRUE(dialog->DispatchCommand(kIdEnter));
    };
    typeAndReturn("  " + List(1) + " ");
    EXPECT_EQ(Inputs(), (std::vector<std::string>{List(1)}));
    EXPECT_EQ(dialog->inputNameEdit.GetText(), "B.lst");
    EXPECT_TRUE(prompt.messages.empty()) << prompt.All();

    // A typed path replaces the selected input, as Open does.
    typeAndReturn(List(0));
    EXPECT_EQ(Inputs(), (std::vector<std::string>{List(0)}));

    // A path that names nothing is said so; what is open stays.
    typeAndReturn(folder.File("missing.avi"));
    EXPECT_TRUE(prompt.Has(FormatMessage(kNoSuchInputFormat, folder.File("missing.avi").c_str()), kTypedPathCaption))
        << prompt.All();
    EXPECT_EQ(Inputs(), (std::vector<std::string>{List(0)}));
}

} // namespace
