// The bytes a conversion writes, hashed and compared with those recorded for the
// FFmpeg libraries the program runs with: work on the frame path must leave
// what reaches the encoder, and so every byte of the output, as it was. The
// encoder's slice threads follow the number of cores, so the program runs on
// two of them; with other libraries, or fewer cores, the check is skipped.
#include "convert/TestMedia.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

/// The libraries the hashes below were recorded with, as `ffmpeg -version` names them.
constexpr const char* kRecordedLibavcodec = "libavcodec     59. 37.100 / 59. 37.100";

struct BytesCase {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> inputs;
    const char* sha256;
};

std::ostream& operator<<(std::ostream& out, const BytesCase& c)
{
    return out << c.label;
}

/// The first two processors this process may run on, as taskset names them; empty when
/// there are fewer.
std::string TwoProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return "";
    std::vector<int> found;
    for (int cpu = 0; cpu < CPU_SETSIZE && found.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            found.push_back(cpu);
    return found.size() == 2 ? std::to_string(found[0]) + "," + std::to_string(found[1]) : "";
}

bool RecordedLibraries()
{
    std::string version;
    RunProgramLog({"ffmpeg", "-hide_banner", "-version"}, &version);
    return version.find(kRecordedLibavcodec) != std::string::npos;
}

/// Makes the clips and the image list the conversions start from into folder.
void MakeOutputBytesFiles(const std::string& folder)
{
    const auto file = [&](const std::string& name) { return folder + "/" + name; };
    ClipSpec pal;
    pal.seconds = 1.0;
    pal.width = 720;
    pal.height = 576;
    ASSERT_TRUE(MakeClip(file("pal.avi"), pal));
    ClipSpec hd = pal;
    hd.width = 1280;
    hd.height = 720;
    hd.rate = "30000/1001";
    ASSERT_TRUE(MakeClip(file("hd.avi"), hd));
    ClipSpec small;
    small.seconds = 1.0;
    ASSERT_TRUE(MakeClip(file("small.avi"), small));
    // Pictures of changing sizes and depths, fitted into the frame with their aspect kept.
    const struct {
        const char* file;
        const char* size;
        const char* format;
    } images[] = {{"i1.bmp", "320x240", "bgr24"}, {"i2.bmp", "97x61", "bgr24"},   {"i3.jpg", "640x480", "yuvj420p"},
                  {"i4.bmp", "200x300", "pal8"},  {"i5.bmp", "352x288", "bgr24"}, {"i6.bmp", "720x576", "bgra"}};
    for (const auto& image : images)
        ASSERT_EQ(RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 std::string("testsrc2=s=") + image.size, "-frames:v", "1", "-pix_fmt",
                                 image.format, file(image.file)}),
                  0);
    std::ofstream(file("mixed.lst")) << "i1.bmp\ni2.bmp\ni3.jpg\ni4.bmp\ni5.bmp\ni6.bmp\ni1.bmp\n";
}

/// The files the tests share, made once per build of the suite.
const SharedFixtureSet kSharedFiles("output-bytes-sources", [](const std::string& folder) {
    MakeOutputBytesFiles(folder);
    return true;
});

class OutputBytesTest : public ::testing::TestWithParam<BytesCase> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(sources->Folder().empty());
    }

    static const SharedFixtureSet* sources;
};

const SharedFixtureSet* OutputBytesTest::sources = &kSharedFiles;

TEST_P(OutputBytesTest, OutputHasTheRecordedBytes)
{
    const BytesCase& c = GetParam();
    const std::string processors = TwoProcessors();
    if (processors.empty())
        GTEST_SKIP() << "the hashes were recorded on two cores";
    if (!RecordedLibraries())
        GTEST_SKIP() << "the hashes were recorded with " << kRecordedLibavcodec;
    // A folder of its own: the sources are shared with the other cases, and only read.
    TempFolder folder;
    const std::string output = folder.File(std::string(c.label) + ".mpg");
    std::vector<std::string> arguments = {"taskset", "-c", processors, QUENBAR_BUILD_DIR "/quenbar-cli", "convert"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"--output", output});
    for (const std::string& input : c.inputs)
        arguments.push_back(sources->File(input));
    std::string log;
    ASSERT_EQ(RunProgramLog(arguments, &log), 0) << log;
    std::string sum;
    ASSERT_EQ(RunProgramLog({"sha256sum", output}, &sum), 0) << sum;
    EXPECT_EQ(sum.substr(0, sum.find(' ')), c.sha256);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, OutputBytesTest,
    ::testing::Values(
        // Decoded pictures at the frame's size, handed over as they are. The module takes them
        // as planes: no rounding to 32-bit pixels and back (their full range brought to the
        // coded one directly), so the bytes differ from those of the pixel path. A DVD's sound
        // reaches the module at 48000 Hz, resampled where it is decoded rather than in the module.
        BytesCase{"PalDvd", {"--type", "dvd", "--pal"}, {"pal.avi"},
                  "489be4e0294c02edd4a8bc46f5d572a479231a73550180fc76cfaf7b22134a17"},
        // Pictures reduced while they are decoded, to the frame's size: planes too. The 16:9
        // clip is flagged 16:9 now that the aspect follows the input by default (it was
        // flagged 4:3, and shown squeezed). Its sound too reaches the module at 48000 Hz.
        BytesCase{"NtscDvd", {"--type", "dvd", "--ntsc"}, {"hd.avi"},
                  "9983f3bfdf7442aaeab0c33c9af1bd3671a3ff8a877f814d5e0ce7754242c7ca"},
        // A small video fitted into the frame, then the images, fitted with their square
        // pixels in the shape the disc shows.
        BytesCase{"PalVcd", {"--type", "vcd", "--pal"}, {"small.avi", "mixed.lst"},
                  "eaa96c1e929c1145646f63b8c7c2ac693da357f02446baa6caae909a5232639c"},
        // Rates fitted to a disc, coded in the one pass they were before two became the default.
        // The 5:4 picture keeps its shape in the 4:3 frame, with borders left and right, now that
        // a video starts with keep aspect (it was stretched); so framed, it still goes as pixels.
        // A rate chosen to fill a disc is coded with trellis quantisation and quantisers down
        // to 1, which changed these bytes too; and again when its macroblock types came to be
        // chosen by the Hadamard-transformed difference and its bidirectional vectors refined.
        BytesCase{"FittedSvcdOnePass", {"--type", "svcd", "--pal", "--fit", "3", "--passes", "1"}, {"pal.avi"},
                  "ae13931e0100dec0ecab274c4ce262e1de6d2edd27dc0454c10fc8e90da4c6a0"}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.label); });

}  // namespace
