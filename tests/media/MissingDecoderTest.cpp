// A file whose codec this FFmpeg has no decoder for: the open message names the
// codec and the Debian package that brings it, and the troubleshooting page opens.
#include "MediaTestSupport.h"

#include "media/MediaFileTable.h"
#include "media/MediaOpen.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

/// Turns every "MJPG" of the AVI at path into "AVS2": a codec FFmpeg can name but has no
/// decoder for here, so the file stands for any codec whose decoder is not installed.
void MakeUndecodable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    for (std::size_t at = data.find("MJPG"); at != std::string::npos; at = data.find("MJPG", at + 4))
        data.replace(at, 4, "AVS2");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

class MissingDecoderTest : public MediaTableTest {};

TEST_F(MissingDecoderTest, MessageNamesTheCodecAndThePackageAndOpensTheHelpPage)
{
    struct DecoderCase {
        const char* name;
        std::vector<std::string> arguments;
    };
    const DecoderCase cases[] = {
        {"with-sound.avi",
         {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1:sample_rate=44100",
          "-c:v", "mjpeg", "-c:a", "pcm_s16le", "-shortest"}},
        {"picture-only.avi", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-c:v", "mjpeg"}},
    };
    TempFolder folder;
    for (const DecoderCase& c : cases) {
        const std::string path = folder.File(c.name);
        MakeMedia(path, c.arguments);
        MakeUndecodable(path);
        log.entries.clear();
        log.messages.clear();
        host.calls.clear();
        EXPECT_FALSE(AddMedia(path)) << c.name;
        const std::string expected = path + ": no decoder for its avs2 stream is installed. " + kDecoderPackageAdvice;
        EXPECT_TRUE(log.Has(expected, "open file error")) << log.All();
        EXPECT_EQ(log.All().find("FFDShow"), std::string::npos) << log.All();
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "page troubleshooting.html"), host.calls.end())
            << c.name;
        EXPECT_EQ(inputCount, 0);
    }
}

} // namespace
