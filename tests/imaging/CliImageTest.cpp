// quenbar-cli image: what it prints, what it writes and how it exits.
#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs the built quenbar-cli as a separate process and checks its exit code, output streams and
// written file. Run stores the result in last, which Stdout and Stderr read, so they describe the
// latest Run only. The cases expect exit code 0 for a whole or partial picture, 1 for an unknown
// file type and 2 when the output is the input.
class CliImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!std::filesystem::exists(cli))
            GTEST_SKIP() << "quenbar-cli is not built in " << QUENBAR_BUILD_DIR;
    }
    int Run(const std::string& in, const std::string& out)
    {
        last = RunProgram({cli, "image", in, out});
        return last.exitCode;
    }
    std::string Stdout() { return last.out; }
    std::string Stderr() { return last.err; }

    const std::string cli = std::string(QUENBAR_BUILD_DIR) + "/quenbar-cli";
    TempFolder folder;
    ProgramResult last;
};

TEST_F(CliImage, WritesThePictureAsPpm)
{
    std::string gif = folder.File("in.gif");
    ASSERT_EQ(RunProgram({"/usr/bin/convert", "-seed", "2", "-size", "37x23", "plasma:fractal", "-colors", "100", gif})
                  .exitCode,
              0);
    // The reference is made from the finished GIF, so the colour reduction affects both sides
    // alike and the files can be compared byte for byte.
    std::string ref = folder.File("ref.ppm");
    ASSERT_EQ(RunProgram({"/usr/bin/convert", gif, "-depth", "8", "ppm:-"}, {.outputFile = ref}).exitCode, 0);
    std::string out = folder.File("out.ppm");
    EXPECT_EQ(Run(gif, out), 0);
    EXPECT_EQ(Stdout(), "format=2 width=37 height=23 bits=8\n");
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(ReadBytes(out), ReadBytes(ref));
}

TEST_F(CliImage, PartialPictureSucceedsWithItsMessage)
{
    std::string bmp = folder.File("in.bmp");
    ASSERT_EQ(RunProgram({"/usr/bin/convert", "-size", "8x8", "xc:red", "BMP3:" + bmp}).exitCode, 0);
    std::vector<uint8_t> bytes = ReadBytes(bmp);
    // A row takes 24 bytes, so the cut removes the last stored row and 6 bytes of the one before.
    bytes.resize(bytes.size() - 30);
    WriteBytes(bmp, bytes);
    EXPECT_EQ(Run(bmp, folder.File("out.ppm")), 0);
    EXPECT_EQ(Stdout(), "format=1 width=8 height=8 bits=24\n");
    EXPECT_EQ(Stderr(), "Premature end of file\n");
    // The output keeps its full size despite the missing rows: 11 header bytes and 192 of pixels.
    EXPECT_EQ(ReadBytes(folder.File("out.ppm")).size(), std::string("P6\n8 8\n255\n").size() + 8 * 8 * 3);
}

TEST_F(CliImage, UnreadableFileFails)
{
    std::string text = folder.File("notes.txt");
    WriteBytes(text, {'n', 'o', 't', 'e', 's', ' ', 'h', 'e', 'r', 'e', '\n'});
    EXPECT_EQ(Run(text, folder.File("out.ppm")), 1);
    EXPECT_EQ(Stdout(), "");
    EXPECT_EQ(Stderr(), text + " is an unknown file type\n");
}

TEST_F(CliImage, OutputThatIsTheInputIsRefusedUntouched)
{
    std::string bmp = folder.File("c.bmp");
    ASSERT_EQ(RunProgram({"/usr/bin/convert", "-size", "8x8", "xc:red", "BMP3:" + bmp}).exitCode, 0);
    const std::vector<uint8_t> before = ReadBytes(bmp);
    std::filesystem::create_hard_link(bmp, folder.File("hard.ppm"));
    // The same path, a path through "./" and a hard link all name one file; comparing the path
    // text would catch only the first.
    for (const std::string& out : {bmp, folder.File("./c.bmp"), folder.File("hard.ppm")}) {
        EXPECT_EQ(Run(bmp, out), 2) << out;
        EXPECT_EQ(Stderr(), "quenbar-cli image: the output " + out + " is the input " + bmp + "; nothing is written\n");
        EXPECT_EQ(ReadBytes(bmp), before) << out;
    }
}

} // namespace
