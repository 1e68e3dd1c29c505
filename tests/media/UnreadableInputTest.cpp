// A file the program cannot read as a video input is refused with a message that
// says why, in the library's words; quenbar-cli probe prints the same reason.
#include "media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const std::string kCli = std::string(QUENBAR_BUILD_DIR) + "/quenbar-cli";

/// Overwrites every video packet of path with garbage.
void DamageEveryPicture(const std::string& path)
{
    const ProgramResult packets = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                              "packet=pos,size", "-of", "csv=p=0:nk=0", path});
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    for (const std::string& line : SplitLines(packets.out)) {
        // "size=N,pos=P"
        const long size = std::atol(line.c_str() + line.find("size=") + 5);
        const long pos = std::atol(line.c_str() + line.find("pos=") + 4);
        if (size > 0 && pos >= 0 && pos + size <= static_cast<long>(data.size()))
            data.replace(static_cast<size_t>(pos), static_cast<size_t>(size), static_cast<size_t>(size), 'U');
    }
    std::ofstream(path, std::ios::binary) << data;
}

struct UnreadableCase {
    const char* label;
    const char* name;
    std::vector<std::string> arguments;
    bool damage;
    /// The step the reason names.
    std::string reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.label;
}

class UnreadableInputTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableInputTest, IsRefusedWithTheReason)
{
    const UnreadableCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File(c.name);
    if (!c.arguments.empty())
        MakeMedia(path, c.arguments);
    else
        std::ofstream(path) << "not a media file at all";
    if (c.damage)
        DamageEveryPicture(path);
    const ProgramResult run = RunProgram({kCli, "probe", path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = SplitLines(run.err);
    // One message naming the file and the cause (the cause once came in a second one).
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("Error: Could not open " + path + ": " + c.reason, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("probe: " + c.reason, 0), 0u) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableInputTest,
    ::testing::Values(
        UnreadableCase{"NotMedia", "text.avi", {}, false, "opening the file: Invalid data"},
        UnreadableCase{"SoundWithCoverOnly", "song.mp4",
                       {"-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi", "-i", "color=c=red:s=32x32:d=0.04", "-frames:v", "1",
                        "-map", "0:a", "-map", "1:v", "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic"},
                       false, "finding a video stream"},
        UnreadableCase{"NoPictureDecodes", "damaged.avi",
                       {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-c:v", "mjpeg"}, true,
                       "decoding a picture: the video stream has no frame that can be decoded"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.label); });

} // namespace
