// A frame or audio request the program cannot serve is explained by the
// program, in a message that names what failed; the module then adds no line
// of its own that would only repeat the request's code.
#include "convert/RealEncoderDialog.h"
#include "convert/TestMedia.h"

#include "convert/AudioSupply.h"
#include "media/ListFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kEarlierOutput = "the earlier conversion";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct MidJobCase {
    const char* label;
    /// Makes the inputs in folder, in the order they are added.
    std::function<std::vector<std::string>(const TempFolder&)> make;
    /// Done to the inputs at the job's second audio read.
    std::function<void(const TempFolder&)> change;
    /// The program's message: its caption and a text it holds.
    const char* caption;
    const char* names;
    int result;
};

void PrintTo(const MidJobCase& c, std::ostream* out)
{
    *out << c.label;
}

/// A clip with sound, and after it a list of three images.
std::vector<std::string> ClipAndList(const TempFolder& folder)
{
    const std::string clip = folder.File("clip.avi");
    EXPECT_TRUE(MakeClip(clip, ClipSpec{.seconds = 1.0}));
    std::string log;
    EXPECT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=25",
                             "-frames:v", "3", folder.File("img%d.bmp")},
                            &log),
              0)
        << log;
    const std::string list = folder.File("images.lst");
    std::ofstream(list) << "img1.bmp\nimg2.bmp\nimg3.bmp\n";
    return {clip, list};
}

class RequestFailsDuringTheJob : public RealEncoderDialogTest, public ::testing::WithParamInterface<MidJobCase> {};

TEST_P(RequestFailsDuringTheJob, OnlyTheProgramSaysWhy)
{
    const MidJobCase& c = GetParam();
    for (const std::string& input : c.make(folder))
        ASSERT_TRUE(dialog->AppendInput(input.c_str())) << prompt.All();
    dialog->OutputTypeClicked(kOutputVcd);
    const std::string output = dialog->outputEdit.GetText();
    std::ofstream(output, std::ios::binary) << kEarlierOutput;
    ChangeAtAudioRead(2, [&] { c.change(folder); });
    prompt.entries.clear();
    prompt.yesNoAnswers = {true}; // replace the earlier output

    const std::string moduleLines = ConvertKeepingModuleLines();

    EXPECT_EQ(dialog->jobResults, std::vector<int>{c.result});
    int told = 0;
    for (const RecordingPrompt::Entry& entry : prompt.entries)
        told += entry.caption == c.caption && entry.text.find(c.names) != std::string::npos;
    EXPECT_EQ(told, 1) << prompt.All();
    EXPECT_EQ(moduleLines.find("rendrel:"), std::string::npos) << moduleLines;
    EXPECT_EQ(ReadAll(output), kEarlierOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestFailsDuringTheJob,
    ::testing::Values(MidJobCase{"ListImageRemoved", ClipAndList,
                                 [](const TempFolder& folder) { std::filesystem::remove(folder.File("img2.bmp")); },
                                 kImageListCaption, "img2.bmp: No such file or directory", kEncoderVideoFailed},
                      MidJobCase{"ListImageSpoiled", ClipAndList,
                                 [](const TempFolder& folder) {
                                     std::ofstream(folder.File("img3.bmp"), std::ios::binary) << "BM no bitmap";
                                 },
                                 kImageListCaption, "img3.bmp", kEncoderVideoFailed}),
    [](const ::testing::TestParamInfo<MidJobCase>& info) { return std::string(info.param.label); });

TEST(AudioRequestFails, PastTheJobsSoundTheProgramSaysSo)
{
    RecordingPrompt prompt;
    const JobPlan plan;
    AudioCursor cursor;
    ResetAudioCursor(cursor);
    int count = -1;
    int bytes = -1;
    int16_t* buffer = nullptr;
    EXPECT_EQ(SupplyAudioBlock(plan, cursor, &count, &bytes, &buffer), kAudioNoBlock);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{std::string("Error: ") + kNoMoreSoundMessage});
}

} // namespace
