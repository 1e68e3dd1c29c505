// An input is never replaced by a conversion: an output that is the input under
// another name (./name, an absolute path, a symbolic link, a hard link) is
// refused before anything is written, in joined and in batch mode.
#include "convert/TestMedia.h"

#include "platform/SameFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// What is in the folder, with each file's bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_symlink() ? "link to " + fs::read_symlink(entry.path()).string() : Contents(entry.path().string());
    return files;
}

/// How the other name of the same file is made; the file is folder/name.
enum class OtherName { kDotSlash, kAbsoluteFromRelative, kSymbolicLink, kHardLink };

struct RefusalCase {
    const char* label;
    bool batch;
    OtherName other;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.label;
}

/// The name of folder/file relative to the working directory.
std::string Relative(const std::string& path)
{
    return fs::relative(path, fs::current_path()).string();
}

class InputNeverReplacedTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(InputNeverReplacedTest, OutputThatIsAnInputIsRefusedBeforeAnythingIsWritten)
{
    const RefusalCase& c = GetParam();
    TempFolder folder;
    ClipSpec clipShape;
    clipShape.seconds = 0.4;
    const std::string clip = folder.File("in.avi");
    ASSERT_TRUE(MakeClip(clip, clipShape));

    std::vector<std::string> arguments = {kCli, "convert", "--type", "vcd"};
    if (!c.batch) {
        // Joined: the output named on the command line is the input under another name.
        std::string output;
        switch (c.other) {
        case OtherName::kDotSlash:
            output = folder.Path() + "/./in.avi";
            break;
        case OtherName::kAbsoluteFromRelative:
            output = clip;
            break;
        case OtherName::kSymbolicLink:
            output = folder.File("link.mpg");
            fs::create_symlink(clip, output);
            break;
        case OtherName::kHardLink:
            output = folder.File("hard.mpg");
            fs::create_hard_link(clip, output);
            break;
        }
        arguments.insert(arguments.end(), {"--output", output,
                                           c.other == OtherName::kAbsoluteFromRelative ? Relative(clip) : clip});
    } else {
        // Batch: each output is its input's name with ".mpg"; here in.mpg is already an input, or leads to one.
        const std::string derived = folder.File("in.mpg");
        arguments.push_back("--batch");
        switch (c.other) {
        case OtherName::kDotSlash:
            fs::copy_file(clip, derived);
            arguments.insert(arguments.end(), {clip, folder.Path() + "/./in.mpg"});
            break;
        case OtherName::kAbsoluteFromRelative:
            fs::copy_file(clip, derived);
            arguments.insert(arguments.end(), {Relative(clip), derived});
            break;
        case OtherName::kSymbolicLink:
            fs::create_symlink(clip, derived);
            arguments.push_back(clip);
            break;
        case OtherName::kHardLink:
            fs::create_hard_link(clip, derived);
            arguments.push_back(clip);
            break;
        }
    }
    const auto before = Snapshot(folder.Path());
    std::string log;
    EXPECT_NE(RunProgramLog(arguments, &log), 0) << log;
    EXPECT_NE(log.find("it is not converted, so that the input is not overwritten."), std::string::npos) << log;
    EXPECT_EQ(Snapshot(folder.Path()), before) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Names, InputNeverReplacedTest,
    ::testing::Values(RefusalCase{"JoinedDotSlash", false, OtherName::kDotSlash},
                      RefusalCase{"JoinedRelativeInputAbsoluteOutput", false, OtherName::kAbsoluteFromRelative},
                      RefusalCase{"JoinedSymbolicLink", false, OtherName::kSymbolicLink},
                      RefusalCase{"JoinedHardLink", false, OtherName::kHardLink},
                      RefusalCase{"BatchDotSlash", true, OtherName::kDotSlash},
                      RefusalCase{"BatchRelativeAndAbsolute", true, OtherName::kAbsoluteFromRelative},
                      RefusalCase{"BatchSymbolicLink", true, OtherName::kSymbolicLink},
                      RefusalCase{"BatchHardLink", true, OtherName::kHardLink}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

TEST(SameFile, ComparesFilesNotNames)
{
    TempFolder folder;
    const std::string file = folder.File("a.mpg");
    std::ofstream(file) << "x";
    fs::create_directory(folder.File("sub"));
    fs::create_symlink(folder.Path(), folder.File("sub/up"));

    EXPECT_TRUE(IsSameFile(file.c_str(), (folder.Path() + "/sub/../a.mpg").c_str()));
    EXPECT_TRUE(IsSameFile(file.c_str(), folder.File("sub/up/a.mpg").c_str()));
    EXPECT_FALSE(IsSameFile(file.c_str(), folder.File("b.mpg").c_str()));
    // Neither exists yet: the resolved folders and names decide.
    EXPECT_TRUE(IsSameFile(folder.File("new.mpg").c_str(), folder.File("sub/up/new.mpg").c_str()));
    EXPECT_FALSE(IsSameFile(folder.File("new.mpg").c_str(), folder.File("sub/new.mpg").c_str()));
    // A dangling symbolic link is written through to its target.
    fs::create_symlink(folder.File("target.mpg"), folder.File("dangling.mpg"));
    EXPECT_TRUE(IsSameFile(folder.File("dangling.mpg").c_str(), folder.File("target.mpg").c_str()));
    EXPECT_FALSE(IsSameFile("", file.c_str()));
}

} // namespace
