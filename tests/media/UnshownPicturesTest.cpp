// Pictures that only frames passed over would show, and that no other picture
// is predicted from, are not decoded at all. That must change nothing that is
// shown: for each coding with such pictures (H.264 with a B-pyramid in MP4 and
// in a transport stream, with adaptive B-frames in Matroska, HEVC, MPEG-2 and
// MPEG-4 part 2 B-pictures), a 59.94 fps stream read with half its frames
// passed over must give every shown frame byte for byte as the stream read
// whole does, the same number of frames, the same last picture and the same
// end, while pictures were in fact left out.
#include "media/MediaTestSupport.h"

#include "platform/AvOwners.h"
#include "platform/DisposablePackets.h"
#include "platform/MediaStream.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

/// What a stream delivered, frame by frame: the picture of each frame (empty for one passed
/// over), then the picture shown past the end and where the pictures stopped.
struct Delivered {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> endPicture;
    int64_t end = -1;
    int64_t skipped = 0;
    int64_t made = 0;
};

std::vector<uint8_t> LockedPicture(VideoSurface& surface)
{
    SurfaceDesc desc;
    std::vector<uint8_t> picture;
    if (surface.Lock(&desc) != S_OK)
        return picture;
    for (uint32_t y = 0; y < desc.dwHeight; ++y) {
        const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
        picture.insert(picture.end(), row, row + desc.dwWidth * 4);
    }
    surface.Unlock();
    return picture;
}

Delivered ReadAll(const std::string& path, const std::function<bool(int64_t)>& shown)
{
    Delivered delivered;
    MediaStream stream;
    EXPECT_EQ(stream.OpenFile(path.c_str(), kPrimaryVideo), S_OK);
    if (shown) {
        EXPECT_EQ(stream.SetShownFrames(shown), S_OK);
    }
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(stream.GetPictureSize(&width, &height), S_OK);
    VideoSurface surface(width, height);
    VideoSample* sample = nullptr;
    EXPECT_EQ(stream.CreateVideoSample(&surface, &sample), S_OK);
    EXPECT_EQ(stream.SetRunning(), S_OK);
    if (!sample)
        return delivered;
    for (int frame = 0; frame < 10000; ++frame) {
        MediaResult result = sample->Update();
        if (result == MS_S_PENDING)
            result = sample->CompletionStatus(COMPSTAT_WAIT, 20000);
        if (result != S_OK) {
            EXPECT_EQ(result, MS_S_ENDOFSTREAM);
            break;
        }
        delivered.frames.push_back(LockedPicture(surface));
    }
    delivered.endPicture = LockedPicture(surface);
    int64_t known = 0;
    EXPECT_EQ(stream.GetVideoEnd(&delivered.end, &known), S_OK);
    delivered.skipped = stream.PicturesSkipped();
    delivered.made = stream.PicturesMade();
    delete sample;
    return delivered;
}

struct CodingCase {
    const char* label;
    const char* file;
    std::vector<std::string> coding;  ///< ffmpeg's options for the video.
};

class UnshownPicturesTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(UnshownPicturesTest, ShownFramesAreTheSameWithTheUnneededPicturesLeftOut)
{
    const CodingCase cases[] = {
        {"H.264 B-pyramid, MP4", "pyramid.mp4",
         {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "bframes=3:b-pyramid=normal:b-adapt=0"}},
        {"H.264 B-pyramid, transport stream", "pyramid.ts",
         {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "bframes=3:b-pyramid=normal:b-adapt=0"}},
        {"H.264 adaptive B-frames, Matroska", "adaptive.mkv",
         {"-c:v", "libx264", "-preset", "medium", "-x264-params", "bframes=5:b-pyramid=normal:b-adapt=2"}},
        {"HEVC", "hevc.mp4",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "bframes=4:b-pyramid=1:log-level=error"}},
        {"MPEG-2", "mpeg2.mpg", {"-c:v", "mpeg2video", "-bf", "2", "-g", "15", "-q:v", "4"}},
        {"MPEG-4 part 2", "mpeg4.mp4", {"-c:v", "mpeg4", "-bf", "2", "-q:v", "4"}},
    };
    // Even frames before 40, odd ones after, as a job at half the rate whose selection
    // starts at an odd frame part of the way in.
    const auto shown = [](int64_t frame) { return frame < 40 ? frame % 2 == 0 : frame % 2 == 1; };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string clip = folder.File(c.file);
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=60000/1001", "-t", "2"};
        arguments.insert(arguments.end(), c.coding.begin(), c.coding.end());
        arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-an"});
        MakeMedia(clip, arguments);
        const Delivered whole = ReadAll(clip, nullptr);
        const Delivered halved = ReadAll(clip, shown);
        ASSERT_GE(whole.frames.size(), 100u);
        EXPECT_EQ(whole.skipped, 0);
        ASSERT_EQ(halved.frames.size(), whole.frames.size());
        for (size_t frame = 0; frame < whole.frames.size(); ++frame) {
            if (!shown(static_cast<int64_t>(frame))) {
                EXPECT_TRUE(halved.frames[frame].empty()) << "frame " << frame;
                continue;
            }
            ASSERT_FALSE(whole.frames[frame].empty());
            // Compared whole: a difference would print every byte.
            EXPECT_TRUE(halved.frames[frame] == whole.frames[frame]) << "frame " << frame;
        }
        EXPECT_TRUE(halved.endPicture == whole.endPicture);
        EXPECT_EQ(halved.end, whole.end);
        // Pictures were left out, and none of the shown ones.
        EXPECT_GT(halved.skipped, 10);
        EXPECT_LE(halved.made, static_cast<int64_t>(whole.frames.size() + 1) / 2 + 1);
    }
}

// ---------------------------------------------------------------------------
// Which packets are disposable, from their bytes.

struct PacketCase {
    const char* label;
    AVCodecID codec;
    std::vector<uint8_t> extradata;
    std::vector<uint8_t> data;
    bool key;
    bool disposable;
};

TEST(DisposablePacketsTest, OnlyPicturesNothingRefersToWithNothingElseNeeded)
{
    // avcC with 4-byte lengths; hvcC with 4-byte lengths and an SPS of one sub-layer.
    const std::vector<uint8_t> avcc = {1, 0x64, 0, 0x1f, 0xff, 0xe0, 0};
    std::vector<uint8_t> hvcc(23, 0);
    hvcc[0] = 1;
    hvcc[21] = 3;
    hvcc[22] = 1;
    hvcc.insert(hvcc.end(), {33, 0, 1, 0, 4, 0x42, 0x01, 0x01, 0x01});
    std::vector<uint8_t> hvccLayers = hvcc;
    hvccLayers[hvccLayers.size() - 2] = 0x05;  // sps_max_sub_layers_minus1 = 2
    const PacketCase cases[] = {
        {"H.264 non-reference slice", AV_CODEC_ID_H264, avcc, {0, 0, 0, 3, 0x01, 0x9e, 0x10}, false, true},
        {"H.264 non-reference slice after SEI", AV_CODEC_ID_H264, avcc,
         {0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 3, 0x01, 0x9e, 0x10}, false, true},
        {"H.264 reference slice", AV_CODEC_ID_H264, avcc, {0, 0, 0, 3, 0x21, 0x9e, 0x10}, false, false},
        {"H.264 one of two slices a reference", AV_CODEC_ID_H264, avcc,
         {0, 0, 0, 3, 0x01, 0x9e, 0x10, 0, 0, 0, 3, 0x41, 0x9e, 0x10}, false, false},
        {"H.264 with a picture parameter set", AV_CODEC_ID_H264, avcc,
         {0, 0, 0, 2, 0x68, 0xee, 0, 0, 0, 3, 0x01, 0x9e, 0x10}, false, false},
        {"H.264 lengths past the end", AV_CODEC_ID_H264, avcc, {0, 0, 0, 9, 0x01, 0x9e, 0x10}, false, false},
        {"H.264 start codes, non-reference", AV_CODEC_ID_H264, {}, {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x01, 0x9e},
         false, true},
        {"H.264 start codes, end of sequence", AV_CODEC_ID_H264, {}, {0, 0, 1, 0x01, 0x9e, 0, 0, 1, 0x0a}, false,
         false},
        {"H.264 only SEI", AV_CODEC_ID_H264, avcc, {0, 0, 0, 2, 0x06, 0x05}, false, false},
        {"HEVC TRAIL_N", AV_CODEC_ID_HEVC, hvcc, {0, 0, 0, 3, 0x00, 0x01, 0xaf}, false, true},
        {"HEVC TRAIL_R", AV_CODEC_ID_HEVC, hvcc, {0, 0, 0, 3, 0x02, 0x01, 0xaf}, false, false},
        {"HEVC TRAIL_N below the highest sub-layer", AV_CODEC_ID_HEVC, hvccLayers, {0, 0, 0, 3, 0x00, 0x02, 0xaf},
         false, false},
        {"HEVC TRAIL_N in the highest sub-layer", AV_CODEC_ID_HEVC, hvccLayers, {0, 0, 0, 3, 0x00, 0x03, 0xaf},
         false, true},
        {"HEVC without its parameters", AV_CODEC_ID_HEVC, {}, {0, 0, 1, 0x00, 0x01, 0xaf}, false, false},
        {"MPEG-2 B-picture", AV_CODEC_ID_MPEG2VIDEO, {},
         {0, 0, 1, 0x00, 0x00, 0x5f, 0xff, 0xf8, 0, 0, 1, 0xb5, 0x8f, 0xff, 0, 0, 1, 0x01, 0x22}, false, true},
        {"MPEG-2 P-picture", AV_CODEC_ID_MPEG2VIDEO, {}, {0, 0, 1, 0x00, 0x00, 0x57, 0xff, 0xf8, 0, 0, 1, 0x01, 0x22},
         false, false},
        {"MPEG-2 B-picture with a quantiser matrix", AV_CODEC_ID_MPEG2VIDEO, {},
         {0, 0, 1, 0x00, 0x00, 0x5f, 0xff, 0xf8, 0, 0, 1, 0xb5, 0x3f, 0xff, 0, 0, 1, 0x01, 0x22}, false, false},
        {"MPEG-2 B-picture after a sequence header", AV_CODEC_ID_MPEG2VIDEO, {},
         {0, 0, 1, 0xb3, 0x16, 0, 0, 1, 0x00, 0x00, 0x5f, 0xff, 0xf8, 0, 0, 1, 0x01, 0x22}, false, false},
        {"MPEG-4 B-VOP", AV_CODEC_ID_MPEG4, {}, {0, 0, 1, 0xb6, 0x85, 0x12}, false, true},
        {"MPEG-4 P-VOP", AV_CODEC_ID_MPEG4, {}, {0, 0, 1, 0xb6, 0x45, 0x12}, false, false},
        {"MPEG-4 packed P and B", AV_CODEC_ID_MPEG4, {}, {0, 0, 1, 0xb6, 0x45, 0x12, 0, 0, 1, 0xb6, 0x85, 0x12}, false,
         false},
        {"key frame", AV_CODEC_ID_MPEG4, {}, {0, 0, 1, 0xb6, 0x85, 0x12}, true, false},
        {"another codec", AV_CODEC_ID_VP9, {}, {0x86, 0, 0}, false, false},
    };
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.label);
        CodecParametersPtr parameters(avcodec_parameters_alloc());
        ASSERT_NE(parameters, nullptr);
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = c.codec;
        if (!c.extradata.empty()) {
            // The parameters own their extradata and free it with themselves.
            parameters->extradata = static_cast<uint8_t*>(av_mallocz(c.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            ASSERT_NE(parameters->extradata, nullptr);
            std::copy(c.extradata.begin(), c.extradata.end(), parameters->extradata);
            parameters->extradata_size = static_cast<int>(c.extradata.size());
        }
        DisposablePackets packets;
        packets.Reset(parameters.get());
        PacketPtr packet(av_packet_alloc());
        ASSERT_NE(packet, nullptr);
        ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(c.data.size())), 0);
        std::copy(c.data.begin(), c.data.end(), packet->data);
        packet->flags = c.key ? AV_PKT_FLAG_KEY : 0;
        EXPECT_EQ(packets.Disposable(packet.get()), c.disposable);
    }
}

} // namespace
