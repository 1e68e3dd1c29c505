/*
 * Checks the steps that bring PCM sound to 44100 Hz signed 16-bit stereo: repeating or skipping
 * samples to change the rate, the number of pairs a nominal block gives, and widening mono or
 * 8-bit sound to pairs. Table-driven cases compare exact counts and values, and the limit tests
 * fill a target to its capacity. Some results land in the shared resampleBuffer and stereoBuffer,
 * so a test has to look at them before the next conversion.
 */
#include "convert/AudioConvert.h"
#include "convert/AudioSupply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

WaveFormat Pcm(int channels, int bits, uint32_t rate)
{
    WaveFormat format;
    format.wFormatTag = kWaveFormatPcm;
    format.nChannels = static_cast<uint16_t>(channels);
    format.wBitsPerSample = static_cast<uint16_t>(bits);
    format.nSamplesPerSec = rate;
    // The block is one sample of every channel: stereo at 16 bits gives 4 bytes, and at 44100 Hz
    // 176400 bytes a second.
    format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

struct ResampleCase {
    uint32_t rate;
    int inputSamples;
    int expectedSamples;
};

// GoogleTest finds this by its name and argument type and uses it to describe the case in its
// messages.
void PrintTo(const ResampleCase& c, std::ostream* out)
{
    *out << c.inputSamples << " samples at " << c.rate << " Hz";
}

class ResampleTest : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleTest, RepeatsOrSkipsWholeSamples)
{
    const ResampleCase& c = GetParam();
    // Stereo 16-bit frames numbered in order, so the output shows which were kept.
    std::vector<uint8_t> source(static_cast<std::size_t>(c.inputSamples) * 4);
    for (int i = 0; i < c.inputSamples; ++i) {
        int16_t value = static_cast<int16_t>(i);
        std::memcpy(&source[i * 4], &value, 2);
        std::memcpy(&source[i * 4 + 2], &value, 2);
    }
    double accumulator = 0.0;
    ResampleResult result = ResampleTo44100(source.data(), static_cast<int>(source.size()), 4, c.rate,
                                            accumulator, resampleBuffer, kResampleBufferSize);
    EXPECT_EQ(result.writtenBytes / 4, c.expectedSamples);
    // At least, not equal: a step that skips samples may end beyond the last one.
    EXPECT_GE(result.consumedBytes, static_cast<int>(source.size()));
    // Output sample numbers never go down and never jump by more than the skip allows.
    int16_t previous = -1;
    for (int i = 0; i < result.writtenBytes / 4; ++i) {
        int16_t left;
        int16_t right;
        std::memcpy(&left, resampleBuffer + i * 4, 2);
        std::memcpy(&right, resampleBuffer + i * 4 + 2, 2);
        ASSERT_EQ(left, right);
        // At 22050 Hz each number comes twice, a step of 0 or 1; at 48000 Hz a step averages 1.09
        // samples, so it is 1 or 2. Starting from -1 lets the first number be 0.
        ASSERT_GE(left, previous);
        ASSERT_LE(left - previous, 2);
        previous = left;
    }
}

// The counts are input x 44100 / rate to the nearest whole: 1000 at 32000 Hz is 1378.1, 1000 at
// 48000 Hz is 918.75 and so 919, 1602 is 1471.8 and so 1472.
INSTANTIATE_TEST_SUITE_P(Rates, ResampleTest,
                         ::testing::Values(ResampleCase{22050, 1000, 2000}, ResampleCase{32000, 1000, 1378},
                                           ResampleCase{48000, 1000, 919}, ResampleCase{48000, 1602, 1472},
                                           ResampleCase{44100, 1000, 1000}));

TEST(ResampleLimits, StopsAtTheTargetCapacityAndKeepsTheRestForLater)
{
    std::vector<uint8_t> source(1000 * 2, 0);
    // One byte more than the capacity passed below; it must still hold 0xAB afterwards.
    std::vector<uint8_t> target(101, 0xAB);
    double accumulator = 0.0;
    // Mono 16-bit at 22050: every sample is written twice, so 100 bytes hold 25 samples.
    ResampleResult first = ResampleTo44100(source.data(), 2000, 2, 22050, accumulator, target.data(), 100);
    EXPECT_EQ(first.writtenBytes, 100);
    EXPECT_EQ(first.consumedBytes, 50);
    EXPECT_EQ(target[100], 0xAB);
}

TEST(NominalBlock, CountsFollowTheBlockSizeAtTheInputRate)
{
    // 1602 x 44100 / 48000 is 1471.8, cut to 1471 here, where the resampler writes 1472 for the
    // same block.
    EXPECT_EQ(NominalBlockPairs(1602, 48000), 1471);
    EXPECT_EQ(NominalBlockPairs(1000, 22050), 2000);
    EXPECT_EQ(NominalBlockPairs(1764, 44100), 1764);
}

struct StereoCase {
    int channels;
    int bits;
    std::vector<uint8_t> source;
    std::vector<int16_t> expected;
};

void PrintTo(const StereoCase& c, std::ostream* out)
{
    *out << c.channels << " channels of " << c.bits << " bits";
}

class StereoTest : public ::testing::TestWithParam<StereoCase> {};

TEST_P(StereoTest, ConvertsToSigned16BitPairs)
{
    const StereoCase& c = GetParam();
    int bytes = static_cast<int>(c.source.size());
    // bytes goes in as the length of the source and comes back as the length of the converted
    // sound.
    ASSERT_TRUE(ConvertToStereo16(c.source.data(), bytes, Pcm(c.channels, c.bits, 44100)));
    ASSERT_EQ(bytes, static_cast<int>(c.expected.size()) * 2);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(stereoBuffer[i], c.expected[i]) << "value " << i;
}

// 8-bit samples are unsigned around 128, so a value becomes (value - 128) x 256: 0 gives -32768
// and 255 gives 32512. 16-bit ones are low byte first, so 0x02, 0x80 is 0x8002, or -32766. Mono
// values appear twice.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StereoTest,
    ::testing::Values(StereoCase{1, 8, {0, 128, 255}, {-32768, -32768, 0, 0, 32512, 32512}},
                      StereoCase{2, 8, {0, 255}, {-32768, 32512}},
                      StereoCase{1, 16, {0x34, 0x12, 0xFF, 0xFF}, {0x1234, 0x1234, -1, -1}},
                      StereoCase{2, 16, {0x01, 0x00, 0x02, 0x80}, {1, -32766}}));

TEST(StereoLimits, NeverWritesPastTheStereoBuffer)
{
    // 60000 mono 16-bit samples would need 60000 pairs; the buffer holds 50000.
    std::vector<uint8_t> source(60000 * 2, 0x11);
    int bytes = static_cast<int>(source.size());
    // The last argument takes 100 pairs off the room, which leaves 49900 pairs, or 199600 bytes.
    ASSERT_TRUE(ConvertToStereo16(source.data(), bytes, Pcm(1, 16, 44100), 100));
    EXPECT_EQ(bytes, (kStereoBufferPairs - 100) * 4);
}

TEST(StereoLimits, RefusesLayoutsItCannotConvert)
{
    uint8_t source[12] = {};
    // Exactly one frame of six 16-bit channels, so it is the channel count that is refused, not a
    // partial frame. The length comes back as 0.
    int bytes = 12;
    EXPECT_FALSE(ConvertToStereo16(source, bytes, Pcm(6, 16, 44100)));
    EXPECT_EQ(bytes, 0);
}

} // namespace
