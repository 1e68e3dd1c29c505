// The disc a conversion fills, and the rates that fill it: from the titles' lengths
// the one average video rate (and the audio rate) for which the image takes between
// kFitLeastShare and kFitMostShare of the disc, within what the formats allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The disc a conversion is made for, as the user names it.
struct DiscSize {
    enum class Kind {
        /// With a disc image, the type's usual disc (DVD-5 for DVD, CD-80 for VCD and SVCD)
        /// filled; without one, the type's own rates.
        kUsual,
        /// The type's own rates, whatever the disc.
        kNone,
        kDvd5,
        kDvd9,
        kCd74,
        kCd80,
        /// megabytes of 1048576 bytes: of the ISO for DVD, of the .bin for VCD and SVCD.
        kMegabytes,
    };
    Kind kind = Kind::kUsual;
    int megabytes = 0;
};

/// Bytes of a single-layer DVD.
inline constexpr uint64_t kDvdCapacityBytes = 4'700'372'992ULL;
/// Sectors of an 80-minute CD.
inline constexpr uint64_t kCdCapacitySectors = 360'000ULL;
/// Bytes of MPEG a Video CD sector carries (Mode 2 Form 2).
inline constexpr uint64_t kCdSectorPayload = 2324;
/// Sectors a Video CD track needs at least.
inline constexpr uint64_t kCdMinTrackSectors = 75;
/// Bytes of a dual-layer DVD.
inline constexpr uint64_t kDvd9CapacityBytes = 8'543'666'176ULL;
/// Sectors of a 74-minute CD.
inline constexpr uint64_t kCd74CapacitySectors = 333'000ULL;
/// Bytes a raw CD image (.bin) holds of each sector.
inline constexpr uint64_t kCdRawSectorBytes = 2352;
/// Share of the disc a fitted image takes at most, and at least when its content needs the bits.
inline constexpr double kFitMostShare = 0.99;
inline constexpr double kFitLeastShare = 0.95;
/// The share the rates aim at: midway, so that the coder's own drift stays within both.
inline constexpr double kFitAimShare = 0.97;

/// The room of a disc: bytes of a DVD image, sectors of a CD image.
struct DiscRoom {
    uint64_t bytes = 0;
    uint64_t sectors = 0;
    /// How messages name the disc: "a DVD", "an 80-minute CD", "a DVD-9", "a disc of 3 MB".
    std::string name;
};

/// value with its thousands grouped: 4700372992 as "4,700,372,992".
std::string GroupedNumber(uint64_t value);

/// Parses "dvd5", "dvd9", "cd74", "cd80", "none" or a whole number of megabytes from 1 to
/// 1048576; false for anything else.
bool ParseDiscSize(const std::string& text, DiscSize& size);

/// The room of size for outputType (kUsual gives the type's usual disc).
DiscRoom DiscRoomOf(const DiscSize& size, int outputType);

/// True when a conversion of outputType with or without a disc image has its rates chosen
/// for size: a DVD or SVCD, with a disc image unless a disc is named.
bool RatesAreFitted(const DiscSize& size, int outputType, bool discImage);

/// The width a DVD's pictures are coded at: kFull, the standard 720; kHalf, 352 (which DVD
/// allows, shown stretched to the full width); kAuto, half when the rates are fitted below
/// kDvdHalfWidthBelowKbps, else full.
enum class PictureSize { kAuto, kFull, kHalf };

/// Parses "full", "half" or "auto"; false for anything else.
bool ParsePictureSize(const std::string& text, PictureSize& size);

/// Width of a half-width DVD picture.
inline constexpr int kDvdHalfWidth = 352;
/// Below this average video rate a fitted DVD is coded at half width. A 352-wide picture, scaled
/// back to 720 as a player shows it, comes closer to the source than a 720-wide one at the same
/// rate (PSNR of Y) below about 720 kbit/s on bench_convert's PAL film, below 700 on its NTSC
/// one, and below 1100 on a grainy 720 x 576 film; under 1000 a full-width picture is not coded
/// at all, so the half width takes over there.
inline constexpr int kDvdHalfWidthBelowKbps = 1000;

/// The rates a disc is coded at and what they are expected to give.
struct RatePlan {
    /// Average video rate and audio rate, kbit/s.
    int videoKbps = 0;
    int audioKbps = 0;
    /// Bytes the image is expected to take (the ISO, or the .bin).
    uint64_t imageBytes = 0;
    /// The titles do not fit the disc even at the lowest rate the format is coded at.
    bool tooLong = false;
    /// The rate is below the one where pictures start to look poor.
    bool poor = false;
    /// A DVD's pictures are coded kDvdHalfWidth wide.
    bool halfWidth = false;
    /// The video rate is the most the format allows: the titles are too short to fill the disc.
    bool atMost = false;
};

/// The default rates of outputType, kbit/s: the video's average and the audio's.
int DefaultVideoKbps(int outputType);
int DefaultAudioKbps(int outputType);

/// Bytes the image of titles of these lengths (seconds) coded at videoKbps and audioKbps
/// is expected to take: the ISO of a DVD of titlesets titlesets, or the .bin of a CD.
/// audioTracks holds each DVD title's audio tracks, each at audioKbps; a title it does not
/// reach has one. subpictureBytes holds the bytes of each DVD title's subpicture units (see
/// SubpicturePackBytes); a title it does not reach has none.
/// menuBytes are a DVD's menu's (see kDvdMenuPageBytes).
uint64_t EstimatedImageBytes(int outputType, const std::vector<double>& seconds, int videoKbps, int audioKbps,
                             std::size_t titlesets = 1, const std::vector<int>& audioTracks = {},
                             const std::vector<uint64_t>& subpictureBytes = {}, uint64_t menuBytes = 0);

/// The rates that fill room with titles of these lengths (a DVD or SVCD), each DVD title
/// with as many audio tracks as audioTracks says (one where it says nothing) and the
/// subpicture bytes subpictureBytes says, and a DVD's picture width as size asks (a
/// half-width DVD may be coded at lower rates than a full one).
RatePlan FitRates(int outputType, const std::vector<double>& seconds, std::size_t titlesets, const DiscRoom& room,
                  const std::vector<int>& audioTracks = {}, PictureSize size = PictureSize::kAuto,
                  const std::vector<uint64_t>& subpictureBytes = {}, uint64_t menuBytes = 0);

/// Bytes a DVD's menu takes on the disc (its VOB of stills, highlights and sound), as measured
/// on a title menu of one page at 720 x 576: the image counts one page whatever the menu has.
inline constexpr uint64_t kDvdMenuPageBytes = 299'008;

/// Bytes of a DVD subpicture stream's packs that carry one unit of unitBytes: the multiplexer
/// gives every unit packs of its own, a pack's headers leaving kSubpicturePackPayload of its
/// 2048 bytes to the unit.
uint64_t SubpicturePackBytes(uint64_t unitBytes);
/// Bytes of a subpicture unit a 2048-byte pack carries beside its pack, packet and substream headers.
inline constexpr uint64_t kSubpicturePackPayload = 2048 - 14 - 9 - 1;

/// What starts a DVD titleset: a title whose display aspect ("4:3", "16:9") or list of audio
/// languages differs from the title's before it, as a titleset's titles share one of each.
struct TitlesetKey {
    std::string aspect;
    std::vector<std::string> audioLanguages;
};
/// The index of each title of keys that starts a titleset (the first title always does).
std::vector<std::size_t> TitlesetStarts(const std::vector<TitlesetKey>& keys);

/// True when outputType's pictures are coded kDvdHalfWidth wide: a DVD whose size is kHalf, or
/// kAuto with rates fitted below kDvdHalfWidthBelowKbps (videoKbps 0: not fitted).
bool HalfWidthPictures(int outputType, PictureSize size, int videoKbps);

/// The line that tells a DVD's picture size: "Pictures: 720 x 576." or, at half width, why.
std::string PictureSizeLine(PictureSize size, bool halfWidth, bool pal, int videoKbps);

/// The lines that tell a fitted plan before anything is coded: the rates, the advice when
/// they are poor, and a half-width picture's size (see PictureSizeLine).
std::vector<std::string> RatePlanLines(int outputType, const RatePlan& plan, const DiscRoom& room,
                                       PictureSize size = PictureSize::kAuto, bool pal = true);

/// The line that refuses a plan whose titles do not fit even at the lowest rate. subject
/// names what would not fit: "The disc image NAME.iso", "The output NAME.mpg".
std::string RatePlanTooLongMessage(int outputType, const RatePlan& plan, const DiscRoom& room,
                                   const std::string& subject);
