// The disc sizes --fit names, and the rates chosen to fill them: the image estimate lands
// within the share of the disc asked for whenever the titles need the bits, the formats'
// limits hold, and the audio and advice follow the video rate.
#include "convert/DiscFit.h"
#include "convert/DiscImage.h"
#include "convert/EncodeJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SizeCase {
    const char* text;
    bool parsed;
    int outputType;
    uint64_t bytes;
    uint64_t sectors;
};

TEST(DiscFit, DiscSizesAreParsedIntoTheirRoom)
{
    const SizeCase cases[] = {
        {"dvd5", true, kOutputDvd, 4'700'372'992ULL, 4'700'372'992ULL / 2352},
        {"dvd9", true, kOutputDvd, 8'543'666'176ULL, 8'543'666'176ULL / 2352},
        {"cd74", true, kOutputSvcd, 333'000ULL * 2352, 333'000},
        {"cd80", true, kOutputSvcd, 360'000ULL * 2352, 360'000},
        {"3", true, kOutputDvd, 3 * 1048576ULL, 3 * 1048576ULL / 2352},
        {"1048576", true, kOutputDvd, 1048576ULL * 1048576ULL, 1048576ULL * 1048576ULL / 2352},
        {"none", true, kOutputDvd, 4'700'372'992ULL, 4'700'372'992ULL / 2352},
        {"0", false, 0, 0, 0},
        {"1048577", false, 0, 0, 0},
        {"-3", false, 0, 0, 0},
        {"3.5", false, 0, 0, 0},
        {"DVD5", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const SizeCase& c : cases) {
        DiscSize size;
        EXPECT_EQ(ParseDiscSize(c.text, size), c.parsed) << c.text;
        if (!c.parsed)
            continue;
        const DiscRoom room = DiscRoomOf(size, c.outputType);
        EXPECT_EQ(room.bytes, c.bytes) << c.text;
        EXPECT_EQ(room.sectors, c.sectors) << c.text;
    }
}

TEST(DiscFit, OnlyDvdAndSvcdAreFittedAndOnlyForADiscOrANamedSize)
{
    const DiscSize usual;
    const DiscSize none{DiscSize::Kind::kNone, 0};
    const DiscSize nine{DiscSize::Kind::kDvd9, 0};
    EXPECT_TRUE(RatesAreFitted(usual, kOutputDvd, true));
    EXPECT_TRUE(RatesAreFitted(usual, kOutputSvcd, true));
    EXPECT_FALSE(RatesAreFitted(usual, kOutputVcd, true));
    EXPECT_FALSE(RatesAreFitted(usual, kOutputDvd, false));
    EXPECT_FALSE(RatesAreFitted(none, kOutputDvd, true));
    EXPECT_TRUE(RatesAreFitted(nine, kOutputDvd, false));
    EXPECT_FALSE(RatesAreFitted(nine, kOutputVcd, false));
}

struct FitCase {
    const char* name;
    int outputType;
    DiscSize size;
    std::vector<double> seconds;
    /// Expected: the video rate when it is the format's highest (else 0: it fills the disc),
    /// the audio rate, and whether it is poor or too long.
    int highestVideo;
    int audio;
    bool poor;
    bool tooLong;
    /// A DVD's pictures are coded half width.
    bool half;
    PictureSize picture = PictureSize::kAuto;
};

TEST(DiscFit, RatesFillTheDiscWithinTheFormatsLimits)
{
    using K = DiscSize::Kind;
    const FitCase cases[] = {
        {"a short DVD title", kOutputDvd, {K::kDvd5, 0}, {600}, 8000, 448, false, false, false},
        {"a film on a DVD", kOutputDvd, {K::kDvd5, 0}, {2 * 3600}, 0, 448, false, false, false},
        {"a long film on a DVD", kOutputDvd, {K::kDvd5, 0}, {3 * 3600}, 0, 192, false, false, false},
        {"four hours on a DVD", kOutputDvd, {K::kDvd5, 0}, {4 * 3600}, 0, 192, false, false, false},
        {"six hours on a DVD", kOutputDvd, {K::kDvd5, 0}, {6 * 3600}, 0, 192, true, false, false},
        // Below the width crossover a DVD is coded at half width, whose floor is lower.
        {"eight hours on a DVD", kOutputDvd, {K::kDvd5, 0}, {8 * 3600}, 0, 192, true, false, false},
        {"ten hours on a DVD", kOutputDvd, {K::kDvd5, 0}, {10 * 3600}, 0, 192, true, false, true},
        {"ten hours at full width", kOutputDvd, {K::kDvd5, 0}, {10 * 3600}, 0, 192, true, true, false,
         PictureSize::kFull},
        {"twenty hours on a DVD", kOutputDvd, {K::kDvd5, 0}, {20 * 3600}, 0, 192, true, true, true},
        {"a film at half width", kOutputDvd, {K::kDvd5, 0}, {2 * 3600}, 0, 448, false, false, true,
         PictureSize::kHalf},
        {"an SVCD is never halved", kOutputSvcd, {K::kCd80, 0}, {3600}, 0, 224, false, false, false,
         PictureSize::kHalf},
        {"three hours on a DVD-9", kOutputDvd, {K::kDvd9, 0}, {3 * 3600}, 0, 448, false, false, false},
        {"titles of a batch", kOutputDvd, {K::kDvd5, 0}, {1800, 1800, 1800, 1800}, 0, 448, false, false, false},
        {"a clip on 5 MB", kOutputDvd, {K::kMegabytes, 5}, {10}, 0, 192, false, false, false},
        {"a short SVCD track", kOutputSvcd, {K::kCd80, 0}, {600}, 2376, 224, false, false, false},
        {"an hour on an SVCD", kOutputSvcd, {K::kCd80, 0}, {3600}, 0, 224, false, false, false},
        {"two hours on an SVCD", kOutputSvcd, {K::kCd74, 0}, {2 * 3600}, 0, 224, true, false, false},
        {"a clip on 4 MB", kOutputSvcd, {K::kMegabytes, 4}, {10}, 0, 224, false, false, false},
    };
    for (const FitCase& c : cases) {
        const DiscRoom room = DiscRoomOf(c.size, c.outputType);
        const std::size_t titlesets = 1;
        const RatePlan plan = FitRates(c.outputType, c.seconds, titlesets, room, {}, c.picture);
        EXPECT_EQ(plan.audioKbps, c.audio) << c.name;
        EXPECT_EQ(plan.halfWidth, c.half) << c.name;
        EXPECT_EQ(plan.poor, c.poor) << c.name;
        EXPECT_EQ(plan.tooLong, c.tooLong) << c.name;
        EXPECT_EQ(plan.imageBytes, EstimatedImageBytes(c.outputType, c.seconds, plan.videoKbps, plan.audioKbps))
            << c.name;
        if (c.outputType == kOutputDvd)
            EXPECT_LE(plan.videoKbps, 8000) << c.name;
        else
            EXPECT_LE(plan.videoKbps + plan.audioKbps, 2600) << c.name;
        if (c.tooLong)
            continue;
        const double roomBytes = c.outputType == kOutputDvd ? static_cast<double>(room.bytes)
                                                            : static_cast<double>(room.sectors * 2352);
        const double share = static_cast<double>(plan.imageBytes) / roomBytes;
        EXPECT_LE(share, kFitMostShare) << c.name;
        if (c.highestVideo != 0) {
            EXPECT_EQ(plan.videoKbps, c.highestVideo) << c.name;
            continue;
        }
        EXPECT_GE(share, kFitLeastShare) << c.name;
        // One kbit/s more would pass the share aimed at: the rate is the highest that fits.
        const uint64_t more = EstimatedImageBytes(c.outputType, c.seconds, plan.videoKbps + 1, plan.audioKbps);
        EXPECT_GT(static_cast<double>(more), roomBytes * kFitAimShare) << c.name;
    }
}

TEST(DiscFit, ThePlanIsToldInOneLineAndPoorRatesInAnother)
{
    const DiscRoom dvd = DiscRoomOf({DiscSize::Kind::kDvd5, 0}, kOutputDvd);
    RatePlan plan;
    plan.videoKbps = 5321;
    plan.audioKbps = 448;
    EXPECT_EQ(RatePlanLines(kOutputDvd, plan, dvd),
              std::vector<std::string>{"Rates for a DVD: video 5321 kbit/s, audio 448 kbit/s."});
    plan.videoKbps = 1800;
    plan.audioKbps = 192;
    plan.poor = true;
    EXPECT_EQ(RatePlanLines(kOutputDvd, plan, dvd),
              (std::vector<std::string>{
                  "Rates for a DVD: video 1800 kbit/s, audio 192 kbit/s (AC-3 at 192 rather than 448, as the video "
                  "has less than 3500 kbit/s).",
                  "At 1800 kbit/s the pictures will look poor; a DVD-9 (--fit dvd9) or the split option, one disc "
                  "per piece, would fit them better."}));
}

// Auto halves a DVD's pictures only when its rates are fitted below the crossover; --size
// overrides either way, and the plan says the size chosen.
TEST(DiscFit, HalfWidthFollowsTheCrossoverUnlessTheSizeIsGiven)
{
    const struct {
        PictureSize size;
        int outputType;
        int videoKbps;
        bool half;
    } cases[] = {
        {PictureSize::kAuto, kOutputDvd, kDvdHalfWidthBelowKbps - 1, true},
        {PictureSize::kAuto, kOutputDvd, kDvdHalfWidthBelowKbps, false},
        {PictureSize::kAuto, kOutputDvd, 0, false},
        {PictureSize::kFull, kOutputDvd, kDvdHalfWidthBelowKbps - 1, false},
        {PictureSize::kHalf, kOutputDvd, 6000, true},
        {PictureSize::kHalf, kOutputDvd, 0, true},
        {PictureSize::kHalf, kOutputSvcd, 500, false},
        {PictureSize::kAuto, kOutputSvcd, 500, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalfWidthPictures(c.outputType, c.size, c.videoKbps), c.half)
            << static_cast<int>(c.size) << " " << c.outputType << " " << c.videoKbps;

    EXPECT_EQ(PictureSizeLine(PictureSize::kAuto, false, true, 5000), "Pictures: 720 x 576.");
    EXPECT_EQ(PictureSizeLine(PictureSize::kAuto, true, true, 800),
              "Pictures: 352 x 576, half width, as the video has less than 1000 kbit/s (800).");
    EXPECT_EQ(PictureSizeLine(PictureSize::kHalf, true, false, 6000), "Pictures: 352 x 480, half width, as asked.");

    PictureSize parsed = PictureSize::kAuto;
    EXPECT_TRUE(ParsePictureSize("half", parsed));
    EXPECT_EQ(parsed, PictureSize::kHalf);
    EXPECT_TRUE(ParsePictureSize("full", parsed));
    EXPECT_EQ(parsed, PictureSize::kFull);
    EXPECT_FALSE(ParsePictureSize("Half", parsed));
    EXPECT_EQ(parsed, PictureSize::kFull);
}

// A fitted plan on either side of the crossover: the plan's lines say half width below it.
TEST(DiscFit, TheFittedPlanSaysAHalfWidthSize)
{
    const DiscRoom dvd = DiscRoomOf({DiscSize::Kind::kDvd5, 0}, kOutputDvd);
    const RatePlan below = FitRates(kOutputDvd, {9 * 3600}, 1, dvd);
    ASSERT_LT(below.videoKbps, kDvdHalfWidthBelowKbps);
    const std::vector<std::string> lines = RatePlanLines(kOutputDvd, below, dvd, PictureSize::kAuto, true);
    EXPECT_EQ(lines.back(), PictureSizeLine(PictureSize::kAuto, true, true, below.videoKbps));
    const RatePlan above = FitRates(kOutputDvd, {7 * 3600}, 1, dvd);
    ASSERT_GE(above.videoKbps, kDvdHalfWidthBelowKbps);
    EXPECT_FALSE(above.halfWidth);
    for (const std::string& line : RatePlanLines(kOutputDvd, above, dvd))
        EXPECT_EQ(line.find("Pictures"), std::string::npos) << line;
}

} // namespace

namespace {

// A DVD's subpicture units lie in packs of their own: a unit's bytes are rounded up to whole
// packs of kSubpicturePackPayload, and the image grows by exactly those packs.
TEST(DiscFit, SubpictureUnitsAreCountedInWholePacks)
{
    const struct {
        uint64_t unit;
        uint64_t packs;
    } cases[] = {
        {0, 0}, {1, 2048}, {kSubpicturePackPayload, 2048}, {kSubpicturePackPayload + 1, 4096}, {4284, 3 * 2048},
        {53220, 27 * 2048},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubpicturePackBytes(c.unit), c.packs) << c.unit;
    const std::vector<double> titles = {600.0, 300.0};
    const uint64_t without = EstimatedImageBytes(kOutputDvd, titles, 5000, 448, 1, {2, 1});
    // The first title's subpictures add their packs; a title the list does not reach has none.
    const uint64_t with = EstimatedImageBytes(kOutputDvd, titles, 5000, 448, 1, {2, 1}, {100 * 2048});
    EXPECT_EQ(with - without, 100u * 2048);
    // A CD's multiplex carries no subpictures.
    EXPECT_EQ(EstimatedImageBytes(kOutputSvcd, titles, 2000, 224, 1, {}, {100 * 2048}),
              EstimatedImageBytes(kOutputSvcd, titles, 2000, 224));
}

// Subpictures take their room from the video: the rates chosen with them still land the
// estimate within the share of the disc, and the video gets less the more they take.
TEST(DiscFit, SubpicturesTakeTheirRoomFromTheVideo)
{
    const DiscRoom room = DiscRoomOf({DiscSize::Kind::kMegabytes, 700}, kOutputDvd);
    const std::vector<double> film = {1200.0};
    int last = 0;
    for (const uint64_t subpictures : {0ULL, 20ULL << 20, 80ULL << 20}) {
        const RatePlan plan = FitRates(kOutputDvd, film, 1, room, {3}, PictureSize::kAuto, {subpictures});
        const double share = static_cast<double>(plan.imageBytes) / static_cast<double>(room.bytes);
        EXPECT_LE(share, kFitMostShare) << subpictures;
        EXPECT_GE(share, kFitLeastShare) << subpictures;
        if (last != 0) {
            EXPECT_LT(plan.videoKbps, last) << subpictures;
        }
        last = plan.videoKbps;
    }
}

// The titles of a titleset share one display aspect and one list of audio languages: each
// change of either starts the next.
TEST(DiscFit, TitlesetsStartWhereTheAspectOrTheLanguagesChange)
{
    using Keys = std::vector<TitlesetKey>;
    const struct {
        const char* name;
        Keys keys;
        std::vector<std::size_t> starts;
    } cases[] = {
        {"none", {}, {}},
        {"one", {{"4:3", {"de"}}}, {0}},
        {"alike", {{"4:3", {"de", "en"}}, {"4:3", {"de", "en"}}}, {0}},
        {"aspect", {{"4:3", {}}, {"16:9", {}}, {"16:9", {}}}, {0, 1}},
        {"languages", {{"4:3", {"de", "en"}}, {"4:3", {"de"}}, {"4:3", {"de", "en"}}}, {0, 1, 2}},
        {"order", {{"4:3", {"de", "en"}}, {"4:3", {"en", "de"}}}, {0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitlesetStarts(c.keys), c.starts) << c.name;
}

// A title too short to fill the disc is coded at the format's most, and the line says so
// rather than seem to fill the disc; a fitted rate is told as before.
TEST(DiscFit, TheRateLineSaysWhenTheTitlesAreTooShortToFillTheDisc)
{
    const DiscRoom dvd = DiscRoomOf({DiscSize::Kind::kDvd5, 0}, kOutputDvd);
    const RatePlan shortPlan = FitRates(kOutputDvd, {60.0}, 1, dvd);
    EXPECT_TRUE(shortPlan.atMost);
    EXPECT_EQ(RatePlanLines(kOutputDvd, shortPlan, dvd),
              std::vector<std::string>{"Rates for a DVD: video 8000 kbit/s (the most the format allows; the titles "
                                       "fill 1.4 % of the disc), audio 448 kbit/s."});
    const RatePlan longPlan = FitRates(kOutputDvd, {7200.0}, 1, dvd);
    EXPECT_FALSE(longPlan.atMost);
    EXPECT_EQ(RatePlanLines(kOutputDvd, longPlan, dvd).front().find("the most"), std::string::npos);
}

} // namespace
