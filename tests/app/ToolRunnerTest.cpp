// The helper-program runner: what a tool writes arrives line by line from both
// outputs, its problem lines are picked out, a missing tool is told apart from
// a failing one, and a cancel ends a tool that would run on.
#include "platform/ToolRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ToolRunner, LinesFromBothOutputsAndTheExitStatus)
{
    std::vector<std::string> lines;
    const ToolRun run = RunTool({"sh", "-c", "printf 'one\\r10%%\\r20%%\\nWARN: odd\\n' ; echo '**ERROR: bad' >&2; exit 3"},
                                [&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.cancelled);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "10%", "20%", "WARN: odd", "**ERROR: bad"}));
    EXPECT_EQ(run.lastLine, "**ERROR: bad");
    EXPECT_EQ(run.problemLines, (std::vector<std::string>{"WARN: odd", "**ERROR: bad"}));
}

TEST(ToolRunner, MissingProgramIsNotStarted)
{
    EXPECT_FALSE(ProgramOnPath("quenbar-no-such-tool"));
    EXPECT_TRUE(ProgramOnPath("sh"));
    const ToolRun run = RunTool({"quenbar-no-such-tool"});
    EXPECT_FALSE(run.started);
}

TEST(ToolRunner, CancelEndsTheProgram)
{
    int asked = 0;
    // The tool outlives any test run unless the cancel ends it.
    const ToolRun run = RunTool({"sleep", "1000"}, {}, [&] { return ++asked > 2; });
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(run.exitCode, -1);
}

} // namespace
