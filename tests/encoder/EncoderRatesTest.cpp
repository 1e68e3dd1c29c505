// The rates a program may ask the module for through EncoderRates and the record's two
// last fields: what each type takes, that they hold for one job, and that a record of a
// program that predates them (88 bytes, nothing announced) is coded as it always was.
#include "encoder/EncoderHarness.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace encodertest;

namespace {

EncoderRatesFn Rates()
{
    EncoderModule& module = LoadEncoderModule();
    return reinterpret_cast<EncoderRatesFn>(dlsym(module.handle, "EncoderRates"));
}

class EncoderRatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncoderModule& module = LoadEncoderModule();
        ASSERT_EQ(module.error, "");
        ASSERT_EQ(module.init(), 0);
        ASSERT_EQ(module.option(nullptr), 0);
        ASSERT_NE(Rates(), nullptr);
    }

    /// Runs job with its record's rates announced.
    int RunRated(EncodeJob& job, int videoKbps, int audioKbps)
    {
        job.videoBitRate = videoKbps;
        job.audioBitRate = audioKbps;
        EXPECT_EQ(Rates()(videoKbps, audioKbps), 0);
        return LoadEncoderModule().start(&job);
    }
};

/// The audio stream's bit rate as ffprobe reads it from the stream's headers.
std::string AudioBitRate(const std::string& file)
{
    return RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate", "-of",
                       "csv=p=0", file})
        .out;
}

struct RateCase {
    const char* name;
    int outputType;
    int videoKbps;
    int audioKbps;
    /// StartEncoder's result, and the audio rate ffprobe reads when it completed.
    int expected;
    const char* audioBitRate;
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

const RateCase kRateCases[] = {
    {"DvdHighestVideo", kOutputDvd, 8000, 0, kEncoderCompleted, "448000\n"},
    {"DvdReducedAc3", kOutputDvd, 3000, 192, kEncoderCompleted, "192000\n"},
    {"DvdVideoPastItsAverage", kOutputDvd, 8001, 0, kEncoderBadJob, nullptr},
    {"DvdAudioNoAc3Rate", kOutputDvd, 3000, 200, kEncoderBadJob, nullptr},
    {"SvcdHighestStreams", kOutputSvcd, 2376, 224, kEncoderCompleted, "224000\n"},
    {"SvcdStreamsPastTheirSum", kOutputSvcd, 2377, 224, kEncoderBadJob, nullptr},
    {"VcdHasOneRate", kOutputVcd, 1150, 0, kEncoderBadJob, nullptr},
};

class EncoderRateCase : public EncoderRatesTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(EncoderRateCase, IsCodedOrRefusedAsTheTypeAllows)
{
    const RateCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.File("rated.mpg");
    const int width = c.outputType == kOutputVcd ? 352 : c.outputType == kOutputSvcd ? 480 : 720;
    const int height = c.outputType == kOutputVcd ? 288 : 576;
    EncodeJob job = MakeJob(c.outputType, true, width, height, 10, output);
    EXPECT_EQ(RunRated(job, c.videoKbps, c.audioKbps), c.expected);
    if (c.audioBitRate != nullptr)
        EXPECT_EQ(AudioBitRate(output), c.audioBitRate);
    else
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderRateCase, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncoderRatesTest, NegativeRatesAreNotTaken)
{
    EXPECT_EQ(Rates()(-1, 0), 1);
    EXPECT_EQ(Rates()(0, -1), 1);
}

// The announcement holds for the next job only; the record's fields alone change nothing,
// and a record that disagrees with what was announced is refused.
TEST_F(EncoderRatesTest, RatesHoldForTheNextJobOnly)
{
    TempFolder folder;
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 10, folder.File("first.mpg"));
    ASSERT_EQ(RunRated(job, 3000, 192), kEncoderCompleted);
    EXPECT_EQ(AudioBitRate(folder.File("first.mpg")), "192000\n");

    const std::string second = folder.File("second.mpg");
    job = MakeJob(kOutputDvd, true, 720, 576, 10, second);
    job.videoBitRate = 3000;
    job.audioBitRate = 192;
    ASSERT_EQ(LoadEncoderModule().start(&job), kEncoderCompleted);
    EXPECT_EQ(AudioBitRate(second), "448000\n");

    const std::string third = folder.File("third.mpg");
    job = MakeJob(kOutputDvd, true, 720, 576, 10, third);
    job.videoBitRate = 3000;
    job.audioBitRate = 192;
    ASSERT_EQ(Rates()(3000, 224), 0);
    EXPECT_EQ(LoadEncoderModule().start(&job), kEncoderBadJob);
    EXPECT_FALSE(std::filesystem::exists(third));
}

// A program that predates the rates passes a record that ends where displayAspect does; the
// module reads none of what would follow (the sanitizers see any read past it) and writes
// the same bytes as for a full record with both rates 0.
TEST_F(EncoderRatesTest, AnOlderProgramsRecordIsCodedAsBefore)
{
    TempFolder folder;
    const std::string full = folder.File("full.mpg");
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 10, full);
    job.videoBitRate = 0;
    job.audioBitRate = 0;
    ASSERT_EQ(LoadEncoderModule().start(&job), kEncoderCompleted);

    const std::string older = folder.File("older.mpg");
    job = MakeJob(kOutputDvd, true, 720, 576, 10, older);
    const auto release = [](void* p) { std::free(p); };
    std::unique_ptr<void, decltype(release)> record(std::malloc(kEncodeJobBytesWithoutRates), release);
    std::memcpy(record.get(), &job, kEncodeJobBytesWithoutRates);
    ASSERT_EQ(LoadEncoderModule().start(static_cast<EncodeJob*>(record.get())), kEncoderCompleted);
    EXPECT_EQ(ReadFile(older), ReadFile(full));
}

} // namespace
