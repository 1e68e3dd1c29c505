// quenbar-cli convert refuses what it cannot run before any job starts.
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct RefusalCase {
    const char* label;
    std::vector<std::string> arguments;
    int exitCode;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.label;
}

class CliConvertRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CliConvertRefusalTest, ExitsWithoutOutput)
{
    TempFolder folder;
    std::vector<std::string> arguments = {QUENBAR_BUILD_DIR "/quenbar-cli", "convert"};
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "MISSING" ? folder.File("missing.avi") : argument);
    arguments.push_back("--output");
    arguments.push_back(folder.File("out.mpg"));
    std::string log;
    EXPECT_EQ(RunProgramLog(arguments, &log), GetParam().exitCode) << log;
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.mpg")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliConvertRefusalTest,
    ::testing::Values(RefusalCase{"no input", {}, 2}, RefusalCase{"unknown type", {"--type", "cd", "MISSING"}, 2},
                      RefusalCase{"split without a number", {"--split", "big", "MISSING"}, 2},
                      RefusalCase{"unknown option", {"--fast", "MISSING"}, 2},
                      RefusalCase{"input that cannot be opened", {"MISSING"}, 1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

} // namespace
