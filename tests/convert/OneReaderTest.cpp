// A job holds one reader of an input at a time: while the module asks for the
// sound, the picture's reader, built ahead, has not opened the file yet. What
// a reader of a file holds (an MP4's sample table) grows with its length, so
// two at once would hold it twice.
#include "convert/RealEncoderDialog.h"
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

/// Descriptors of this process open on path.
int ReadersOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    int readers = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
        readers += !linkError && target == wanted;
    }
    return readers;
}

struct ReaderCase {
    const char* label;
    /// The output type: a VCD's sound comes through the job's own sound source, a DVD's through
    /// its audio tracks at 48000 Hz.
    int type;
};

void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.label;
}

class OneReaderAtATime : public RealEncoderDialogTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(OneReaderAtATime, WhileTheSoundIsReadThePictureReaderHasNotOpenedTheFile)
{
    const std::string input = folder.File("clip.mkv");
    ASSERT_TRUE(MakeClip(input, ClipSpec{.seconds = 4.0}));
    ASSERT_TRUE(dialog->AppendInput(input.c_str())) << prompt.All();
    dialog->OutputTypeClicked(GetParam().type);
    // The hook is a plain function: what it looks at is reached through these.
    int most = 0;
    static int* mostSeen = nullptr;
    static const std::string* watched = nullptr;
    mostSeen = &most;
    watched = &input;
    AudioReads() = 0;
    SetAudioReadHook([] {
        ++AudioReads();
        *mostSeen = std::max(*mostSeen, ReadersOf(*watched));
    });
    dialog->ConvertCommand();
    SetAudioReadHook(nullptr);

    EXPECT_EQ(dialog->jobResults, std::vector<int>{kEncoderCompleted}) << prompt.All();
    // Every read but the first finds the sound's reader open, and it alone.
    ASSERT_GE(AudioReads(), 10);
    EXPECT_EQ(most, 1);
    // The job has let go of the file: what stays open for the window opens it only when read.
    EXPECT_EQ(ReadersOf(input), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, OneReaderAtATime,
                         ::testing::Values(ReaderCase{"Vcd", kOutputVcd}, ReaderCase{"Dvd", kOutputDvd}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
