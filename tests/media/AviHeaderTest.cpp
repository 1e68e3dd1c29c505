// The frame rate read from an AVI file's own header, on hand-made headers.
#include "MediaTestSupport.h"

#include "media/AviHeader.h"
#include "media/MediaFileTable.h"
#include "media/MediaOpen.h"

#include <cstdio>
#include <string>

namespace {

void Put32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

std::string Chunk(const char* tag, const std::string& body)
{
    std::string chunk(tag, 4);
    Put32(chunk, static_cast<uint32_t>(body.size()));
    chunk += body;
    if (body.size() & 1)
        chunk.push_back('\0');
    return chunk;
}

std::string List(const char* type, const std::string& body)
{
    return Chunk("LIST", std::string(type, 4) + body);
}

/// A stream header of the given kind; headerBytes cuts it short.
std::string StreamList(const char* kind, uint32_t scale, uint32_t rate, size_t headerBytes = 56)
{
    std::string header(kind, 4);
    header += "XVID";
    for (int i = 0; i < 3; ++i)
        Put32(header, 0); // flags, priority and language, initial frames
    Put32(header, scale);
    Put32(header, rate);
    header.resize(56, '\0');
    header.resize(headerBytes);
    return List("strl", Chunk("strh", header) + Chunk("strf", std::string(40, '\0')));
}

std::string AviFile(const std::string& streamLists)
{
    const std::string hdrl = List("hdrl", Chunk("avih", std::string(56, '\0')) + streamLists);
    return Chunk("RIFF", "AVI " + hdrl + List("movi", ""));
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    /// Expected time per frame; 0 when the probe must fail.
    int64_t timePerFrame;
    /// Expected message, with %s for the path; empty when none.
    std::string message;
};

class AviHeaderProbe : public MediaTableTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(AviHeaderProbe, ReadsTheFirstVideoStreamsRate)
{
    const HeaderCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("header.avi");
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::fclose(file);
    std::snprintf(MediaFileTable[0].inputPath, kMaxPathSize, "%s", path.c_str());
    MediaFileTable[0].timePerFrame = 0;

    const bool probed = ProbeAviHeader(0);
    EXPECT_EQ(probed, c.timePerFrame != 0);
    EXPECT_EQ(MediaFileTable[0].timePerFrame, c.timePerFrame);
    if (c.message.empty()) {
        EXPECT_TRUE(log.entries.empty()) << log.All();
    } else {
        char text[600];
        std::snprintf(text, sizeof text, c.message.c_str(), path.c_str());
        EXPECT_TRUE(log.Has(text, "open AVI error")) << log.All();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, AviHeaderProbe,
    ::testing::Values(
        HeaderCase{"Pal", AviFile(StreamList("vids", 1, 25)), 400000, ""},
        // 10 000 000 x 1001 / 30000 = 333666.67, truncated.
        HeaderCase{"Ntsc", AviFile(StreamList("vids", 1001, 30000)), 333666, ""},
        HeaderCase{"VideoAfterAudio", AviFile(StreamList("auds", 1, 44100) + StreamList("vids", 1, 15)), 666666, ""},
        HeaderCase{"FirstVideoCounts", AviFile(StreamList("vids", 1, 50) + StreamList("vids", 1, 25)), 200000, ""},
        HeaderCase{"AudioOnly", AviFile(StreamList("auds", 1, 44100)), 0,
                   "%s does not contain any supported video streams"},
        HeaderCase{"CutShortStreamHeader", AviFile(StreamList("vids", 1, 25, 24)), 0,
                   "Could not get video stream info from %s."},
        HeaderCase{"ZeroRate", AviFile(StreamList("vids", 1, 0)), 0, "The video stream of %s has no frame rate."},
        HeaderCase{"ZeroScale", AviFile(StreamList("vids", 0, 25)), 0, "The video stream of %s has no frame rate."},
        HeaderCase{"NotRiff", std::string("this is not an AVI file at all"), 0, "Could not open %s."},
        HeaderCase{"WaveNotAvi", Chunk("RIFF", "WAVE" + Chunk("fmt ", std::string(16, '\0'))), 0,
                   "Could not open %s."},
        HeaderCase{"Empty", std::string(), 0, "Could not open %s."}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

using AviHeaderFiles = MediaTableTest;

TEST_F(AviHeaderFiles, MissingFileCannotBeOpened)
{
    const std::string path = SharedMediaFiles().folder + "/absent.avi";
    std::snprintf(MediaFileTable[0].inputPath, kMaxPathSize, "%s", path.c_str());
    EXPECT_FALSE(ProbeAviHeader(0));
    EXPECT_TRUE(log.Has("Could not open " + path + ".", "open AVI error"));
}

TEST_F(AviHeaderFiles, AnFfmpegAviAgreesWithFfprobe)
{
    const std::string& path = SharedMediaFiles().aviStereo;
    std::snprintf(MediaFileTable[0].inputPath, kMaxPathSize, "%s", path.c_str());
    ASSERT_TRUE(ProbeAviHeader(0)) << log.All();
    EXPECT_EQ(MediaFileTable[0].timePerFrame, ProbeFacts(path).timePerFrame);
}

} // namespace
