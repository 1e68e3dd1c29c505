#include "convert/SubpictureEstimate.h"

#include "convert/DiscFit.h"
#include "media/MediaFileTable.h"
#include "media/SubtitleSources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

namespace {

// A text event's unit as the module codes it, measured with ffprobe on the subpicture packets
// of DVD outputs (SubRip at 720 x 576): 268 bytes for 3 characters, 803 for 11, 1,798 for 26,
// 3,057 for 44, 5,812 for two lines of 85, 7,045 for 103 wrapped onto three; so about 68 bytes
// a character beside 60 of control and rows that show nothing.
constexpr uint64_t kTextUnitBaseBytes = 60;
constexpr uint64_t kTextUnitCharacterBytes = 68;

/// A DVD frame's pixels, against which a picture source's canvas is scaled.
constexpr double kDvdFramePixels = 720.0 * 576.0;

/// What is known of one source, read once per file state: a film's own text stream is read
/// whole, which the window must not do after every change.
struct SourceFacts {
    bool read = false;
    /// Each event's (or packet's) unit: when it is shown, in ms of the source, and its bytes.
    struct Unit {
        int64_t startMs = 0;
        int64_t endMs = 0;
        uint64_t bytes = 0;
    };
    std::vector<Unit> units;
};

using SourceKey = std::tuple<std::string, int, std::string, int64_t, uintmax_t>;

SourceFacts FactsOf(const SubtitleSource& source, const std::string& charset)
{
    SourceFacts facts;
    if (source.text) {
        TextSubtitles text;
        if (!ReadTextSourceQuietly(source, charset, text))
            return facts;
        for (const TextSubtitleEvent& event : text.events)
            facts.units.push_back({event.startMs, event.startMs + event.durationMs, TextUnitBytes(TextEventCharacters(event.line))});
    } else {
        std::vector<SubtitlePacketSize> packets;
        int width = 0;
        int height = 0;
        std::string error;
        if (!ReadStreamPacketSizes(source.path, source.stream, packets, width, height, error))
            return facts;
        // The pictures are scaled to the frame: their coded rows with them.
        const double scale = width > 0 && height > 0 ? std::min(1.0, kDvdFramePixels / (double(width) * height)) : 1.0;
        for (const SubtitlePacketSize& packet : packets)
            facts.units.push_back(
                {packet.startMs, packet.startMs, static_cast<uint64_t>(std::ceil(double(packet.bytes) * scale))});
    }
    facts.read = true;
    return facts;
}

const SourceFacts& CachedFacts(const SubtitleSource& source, const std::string& charset)
{
    static std::map<SourceKey, SourceFacts> cache;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(source.path, error);
    const int64_t time = error ? 0 : static_cast<int64_t>(written.time_since_epoch().count());
    const uintmax_t size = std::filesystem::file_size(source.path, error);
    const SourceKey key{source.path, source.stream, source.text ? charset : std::string(), time, error ? 0 : size};
    const auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    return cache.emplace(key, FactsOf(source, charset)).first->second;
}

} // namespace

uint64_t TextUnitBytes(int characters)
{
    return kTextUnitBaseBytes + kTextUnitCharacterBytes * static_cast<uint64_t>(std::max(characters, 0));
}

int TextEventCharacters(const std::string& line)
{
    // The text is the ninth field: everything after the eighth comma.
    std::size_t at = 0;
    for (int comma = 0; comma < 8 && at != std::string::npos; ++comma) {
        at = line.find(',', at);
        if (at != std::string::npos)
            ++at;
    }
    if (at == std::string::npos)
        return 0;
    int characters = 0;
    for (std::size_t i = at; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '{') {
            // An override block draws nothing.
            const std::size_t close = line.find('}', i);
            if (close == std::string::npos)
                break;
            i = close;
        } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == 'N' || line[i + 1] == 'n' || line[i + 1] == 'h')) {
            ++i;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++characters;
        }
    }
    return characters;
}

uint64_t EstimatedSubpictureBytes(const JobPlan& plan, const SubtitleOptions& options)
{
    uint64_t bytes = 0;
    for (const JobSegment& segment : plan.segments) {
        const MediaFileRecord& record = MediaFileTable[segment.input];
        if (!record.isMediaFile || segment.jobFrames <= 0)
            continue;
        std::vector<SubtitleSource> sources = FindSubtitleSources(record.inputPath, GivenFilesOf(options, segment.input));
        if (sources.size() > static_cast<std::size_t>(kMaxSubpictureStreams))
            sources.resize(kMaxSubpictureStreams);
        // The source times the segment shows, as the streams are timed.
        const int64_t from = SourceMillisecondsOf(segment, segment.firstJobFrame, plan.outputFrameRate);
        const int64_t to =
            SourceMillisecondsOf(segment, segment.firstJobFrame + segment.jobFrames - 1, plan.outputFrameRate);
        for (const SubtitleSource& source : sources) {
            const SourceFacts& facts = CachedFacts(source, options.charset);
            for (const SourceFacts::Unit& unit : facts.units)
                if (unit.startMs <= to && unit.endMs >= from)
                    bytes += SubpicturePackBytes(unit.bytes);
        }
    }
    return bytes;
}
