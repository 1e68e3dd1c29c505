#include "encoder/OutputFormat.h"

#include "convert/EncodeJob.h"

namespace rendrel {

namespace {

// The VCD clock starts at 36000 and its first packs hold only padding, so the
// data begins three packs (1200 ticks each) later; players expect the PTS of
// the first access unit to sit there.
constexpr int kVcdPreloadMicroseconds = (36000 + 3 * 1200) * 100 / 9;
constexpr int kDefaultPreloadMicroseconds = 500000;
// A single-speed CD reads 75 sectors a second; a VCD stream fills every one.
constexpr int kVcdPacksPerSecond = 75;

const OutputFormat kFormats[] = {
    {kOutputVcd, "vcd", AV_CODEC_ID_MPEG1VIDEO, 352, 240, 288,
     1150000, 1150000, 1150000, 327680, 18, 15, false,
     AV_CODEC_ID_MP2, 44100, 224000, 2324, 1411200, kVcdPacksPerSecond, kVcdPreloadMicroseconds, false},
    {kOutputSvcd, "svcd", AV_CODEC_ID_MPEG2VIDEO, 480, 480, 576,
     2040000, 2516000, 0, 1835008, 18, 15, true,
     AV_CODEC_ID_MP2, 44100, 224000, 2324, 0, 0, kDefaultPreloadMicroseconds, false},
    {kOutputDvd, "dvd", AV_CODEC_ID_MPEG2VIDEO, 720, 480, 576,
     6000000, 9000000, 0, 1835008, 18, 15, false,
     AV_CODEC_ID_AC3, 48000, 448000, 2048, 10080000, 0, kDefaultPreloadMicroseconds, false},
};

} // namespace

const OutputFormat* FindOutputFormat(int outputType)
{
    for (const OutputFormat& format : kFormats)
        if (format.outputType == outputType)
            return &format;
    return nullptr;
}

} // namespace rendrel
