#include "convert/DiscFit.h"

#include "convert/EncodeJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;
/// The largest disc --fit takes in megabytes: a terabyte.
constexpr long kMostDiscMegabytes = 1024 * 1024;

// What the formats allow a fitted disc, kbit/s: a DVD's video averages at most 8 Mbit/s
// (its peak stays 9 Mbit/s), an SVCD's video and audio together at most 2.6 Mbit/s.
constexpr int kDvdMostVideoKbps = 8000;
constexpr int kSvcdMostStreamsKbps = 2600;
// Below this DVD video rate the 448 kbit/s of AC-3 are better spent on the pictures.
constexpr int kDvdFullAudioLeastVideoKbps = 3500;
constexpr int kDvdReducedAudioKbps = 192;
// Below these video rates a full-size picture of ordinary film starts to break into blocks
// (measured on noisy 720 x 576 and 480 x 576 clips: the PSNR falls fastest under them).
constexpr int kDvdPoorVideoKbps = 2000;
constexpr int kSvcdPoorVideoKbps = 1100;
// The lowest rates a fitted disc is coded at: a disc that needs less is refused.
constexpr int kDvdLeastVideoKbps = 1000;
// A half-width picture has half the pixels: the same bits per pixel as the full-width floor.
constexpr int kDvdHalfLeastVideoKbps = 500;
constexpr int kDvdHalfPoorVideoKbps = 1000;
constexpr int kSvcdLeastVideoKbps = 500;

// What the multiplexer adds to the streams' bits, as measured on the module's output: the
// pack and packet headers (a factor over the rates), and a DVD's two navigation packs a
// second.
constexpr double kDvdPackFactor = 1.0119;
constexpr double kDvdNavigationBytesPerSecond = 2 * 2048;
constexpr double kSvcdPackFactor = 1.0224;
constexpr double kVcdSectorsPerSecond = 75;

// What the authoring adds beside the titles, as dvdauthor and genisoimage, and vcdimager,
// write it: the file systems and the disc's own IFO and BUP; each titleset's IFO and BUP;
// the navigation tables' entries, two a second. A CD image has its file system, the
// first track's lead and each track's pregap.
constexpr double kDvdImageFixedBytes = 942'080;
constexpr double kDvdImageTitlesetBytes = 24'576;
constexpr double kDvdImageUnitBytes = 16;
constexpr double kCdImageFixedSectors = 450;
constexpr double kCdImageTrackSectors = 150;

/// Room of the disc in the unit its image is counted in, as bytes.
double RoomBytes(int outputType, const DiscRoom& room)
{
    return outputType == kOutputDvd ? static_cast<double>(room.bytes)
                                    : static_cast<double>(room.sectors * kCdRawSectorBytes);
}

/// Audio tracks of title i of a DVD: one unless audioTracks says more.
int TracksOf(const std::vector<int>& audioTracks, std::size_t i)
{
    return i < audioTracks.size() ? std::max(audioTracks[i], 1) : 1;
}

int MostVideoKbps(int outputType, int audioKbps, const std::vector<int>& audioTracks)
{
    if (outputType != kOutputDvd)
        return kSvcdMostStreamsKbps - audioKbps;
    // A DVD's multiplex carries the video and every audio track together.
    int most = kDvdMostVideoKbps;
    for (std::size_t i = 0; i < audioTracks.size(); ++i)
        most = std::min(most, kDvdMostStreamsKbps - audioKbps * TracksOf(audioTracks, i));
    return most;
}

/// The highest whole video rate, at most most, whose image takes at most aim bytes; below
/// 1 when even the audio leaves no room.
int VideoKbpsFor(int outputType, const std::vector<double>& seconds, int audioKbps, std::size_t titlesets,
                 double aim, int most, const std::vector<int>& audioTracks, const std::vector<uint64_t>& subpictures,
                 uint64_t menuBytes)
{
    const auto image = [&](int videoKbps) {
        return EstimatedImageBytes(outputType, seconds, videoKbps, audioKbps, titlesets, audioTracks, subpictures,
                                   menuBytes);
    };
    // The image grows with the rate step by step; the estimate is linear, so one division
    // comes within a kbit/s, and the steps below settle the rounding.
    const uint64_t base = image(0);
    const uint64_t at1000 = image(1000);
    if (at1000 <= base)
        return most;
    int rate = static_cast<int>(std::floor((aim - static_cast<double>(base)) * 1000.0 / static_cast<double>(at1000 - base)));
    rate = std::min(rate, most);
    while (rate < most && static_cast<double>(image(rate + 1)) <= aim)
        ++rate;
    while (rate > 0 && static_cast<double>(image(rate)) > aim)
        --rate;
    return rate;
}

} // namespace

std::string GroupedNumber(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

bool ParseDiscSize(const std::string& text, DiscSize& size)
{
    static const std::pair<const char*, DiscSize::Kind> kNames[] = {
        {"dvd5", DiscSize::Kind::kDvd5}, {"dvd9", DiscSize::Kind::kDvd9}, {"cd74", DiscSize::Kind::kCd74},
        {"cd80", DiscSize::Kind::kCd80}, {"none", DiscSize::Kind::kNone},
    };
    for (const auto& [name, kind] : kNames)
        if (text == name) {
            size = {kind, 0};
            return true;
        }
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long megabytes = std::strtol(text.c_str(), nullptr, 10);
    if (megabytes < 1 || megabytes > kMostDiscMegabytes)
        return false;
    size = {DiscSize::Kind::kMegabytes, static_cast<int>(megabytes)};
    return true;
}

DiscRoom DiscRoomOf(const DiscSize& size, int outputType)
{
    const bool dvd = outputType == kOutputDvd;
    switch (size.kind) {
    case DiscSize::Kind::kDvd9: return {kDvd9CapacityBytes, kDvd9CapacityBytes / kCdRawSectorBytes, "a DVD-9"};
    case DiscSize::Kind::kDvd5: return {kDvdCapacityBytes, kDvdCapacityBytes / kCdRawSectorBytes, "a DVD"};
    case DiscSize::Kind::kCd74:
        return {kCd74CapacitySectors * kCdRawSectorBytes, kCd74CapacitySectors, "a 74-minute CD"};
    case DiscSize::Kind::kCd80:
        return {kCdCapacitySectors * kCdRawSectorBytes, kCdCapacitySectors, "an 80-minute CD"};
    case DiscSize::Kind::kMegabytes: {
        const uint64_t bytes = static_cast<uint64_t>(size.megabytes) * kMegabyte;
        return {bytes, bytes / kCdRawSectorBytes, "a disc of " + std::to_string(size.megabytes) + " MB"};
    }
    case DiscSize::Kind::kUsual:
    case DiscSize::Kind::kNone: break;
    }
    return dvd ? DiscRoom{kDvdCapacityBytes, kDvdCapacityBytes / kCdRawSectorBytes, "a DVD"}
               : DiscRoom{kCdCapacitySectors * kCdRawSectorBytes, kCdCapacitySectors, "an 80-minute CD"};
}

bool RatesAreFitted(const DiscSize& size, int outputType, bool discImage)
{
    if (outputType != kOutputDvd && outputType != kOutputSvcd)
        return false;
    if (size.kind == DiscSize::Kind::kNone)
        return false;
    return size.kind != DiscSize::Kind::kUsual || discImage;
}

int DefaultVideoKbps(int outputType)
{
    switch (outputType) {
    case kOutputVcd: return 1150;
    case kOutputSvcd: return 2040;
    case kOutputDvd: return 6000;
    default: return 0;
    }
}

int DefaultAudioKbps(int outputType)
{
    return outputType == kOutputDvd ? 448 : 224;
}

uint64_t EstimatedImageBytes(int outputType, const std::vector<double>& seconds, int videoKbps, int audioKbps,
                             std::size_t titlesets, const std::vector<int>& audioTracks,
                             const std::vector<uint64_t>& subpictureBytes, uint64_t menuBytes)
{
    const double streamBytesPerSecond = (videoKbps + audioKbps) * 1000.0 / 8.0;
    if (outputType == kOutputDvd) {
        double bytes = kDvdImageFixedBytes + static_cast<double>(titlesets) * kDvdImageTitlesetBytes
            + static_cast<double>(menuBytes);
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const double length = seconds[i];
            const double titleBytesPerSecond = (videoKbps + audioKbps * TracksOf(audioTracks, i)) * 1000.0 / 8.0;
            // Sectors of whole packs, each title its own VOB.
            double vob = length * (titleBytesPerSecond * kDvdPackFactor + kDvdNavigationBytesPerSecond);
            // The subpicture units come in packs of their own, counted whole.
            if (i < subpictureBytes.size())
                vob += static_cast<double>(subpictureBytes[i]);
            bytes += std::ceil(vob / 2048.0) * 2048.0 + (2 * length + 2) * kDvdImageUnitBytes;
        }
        return static_cast<uint64_t>(std::ceil(bytes / 2048.0)) * 2048;
    }
    double sectors = kCdImageFixedSectors;
    for (double length : seconds) {
        // A Video CD's multiplex fills 75 sectors a second whatever it carries.
        const double track = outputType == kOutputVcd
            ? std::ceil(length * kVcdSectorsPerSecond)
            : std::ceil(length * streamBytesPerSecond * kSvcdPackFactor / kCdSectorPayload);
        sectors += std::max(track, static_cast<double>(kCdMinTrackSectors)) + kCdImageTrackSectors;
    }
    return static_cast<uint64_t>(sectors) * kCdRawSectorBytes;
}

bool ParsePictureSize(const std::string& text, PictureSize& size)
{
    static const std::pair<const char*, PictureSize> kNames[] = {
        {"full", PictureSize::kFull}, {"half", PictureSize::kHalf}, {"auto", PictureSize::kAuto}};
    for (const auto& [name, value] : kNames)
        if (text == name) {
            size = value;
            return true;
        }
    return false;
}

bool HalfWidthPictures(int outputType, PictureSize size, int videoKbps)
{
    if (outputType != kOutputDvd || size == PictureSize::kFull)
        return false;
    return size == PictureSize::kHalf || (videoKbps > 0 && videoKbps < kDvdHalfWidthBelowKbps);
}

std::string PictureSizeLine(PictureSize size, bool halfWidth, bool pal, int videoKbps)
{
    const std::string height = pal ? "576" : "480";
    if (!halfWidth)
        return "Pictures: 720 x " + height + ".";
    const std::string why = size == PictureSize::kHalf
        ? std::string("as asked")
        : "as the video has less than " + std::to_string(kDvdHalfWidthBelowKbps) + " kbit/s ("
            + std::to_string(videoKbps) + ")";
    return "Pictures: " + std::to_string(kDvdHalfWidth) + " x " + height + ", half width, " + why + ".";
}

RatePlan FitRates(int outputType, const std::vector<double>& seconds, std::size_t titlesets, const DiscRoom& room,
                  const std::vector<int>& audioTracks, PictureSize size, const std::vector<uint64_t>& subpictureBytes,
                  uint64_t menuBytes)
{
    RatePlan plan;
    const double aim = RoomBytes(outputType, room) * kFitAimShare;
    plan.audioKbps = DefaultAudioKbps(outputType);
    int most = MostVideoKbps(outputType, plan.audioKbps, audioTracks);
    plan.videoKbps =
        VideoKbpsFor(outputType, seconds, plan.audioKbps, titlesets, aim, most, audioTracks, subpictureBytes, menuBytes);
    if (outputType == kOutputDvd && plan.videoKbps < kDvdFullAudioLeastVideoKbps) {
        plan.audioKbps = kDvdReducedAudioKbps;
        most = MostVideoKbps(outputType, plan.audioKbps, audioTracks);
        plan.videoKbps =
            VideoKbpsFor(outputType, seconds, plan.audioKbps, titlesets, aim, most, audioTracks, subpictureBytes, menuBytes);
    }
    plan.atMost = plan.videoKbps >= most;
    // Below the crossover the picture is coded at half width, which may go lower.
    plan.halfWidth = HalfWidthPictures(outputType, size, std::max(plan.videoKbps, 1));
    const int least = outputType != kOutputDvd ? kSvcdLeastVideoKbps
        : plan.halfWidth                       ? kDvdHalfLeastVideoKbps
                                               : kDvdLeastVideoKbps;
    plan.tooLong = plan.videoKbps < least;
    if (plan.tooLong)
        plan.videoKbps = least;
    const int poor = outputType != kOutputDvd ? kSvcdPoorVideoKbps
        : plan.halfWidth                      ? kDvdHalfPoorVideoKbps
                                              : kDvdPoorVideoKbps;
    plan.poor = plan.videoKbps < poor;
    plan.imageBytes = EstimatedImageBytes(outputType, seconds, plan.videoKbps, plan.audioKbps, titlesets, audioTracks,
                                          subpictureBytes, menuBytes);
    return plan;
}

uint64_t SubpicturePackBytes(uint64_t unitBytes)
{
    return (unitBytes + kSubpicturePackPayload - 1) / kSubpicturePackPayload * 2048;
}

std::vector<std::size_t> TitlesetStarts(const std::vector<TitlesetKey>& keys)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || keys[i].aspect != keys[i - 1].aspect || keys[i].audioLanguages != keys[i - 1].audioLanguages)
            starts.push_back(i);
    return starts;
}

std::vector<std::string> RatePlanLines(int outputType, const RatePlan& plan, const DiscRoom& room, PictureSize size,
                                       bool pal)
{
    const bool dvd = outputType == kOutputDvd;
    // Titles too short to fill the disc are coded at the most the format allows, which the
    // line says, with how little of the disc they fill, rather than seem chosen to fill it.
    std::string video = std::to_string(plan.videoKbps) + " kbit/s";
    const uint64_t roomBytes = dvd ? room.bytes : room.sectors * kCdRawSectorBytes;
    if (plan.atMost && roomBytes > 0) {
        char share[96];
        std::snprintf(share, sizeof share, " (the most the format allows; the titles fill %.1f %% of the disc)",
                      100.0 * static_cast<double>(plan.imageBytes) / static_cast<double>(roomBytes));
        video += share;
    }
    std::string rates = "Rates for " + room.name + ": video " + video + ", audio " + std::to_string(plan.audioKbps)
        + " kbit/s";
    if (dvd && plan.audioKbps != DefaultAudioKbps(outputType))
        rates += " (AC-3 at " + std::to_string(plan.audioKbps) + " rather than "
            + std::to_string(DefaultAudioKbps(outputType)) + ", as the video has less than "
            + std::to_string(kDvdFullAudioLeastVideoKbps) + " kbit/s)";
    std::vector<std::string> lines = {rates + "."};
    if (plan.poor)
        lines.push_back("At " + std::to_string(plan.videoKbps) + " kbit/s the pictures will look poor; "
                        + (dvd && room.bytes < kDvd9CapacityBytes ? std::string("a DVD-9 (--fit dvd9) or ") : std::string())
                        + "the split option, one disc per piece, would fit them better.");
    if (plan.halfWidth)
        lines.push_back(PictureSizeLine(size, true, pal, plan.videoKbps));
    return lines;
}

std::string RatePlanTooLongMessage(int outputType, const RatePlan& plan, const DiscRoom& room,
                                   const std::string& subject)
{
    const bool dvd = outputType == kOutputDvd;
    return subject + " would take about " + GroupedNumber(plan.imageBytes) + " bytes even at "
        + std::to_string(plan.videoKbps) + " kbit/s of video, more than the "
        + GroupedNumber(dvd ? room.bytes : room.sectors * kCdRawSectorBytes) + " bytes of " + room.name
        + "; nothing is converted, and the split option makes one disc per piece.";
}
