// The pieces of the stream layer that place media in time, fed by hand: the
// follower of clock jumps in a transport stream, and the audio converter that
// keeps the announced layout while the source changes its own.
#include "platform/AudioConversion.h"
#include "platform/AvOwners.h"
#include "platform/TimestampFollower.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/// One packet of a 90 kHz stream: which stream, its timestamp and duration in ticks.
struct Tick {
    int stream;
    int64_t pts;
    int64_t duration;
};

struct FollowCase {
    const char* label;
    std::vector<Tick> packets;
    /// The timestamps after following, in ticks.
    std::vector<int64_t> followed;
};

void PrintTo(const FollowCase& c, std::ostream* out)
{
    *out << c.label;
}

class FollowerTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowerTest, PlacesPacketsAfterAJumpWhereTheStreamStood)
{
    const FollowCase& c = GetParam();
    FormatContextPtr format(avformat_alloc_context());
    ASSERT_TRUE(format);
    // Only the format's flags are read; the demuxer itself never runs, so it must not close either.
    format->iformat = av_find_input_format("mpegts");
    struct ForgetDemuxer {
        AVFormatContext* context;
        ~ForgetDemuxer() { context->iformat = nullptr; }
    } forget{format.get()};
    for (int i = 0; i < 2; ++i) {
        AVStream* stream = avformat_new_stream(format.get(), nullptr);
        ASSERT_TRUE(stream);
        stream->time_base = AVRational{1, 90000};
    }
    TimestampFollower follower;
    follower.Reset(format.get());
    PacketPtr packet(av_packet_alloc());
    std::vector<int64_t> followed;
    for (const Tick& tick : c.packets) {
        packet->stream_index = tick.stream;
        packet->pts = packet->dts = tick.pts;
        packet->duration = tick.duration;
        follower.Follow(packet.get(), format->streams[tick.stream]);
        followed.push_back(packet->pts);
    }
    EXPECT_EQ(followed, c.followed);
}

// 3600 ticks are one 25 fps frame; 2160 ticks one 1152-sample block at 48 kHz.
INSTANTIATE_TEST_SUITE_P(
    Clocks, FollowerTest,
    ::testing::Values(
        FollowCase{"SteadyClockUnchanged",
                   {{0, 126000, 3600}, {1, 126000, 2160}, {0, 129600, 3600}, {1, 128160, 2160}},
                   {126000, 126000, 129600, 128160}},
        // The second recording starts its clock at 1.4 s again, 4.6 s back: both streams continue.
        FollowCase{"ClockStartsAgain",
                   {{0, 540000, 3600}, {0, 543600, 3600}, {1, 540000, 3600}, {1, 543600, 3600},
                    {0, 126000, 3600}, {1, 126000, 3600}, {0, 129600, 3600}},
                   {540000, 543600, 540000, 543600, 547200, 547200, 550800}},
        // A clock that leaps an hour ahead is a jump, not a gap.
        FollowCase{"LeapForward",
                   {{0, 90000, 3600}, {0, 90000 + 3600LL * 90000, 3600}, {0, 93600 + 3600LL * 90000, 3600}},
                   {90000, 93600, 97200}},
        // A gap of two seconds is kept: the recording paused.
        FollowCase{"ShortGapKept", {{0, 90000, 3600}, {0, 270000, 3600}}, {90000, 270000}},
        // The sound of the first recording ran on past its pictures; after the pictures' jump the
        // sound of the second takes the same offset instead of jumping once more.
        FollowCase{"OtherStreamFollowsTheFirstJump",
                   {{0, 900000, 3600}, {1, 915000, 2160}, {0, 126000, 3600}, {1, 125000, 2160}},
                   {900000, 915000, 903600, 902600}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.label); });

/// A frame of count samples of one constant value in the given layout.
FramePtr ConstantFrame(int channels, int rate, AVSampleFormat format, int count, double value)
{
    FramePtr frame(av_frame_alloc());
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->sample_rate = rate;
    frame->format = format;
    frame->nb_samples = count;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int c = 0; c < (av_sample_fmt_is_planar(format) ? channels : 1); ++c) {
        for (int i = 0; i < count * (av_sample_fmt_is_planar(format) ? 1 : channels); ++i) {
            if (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT)
                reinterpret_cast<float*>(frame->extended_data[c])[i] = static_cast<float>(value);
            else
                reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = static_cast<int16_t>(value * 32767);
        }
    }
    return frame;
}

TEST(AudioConverterTest, KeepsTheAnnouncedLayoutThroughEveryChange)
{
    AudioConverter converter;
    converter.SetOutput(48000, 2, false);
    std::vector<uint8_t> output;
    // Stereo float, then mono 16-bit, then stereo at 44100 Hz: all come out as 48000 Hz 16-bit stereo.
    ASSERT_TRUE(converter.Convert(ConstantFrame(2, 48000, AV_SAMPLE_FMT_FLTP, 1024, 0.5).get(), output));
    const size_t afterStereo = output.size();
    ASSERT_TRUE(converter.Convert(ConstantFrame(1, 48000, AV_SAMPLE_FMT_S16, 1024, 0.5).get(), output));
    const size_t afterMono = output.size();
    ASSERT_TRUE(converter.Convert(ConstantFrame(2, 44100, AV_SAMPLE_FMT_S16, 4410, 0.5).get(), output));
    converter.Flush(output);

    EXPECT_EQ(afterStereo, 1024u * 4);
    EXPECT_EQ(afterMono - afterStereo, 1024u * 4);
    // 0.1 s at 44100 Hz is 4800 samples at 48000 Hz, give or take the resampler's edge.
    const size_t resampled = (output.size() - afterMono) / 4;
    EXPECT_NEAR(static_cast<double>(resampled), 4800.0, 32.0);
    // The mono part is heard on both channels.
    const auto* pairs = reinterpret_cast<const int16_t*>(output.data() + afterStereo);
    EXPECT_GT(pairs[1000], 8000);
    EXPECT_EQ(pairs[1000], pairs[1001]);
}

} // namespace
