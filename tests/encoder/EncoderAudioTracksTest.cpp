// The sound of a DVD job at 48000 Hz (EncoderSampleRate) and its further tracks
// (EncoderAudioTracks): what the module takes and refuses, that every track reaches
// the disc as its own AC-3 substream with its own sound, and that a program that
// calls neither gets the bytes it always got.
#include "encoder/EncoderHarness.h"
#include "support/ToneCheck.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

using namespace encodertest;

namespace {

EncoderSampleRateFn SampleRate()
{
    return reinterpret_cast<EncoderSampleRateFn>(dlsym(LoadEncoderModule().handle, "EncoderSampleRate"));
}

EncoderRatesFn Rates()
{
    return reinterpret_cast<EncoderRatesFn>(dlsym(LoadEncoderModule().handle, "EncoderRates"));
}

EncoderAudioTracksFn AudioTracks()
{
    return reinterpret_cast<EncoderAudioTracksFn>(dlsym(LoadEncoderModule().handle, "EncoderAudioTracks"));
}

/// The tone of each track: track k sounds at kToneFrequencies[k].
constexpr double kToneFrequencies[] = {1000.0, 440.0, 660.0};

/// What the tone callbacks deliver and what they saw.
struct ToneSupply {
    int rate = 48000;
    /// Pairs delivered so far, per track.
    long delivered[3] = {};
    /// The track of every request, in order.
    std::vector<int> requests;
    /// Requests made after the first frame.
    long afterVideo = 0;
    std::vector<int16_t> block;
} supply;

int ToneBlock(int track, int* sampleCount, int* byteCount, int16_t** buffer)
{
    supply.requests.push_back(track);
    if (Source().videoRequests > 0)
        ++supply.afterVideo;
    const int count = 1601;
    supply.block.resize(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(supply.delivered[track] + i) / supply.rate;
        supply.block[2 * i] = supply.block[2 * i + 1] =
            static_cast<int16_t>(std::lround(9000.0 * std::sin(2.0 * M_PI * kToneFrequencies[track] * t)));
    }
    supply.delivered[track] += count;
    *sampleCount = count;
    *byteCount = count * 4;
    *buffer = supply.block.data();
    return kAudioOk;
}

/// A PAL DVD job of frames frames whose first track is the tone at rate.
EncodeJob ToneJob(const std::string& output, int rate, int frames = 25, int type = kOutputDvd)
{
    const int width = type == kOutputVcd ? 352 : type == kOutputSvcd ? 480 : 720;
    EncodeJob job = MakeJob(type, true, width, type == kOutputVcd ? 288 : 576, frames, output);
    job.sampleRate = rate;
    job.lastSampleNumber = static_cast<int32_t>(static_cast<int64_t>(frames) * rate / 25 - 1);
    job.audioCallback = ToneBlock;
    supply = ToneSupply{};
    supply.rate = rate;
    return job;
}

class EncoderAudioTracksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncoderModule& module = LoadEncoderModule();
        ASSERT_EQ(module.error, "");
        ASSERT_EQ(module.init(), 0);
        ASSERT_EQ(module.option(nullptr), 0);
        ASSERT_NE(SampleRate(), nullptr);
        ASSERT_NE(AudioTracks(), nullptr);
    }
};

TEST_F(EncoderAudioTracksTest, AnnouncementsOutsideWhatADvdHoldsAreRefused)
{
    EXPECT_EQ(SampleRate()(32000), 1);
    EXPECT_EQ(SampleRate()(0), 1);
    const std::vector<AudioSampleCallbackFn> seven(7, ToneBlock);
    const std::vector<AudioSampleCallbackFn> eight(8, ToneBlock);
    const AudioSampleCallbackFn missing[] = {ToneBlock, nullptr};
    EXPECT_EQ(AudioTracks()(eight.data(), 8), 1);
    EXPECT_EQ(AudioTracks()(seven.data(), -1), 1);
    EXPECT_EQ(AudioTracks()(nullptr, 1), 1);
    EXPECT_EQ(AudioTracks()(missing, 2), 1);
    EXPECT_EQ(AudioTracks()(seven.data(), 0), 0);
}

// Jobs the module cannot code as announced: nothing is asked for and nothing written.
TEST_F(EncoderAudioTracksTest, JobsThatDisagreeWithTheAnnouncementAreRefused)
{
    const std::vector<AudioSampleCallbackFn> further(4, ToneBlock);
    const struct {
        const char* name;
        int type;
        int announced;  ///< 0: EncoderSampleRate is not called.
        int recordRate;
        int furtherTracks;
        int videoKbps;  ///< 0: EncoderRates is not called.
    } cases[] = {
        {"48000 Hz in the record alone", kOutputDvd, 0, 48000, 0, 0},
        {"48000 Hz announced, the record at 44100", kOutputDvd, 48000, 44100, 0, 0},
        {"48000 Hz for a Video CD", kOutputVcd, 48000, 48000, 0, 0},
        {"a further track on an SVCD", kOutputSvcd, 0, 44100, 1, 0},
        // 8000 kbit/s of video and five tracks of 448 pass the 9800 a DVD carries.
        {"more than the multiplex carries", kOutputDvd, 48000, 48000, 4, 8000},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        EncodeJob job = ToneJob(folder.File("out.mpg"), c.recordRate, 10, c.type);
        if (c.announced != 0) {
            ASSERT_EQ(SampleRate()(c.announced), 0);
        }
        if (c.furtherTracks > 0) {
            ASSERT_EQ(AudioTracks()(further.data(), c.furtherTracks), 0);
        }
        if (c.videoKbps > 0) {
            job.videoBitRate = c.videoKbps;
            job.audioBitRate = 0;
            ASSERT_EQ(Rates()(c.videoKbps, 0), 0);
        }
        EXPECT_EQ(LoadEncoderModule().start(&job), kEncoderBadJob) << c.name;
        EXPECT_EQ(supply.requests.size(), 0u) << c.name;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{}) << c.name;
    }
}

// Three tracks at 48000 Hz: each asked for whole, in order, before the first picture, and
// each its own substream with its own tone, as long as the pictures.
TEST_F(EncoderAudioTracksTest, EveryTrackIsASubstreamOfItsOwn)
{
    TempFolder folder;
    const std::string output = folder.File("tracks.mpg");
    EncodeJob job = ToneJob(output, 48000, 50);
    const AudioSampleCallbackFn further[] = {ToneBlock, ToneBlock};
    ASSERT_EQ(SampleRate()(48000), 0);
    ASSERT_EQ(AudioTracks()(further, 2), 0);
    ASSERT_EQ(LoadEncoderModule().start(&job), kEncoderCompleted);
    EXPECT_EQ(supply.afterVideo, 0);
    ASSERT_FALSE(supply.requests.empty());
    EXPECT_TRUE(std::is_sorted(supply.requests.begin(), supply.requests.end()));
    EXPECT_EQ(supply.requests.back(), 2);

    const ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                            "stream=id,codec_name,sample_rate", "-of", "csv=p=0", output});
    EXPECT_EQ(probe.out, "ac3,48000,0x80\nac3,48000,0x81\nac3,48000,0x82\n");
    for (int track = 0; track < 3; ++track) {
        const ToneFit fit = FitTone(output, track, kToneFrequencies[track], 48000, 0.2, 1.8);
        ASSERT_TRUE(fit.read) << track;
        EXPECT_GT(fit.snrDb, 55.0) << track;
        EXPECT_NEAR(fit.seconds, 2.0, 0.05) << track;
    }
    const ProgramResult dvd = RunProgram({"dvdauthor", "-o", folder.File("dvd"), "-t", output},
                                         {.environment = {"VIDEO_FORMAT=PAL"}, .errorsWithOutput = true});
    EXPECT_EQ(dvd.exitCode, 0) << dvd.out;
    EXPECT_EQ(ProblemLines(dvd.out), std::vector<std::string>{}) << dvd.out;
}

// At 48000 Hz the tone is only converted: it comes out as cleanly as a tone at 44100 Hz that
// the module resamples once.
TEST_F(EncoderAudioTracksTest, SoundAt48000HzIsCodedWithoutResampling)
{
    for (const int rate : {48000, 44100}) {
        TempFolder folder;
        const std::string output = folder.File("tone.mpg");
        EncodeJob job = ToneJob(output, rate, 50);
        if (rate == 48000) {
            ASSERT_EQ(SampleRate()(48000), 0);
        }
        ASSERT_EQ(LoadEncoderModule().start(&job), kEncoderCompleted) << rate;
        const ToneFit fit = FitTone(output, 0, kToneFrequencies[0], 48000, 0.2, 1.8);
        // A tone resampled once, or not at all, keeps above 70 dB through AC-3 at 448 kbit/s;
        // one whose samples are dropped or repeated falls below 40.
        EXPECT_GT(fit.snrDb, 55.0) << rate << ": " << fit.snrDb;
        EXPECT_NEAR(fit.amplitude, 9000.0, 900.0) << rate;
    }
}

// A program that never calls the two entry points, or announces no further track and the
// usual rate, gets the same bytes.
TEST_F(EncoderAudioTracksTest, WithoutFurtherTracksTheOutputIsAsBefore)
{
    TempFolder folder;
    EncodeJob job = ToneJob(folder.File("plain.mpg"), 44100, 10);
    ASSERT_EQ(LoadEncoderModule().start(&job), kEncoderCompleted);
    job = ToneJob(folder.File("announced.mpg"), 44100, 10);
    ASSERT_EQ(SampleRate()(44100), 0);
    ASSERT_EQ(AudioTracks()(nullptr, 0), 0);
    ASSERT_EQ(LoadEncoderModule().start(&job), kEncoderCompleted);
    EXPECT_EQ(ReadFile(folder.File("announced.mpg")), ReadFile(folder.File("plain.mpg")));
}

} // namespace
