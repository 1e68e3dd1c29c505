// A failure in the middle of a job reaches the user with its cause: the input,
// the time in it and the library's or the system's own words, not only the
// encoder's frame number and code.
#include "convert/FakeEncoderDialog.h"
#include "convert/TestMedia.h"

#include "convert/EncodeJob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

/// Overwrites video packet `packet` of an AVI made by MakeClip with bytes no decoder accepts.
void DamagePacket(const std::string& path, int packet)
{
    const ProgramResult run = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                          "packet=pos,size", "-of", "compact=p=0:nk=0", path});
    std::istringstream lines(run.out);
    std::string line;
    for (int i = 0; i <= packet && std::getline(lines, line); ++i) {
    }
    const long size = std::atol(line.c_str() + line.find("size=") + 5);
    const long pos = std::atol(line.c_str() + line.find("pos=") + 4);
    ASSERT_GT(size, 0) << run.out;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(pos);
    const std::string junk(static_cast<size_t>(size), '\x55');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    ASSERT_TRUE(file.good());
}

struct FailureCase {
    const char* label;
    /// Makes the inputs in folder (added in order) and damages what the case damages.
    std::function<std::vector<std::string>(const TempFolder&)> make;
    /// Done between two frame requests of the job (frame number, the inputs).
    std::function<void(int, const std::vector<std::string>&)> afterFrame;
    /// The message that tells the cause: its caption, the input it names (by index), the
    /// time in it (a pattern) and the cause's text.
    const char* caption;
    int input;
    const char* time;
    const char* cause;
};

class FailureCauseTest : public FakeEncoderDialogTest {
protected:
    void SetUp() override
    {
        FakeEncoderDialogTest::SetUp();
        // As the module does.
        TheFakeEncoder().stopAtFailure = true;
    }
};

TEST_F(FailureCauseTest, TheMessageNamesTheInputTheTimeAndTheCause)
{
    const ClipSpec clip{.seconds = 2.0};
    const std::vector<FailureCase> cases = {
        // Packet 30 of 25 frames a second lies at 1.2 s; frame threads may report it a few
        // pictures later.
        {"DamagedPicture",
         [&](const TempFolder& folder) {
             const std::string path = folder.File("damaged.avi");
             EXPECT_TRUE(MakeClip(path, clip));
             DamagePacket(path, 30);
             return std::vector<std::string>{path};
         },
         nullptr, "Warning", 0, "decoding a picture at 0:00:01\\.[2-9]\\d\\d",
         "Invalid data found when processing input"},
        // The second input is removed while the first is converted.
        {"InputRemovedDuringTheJob",
         [&](const TempFolder& folder) {
             const std::string first = folder.File("first.avi");
             const std::string second = folder.File("second.avi");
             EXPECT_TRUE(MakeClip(first, clip));
             EXPECT_TRUE(MakeClip(second, clip));
             return std::vector<std::string>{first, second};
         },
         [](int frame, const std::vector<std::string>& inputs) {
             if (frame == 5)
                 std::filesystem::remove(inputs[1]);
         },
         "Error", 1, "picture 0 \\(at 0:00:00\\.000\\)", "No such file or directory"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> paths = c.make(folder);
        dialog->ClearInputList();
        for (const std::string& path : paths)
            ASSERT_TRUE(dialog->AppendInput(path.c_str()));
        dialog->OutputTypeClicked(1);
        TheFakeEncoder().jobs.clear();
        TheFakeEncoder().afterFrame = nullptr;
        if (c.afterFrame)
            TheFakeEncoder().afterFrame = [&](int frame) { c.afterFrame(frame, paths); };
        prompt.entries.clear();
        dialog->Convert();

        bool told = false;
        const std::regex time(c.time);
        for (const RecordingPrompt::Entry& entry : prompt.entries)
            told = told
                || (entry.caption == c.caption && entry.text.find(paths[c.input]) != std::string::npos
                    && std::regex_search(entry.text, time) && entry.text.find(c.cause) != std::string::npos);
        EXPECT_TRUE(told) << prompt.All();
    }
}

/// The encoder's own failure to write names the file and the system's reason.
TEST(FailureCauseCliTest, AnUnwritableOutputFolderIsNamedWithTheSystemsReason)
{
    TempFolder folder;
    const std::string input = folder.File("clip.avi");
    ASSERT_TRUE(MakeClip(input, ClipSpec{.seconds = 0.4}));
    // A folder under a regular file cannot be made or written, even by root.
    const std::string blocker = folder.File("blocker");
    std::ofstream(blocker) << "not a folder";
    const std::string output = blocker + "/out.mpg";
    std::string log;
    EXPECT_NE(RunProgramLog({kCli, "convert", "--type", "vcd", "--pal", "--output", output, input}, &log), 0);
    EXPECT_NE(log.find(blocker), std::string::npos) << log;
    EXPECT_NE(log.find(std::strerror(ENOTDIR)), std::string::npos) << log;
}

} // namespace
