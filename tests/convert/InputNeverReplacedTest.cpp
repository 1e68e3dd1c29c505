// An input is never replaced by a conversion: an output that is the input under
// another name (./name, an absolute path, a symbolic link, a hard link) is
// refused before anything is written, in joined and in batch mode; so are split
// pieces, list images and the project file, and batch outputs that share a name.
// Output names lose only the file name's own extension.
#include "convert/FakeEncoder.h"
#include "convert/TestMedia.h"

#include "platform/FileNameParts.h"
#include "platform/SameFile.h"
#include "support/CleanStateTest.h"
#include "dialog/TMainWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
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

/// One case of the rule for output names: a folder is set up and the arguments made;
/// then either the job is refused (message names what, the folder is unchanged) or it
/// runs and writes exactly the files expected, beside the ones that were there.
struct OutputNameCase {
    const char* label;
    /// Makes the fixture in folder and returns the arguments after "convert --type vcd".
    std::function<std::vector<std::string>(const TempFolder& folder)> setUp;
    /// Texts the log must hold (each); on a refusal the folder is unchanged.
    std::vector<std::string> refusal;
    /// Files (relative to the folder) a successful run adds.
    std::vector<std::string> added;
};

void PrintTo(const OutputNameCase& c, std::ostream* out)
{
    *out << c.label;
}

/// The files under folder, by their names relative to it.
std::set<std::string> Files(const TempFolder& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), folder.Path()).string());
    return files;
}

class OutputNameTest : public CleanStateTest, public ::testing::WithParamInterface<OutputNameCase> {};

/// A short clip with sound.
std::string Clip(const TempFolder& folder, const std::string& name, int audioRate = 44100)
{
    ClipSpec spec;
    spec.seconds = 0.4;
    spec.audioRate = audioRate;
    const std::string path = folder.File(name);
    EXPECT_TRUE(MakeClip(path, spec)) << name;
    return path;
}

/// Two BMP images and a list naming them.
std::string ImageList(const TempFolder& folder)
{
    EXPECT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=s=160x120:r=25", "-frames:v", "2", "-pix_fmt", "bgr24", folder.File("img%d.bmp")}),
              0);
    std::ofstream(folder.File("images.lst")) << "img1.bmp\n\nimg2.bmp\n";
    return folder.File("images.lst");
}

/// A project holding input, saved by the dialog as the window would.
std::string Project(const TempFolder& folder, const std::string& input)
{
    TMainWindow dialog;
    EncoderEntryPoints points = FakeEncoder::EntryPoints();
    EXPECT_TRUE(dialog.SetupWindow(&points));
    EXPECT_TRUE(dialog.AppendInput(input.c_str()));
    EXPECT_TRUE(dialog.SaveProject(folder.File("g.qpf")));
    return folder.File("g.qpf");
}

TEST_P(OutputNameTest, EveryFileWrittenIsCheckedAgainstEveryFileRead)
{
    const OutputNameCase& c = GetParam();
    TempFolder folder;
    std::vector<std::string> arguments = {kCli, "convert", "--type", "vcd"};
    for (const std::string& argument : c.setUp(folder))
        arguments.push_back(argument);
    const auto before = Snapshot(folder.Path());
    const std::set<std::string> filesBefore = Files(folder);
    std::string log;
    const int exitCode = RunProgramLog(arguments, &log);
    if (!c.refusal.empty()) {
        EXPECT_NE(exitCode, 0) << log;
        for (const std::string& text : c.refusal)
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        EXPECT_EQ(Snapshot(folder.Path()), before) << log;
        return;
    }
    EXPECT_EQ(exitCode, 0) << log;
    std::set<std::string> wanted = filesBefore;
    wanted.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(Files(folder), wanted) << log;
}

const char* const kRefused = "it is not converted, so that the input is not overwritten.";

INSTANTIATE_TEST_SUITE_P(
    Rules, OutputNameTest,
    ::testing::Values(
        OutputNameCase{"SplitPieceIsAnInput",
                       [](const TempFolder& f) {
                           return std::vector<std::string>{"--split", "1", "--output", f.File("clip.mkv"),
                                                           Clip(f, "clip_1.mkv")};
                       },
                       {kRefused, "clip_1.mkv"},
                       {}},
        OutputNameCase{"SplitPieceIsASymbolicLinkToTheInput",
                       [](const TempFolder& f) {
                           fs::create_symlink(Clip(f, "in.avi"), f.File("out_3.mpg"));
                           return std::vector<std::string>{"--split", "5", "--output", f.File("out.mpg"),
                                                           f.File("in.avi")};
                       },
                       {kRefused, "out_3.mpg"},
                       {}},
        OutputNameCase{"SplitPieceIsAHardLinkToTheInput",
                       [](const TempFolder& f) {
                           fs::create_hard_link(Clip(f, "in.avi"), f.File("out_12.mpg"));
                           return std::vector<std::string>{"--split", "5", "--output", f.File("out.mpg"),
                                                           f.File("in.avi")};
                       },
                       {kRefused, "out_12.mpg"},
                       {}},
        OutputNameCase{"ImageOfAListIsTheOutput",
                       [](const TempFolder& f) {
                           return std::vector<std::string>{"--output", f.File("img2.bmp"), Clip(f, "in.avi"),
                                                           ImageList(f)};
                       },
                       {kRefused, "img2.bmp"},
                       {}},
        OutputNameCase{"ImageOfAListIsASplitPiece",
                       [](const TempFolder& f) {
                           const std::string clip = Clip(f, "in.avi");
                           ImageList(f);
                           fs::rename(f.File("img2.bmp"), f.File("shot_2.bmp"));
                           std::ofstream(f.File("images.lst")) << "img1.bmp\nshot_2.bmp\n";
                           return std::vector<std::string>{"--split", "5", "--output", f.File("shot.bmp"), clip,
                                                           f.File("images.lst")};
                       },
                       {kRefused, "shot_2.bmp"},
                       {}},
        OutputNameCase{"ProjectFileIsTheOutput",
                       [](const TempFolder& f) {
                           const std::string project = Project(f, Clip(f, "in.avi"));
                           return std::vector<std::string>{"--project", project, "--output", project};
                       },
                       {kRefused, "g.qpf"},
                       {}},
        OutputNameCase{"SameStemsInBatch",
                       [](const TempFolder& f) {
                           return std::vector<std::string>{"--batch", Clip(f, "clip.avi"), Clip(f, "clip.mkv")};
                       },
                       {"clip.avi and ", "clip.mkv would both be converted to ", "clip.mpg"},
                       {}},
        OutputNameCase{"DottedFolderInBatch",
                       [](const TempFolder& f) {
                           fs::create_directory(f.File("photos.2024"));
                           fs::rename(Clip(f, "a.avi"), f.File("photos.2024/a"));
                           fs::rename(Clip(f, "b.avi"), f.File("photos.2024/b"));
                           return std::vector<std::string>{"--batch", f.File("photos.2024/a"), f.File("photos.2024/b")};
                       },
                       {},
                       {"photos.2024/a.mpg", "photos.2024/b.mpg"}},
        OutputNameCase{"DottedFolderJoined",
                       [](const TempFolder& f) {
                           fs::create_directory(f.File("photos.2024"));
                           fs::rename(Clip(f, "a.avi"), f.File("photos.2024/a"));
                           return std::vector<std::string>{f.File("photos.2024/a")};
                       },
                       {},
                       {"photos.2024/a_new.mpg"}}),
    [](const ::testing::TestParamInfo<OutputNameCase>& info) { return std::string(info.param.label); });

TEST(FileNameParts, OnlyTheLastPartHasAnExtension)
{
    EXPECT_EQ(WithoutExtension("photos.2024/a"), "photos.2024/a");
    EXPECT_EQ(WithoutExtension("photos.2024/a.b.avi"), "photos.2024/a.b");
    EXPECT_EQ(WithoutExtension("/x/.hidden"), "/x/.hidden");
    EXPECT_EQ(SplitPieceName("d.1/clip", 2), "d.1/clip_2");
    EXPECT_EQ(SplitPieceName("clip.mkv", 10), "clip_10.mkv");
    EXPECT_TRUE(IsSplitPieceName("clip_10.mkv", "clip.mkv"));
    EXPECT_FALSE(IsSplitPieceName("clip_01.mkv", "clip.mkv"));
    EXPECT_FALSE(IsSplitPieceName("clip_.mkv", "clip.mkv"));
    EXPECT_FALSE(IsSplitPieceName("clip_1x.mkv", "clip.mkv"));
    EXPECT_TRUE(IsSplitPieceName("a_7", "a"));
}

} // namespace
