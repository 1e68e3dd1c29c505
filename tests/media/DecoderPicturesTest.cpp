// Decoders that decode into the program's own picture memory give the pictures
// FFmpeg's own buffers give: the same bytes, frame for frame, with frame threads,
// odd sizes, palettes, deep samples and a size that changes inside the stream.
#include "MediaTestSupport.h"

#include "platform/AvOwners.h"
#include "platform/DecoderPictures.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Pictures = std::vector<std::vector<uint8_t>>;

/// Every picture of path's video stream, each as its visible bytes (the palette too).
Pictures Decode(const std::string& path, DecoderPictures* served)
{
    Pictures pictures;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return pictures;
    FormatContextPtr format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return pictures;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0)
        return pictures;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), format->streams[index]->codecpar);
    if (served) {
        // Several frame threads ask for pictures at once.
        decoder->thread_count = 4;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        served->Serve(decoder.get());
    } else {
        decoder->thread_count = 1;
    }
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return pictures;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const auto pixelFormat = static_cast<AVPixelFormat>(frame->format);
            const int bytes = av_image_get_buffer_size(pixelFormat, frame->width, frame->height, 1);
            std::vector<uint8_t> picture(static_cast<size_t>(std::max(bytes, 0)));
            av_image_copy_to_buffer(picture.data(), bytes, frame->data, frame->linesize, pixelFormat, frame->width,
                                    frame->height, 1);
            pictures.push_back(std::move(picture));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return pictures;
}

struct PictureCase {
    const char* label;
    /// ffmpeg arguments that make the file, then its name.
    std::vector<std::vector<std::string>> parts;
    const char* name;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.label;
}

class DecoderPicturesTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DecoderPicturesTest, GiveThePicturesFFmpegsOwnBuffersGive)
{
    const PictureCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File(c.name);
    // Several parts are joined byte for byte: a stream whose picture size changes.
    std::ofstream joined(path, std::ios::binary);
    for (size_t i = 0; i < c.parts.size(); ++i) {
        const std::string part = folder.File("part" + std::to_string(i) + "-" + c.name);
        MakeMedia(part, c.parts[i]);
        std::ifstream in(part, std::ios::binary);
        joined << in.rdbuf();
    }
    joined.close();

    av_log_set_level(AV_LOG_QUIET);
    const Pictures expected = Decode(path, nullptr);
    ASSERT_GE(expected.size(), 10u);
    if (c.parts.size() > 1) {
        ASSERT_NE(expected.front().size(), expected.back().size()) << "the picture size never changed";
    }
    DecoderPictures served;
    const Pictures got = Decode(path, &served);
    EXPECT_GT(served.Served(), 0);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(got[i] == expected[i]) << "picture " << i;
}

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-pix_fmt", "yuv420p"};

std::vector<std::string> With(std::vector<std::string> input, const std::vector<std::string>& codec)
{
    input.insert(input.end(), codec.begin(), codec.end());
    return input;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecoderPicturesTest,
    ::testing::Values(
        PictureCase{"H264WithBPictures",
                    {With({"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25", "-t", "1.2"}, kH264)},
                    "h264.mp4"},
        PictureCase{"H264OddSizeThatChangesMidStream",
                    {With({"-f", "lavfi", "-i", "testsrc2=s=174x98:r=25", "-t", "0.6"}, kH264),
                     With({"-f", "lavfi", "-i", "testsrc2=s=322x242:r=25", "-t", "0.6"}, kH264)},
                    "resized.ts"},
        PictureCase{"PalettedGif",
                    {{"-f", "lavfi", "-i", "testsrc=s=160x120:r=10", "-t", "1.2", "-c:v", "gif"}},
                    "palette.gif"},
        PictureCase{"DeepFourFourFour",
                    {{"-f", "lavfi", "-i", "testsrc2=s=200x150:r=25", "-t", "0.6", "-c:v", "ffv1", "-pix_fmt",
                      "yuv444p10le"}},
                    "deep.mkv"},
        PictureCase{"FullRangeMotionJpeg",
                    {{"-f", "lavfi", "-i", "testsrc2=s=240x180:r=25", "-t", "0.6", "-c:v", "mjpeg", "-pix_fmt",
                      "yuvj422p"}},
                    "motion.avi"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

} // namespace
