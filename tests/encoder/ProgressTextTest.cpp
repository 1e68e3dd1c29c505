// The line of the progress window that names the input a job is on: the joined job's
// inputs follow each other on its frames, and the window once said nothing of them.
#include "encoder/Progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rendrel::InputLine;
using rendrel::ProgressInput;
using rendrel::ProgressState;

TEST(ProgressText, TheInputLineNamesTheInputOfTheFrameDone)
{
    const std::vector<ProgressInput> three = {{"beach.mp4", 0}, {"dinner.mkv", 50}, {"night.avi", 120}};
    struct LineCase {
        bool readingAudio;
        int64_t done;
        const char* line;
    };
    for (const LineCase& c : {LineCase{true, 30000, "Inputs: 3"}, LineCase{false, 0, "Input 1 of 3: beach.mp4"},
                              LineCase{false, 49, "Input 1 of 3: beach.mp4"},
                              LineCase{false, 50, "Input 2 of 3: dinner.mkv"},
                              LineCase{false, 119, "Input 2 of 3: dinner.mkv"},
                              LineCase{false, 500, "Input 3 of 3: night.avi"}}) {
        ProgressState state;
        state.readingAudio = c.readingAudio;
        state.done = c.done;
        EXPECT_EQ(InputLine(three, state), c.line) << c.done;
    }
    EXPECT_EQ(InputLine({{"beach.mp4", 0}}, ProgressState{}), "Input: beach.mp4");
    EXPECT_EQ(InputLine({}, ProgressState{}), "");
}

} // namespace
