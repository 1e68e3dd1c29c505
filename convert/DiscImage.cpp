#include "convert/DiscImage.h"

#include "convert/EncodeJob.h"
#include "platform/FileNameParts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// Every tool the images need and the Debian package that brings it.
struct ToolPackage {
    const char* tool;
    const char* package;
};
constexpr ToolPackage kToolPackages[] = {
    {"dvdauthor", "dvdauthor"},
    {"spumux", "dvdauthor"},
    {"genisoimage", "genisoimage"},
    {"vcdimager", "vcdimager"},
    {"vcdxbuild", "vcdimager"},
};

const char* PackageOf(const std::string& tool)
{
    for (const ToolPackage& entry : kToolPackages)
        if (tool == entry.tool)
            return entry.package;
    return tool.c_str();
}

std::string XmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

/// frame's start as seconds with three decimals, rounded down so the tool's search for the
/// picture at that time never passes it.
std::string SecondsText(int64_t frame, double frameRate)
{
    const double seconds = static_cast<double>(frame) / frameRate;
    const int64_t millis = static_cast<int64_t>(std::floor(seconds * 1000.0 + 1e-6));
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return text;
}

/// Bytes of a file; 0 when it cannot be read.
uint64_t FileBytes(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

/// Bytes of the image's name that a work folder's name carries: with the rest of that name
/// (".", ".authoring-", a process id, "-" and six random characters) it stays within the 255
/// bytes a file name may have.
constexpr std::size_t kWorkNameBytes = 200;

/// name cut to at most bytes, never inside a UTF-8 character.
std::string CutName(const std::string& name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

/// The folder an image is made in, and the start of its work folders' names.
struct WorkFolderNames {
    std::string folder;
    std::string prefix;
};

WorkFolderNames WorkFolderNamesOf(const std::string& imageBase)
{
    const fs::path base(imageBase);
    return {base.parent_path().empty() ? std::string(".") : base.parent_path().string(),
            "." + CutName(base.filename().string(), kWorkNameBytes) + ".authoring-"};
}

/// True when process pid is gone (a process of another user still counts as there).
bool ProcessGone(long pid)
{
    return pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

std::string NewWorkFolderPath(const std::string& imageBase)
{
    const WorkFolderNames names = WorkFolderNamesOf(imageBase);
    std::string pattern = names.folder + "/" + names.prefix + std::to_string(getpid()) + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

/// The hidden folder the authoring writes into, beside the image, named after the image and
/// this process; removed with everything in it when the scope ends.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& imageBase) : path_(NewWorkFolderPath(imageBase)) {}
    ~WorkFolder()
    {
        if (!path_.empty()) {
            std::error_code error;
            fs::remove_all(path_, error);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// The name the tools know title index (from 0) by, inside the work folder.
std::string TitleLinkName(std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "title%02zu.mpg", index + 1);
    return name;
}

} // namespace

std::string TitlePaletteName(std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "title%02zu.rgb", index + 1);
    return name;
}

std::string SubpicturePaletteText(const std::vector<uint32_t>& palette)
{
    std::string text;
    for (std::size_t i = 0; i < 16; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%06x\n", static_cast<unsigned>(i < palette.size() ? palette[i] & 0xFFFFFF : 0));
        text += line;
    }
    return text;
}

namespace {

/// The Video CD's selection list picture in the work folder.
constexpr const char* kVcdMenuPictureName = "menu.mpg";

/// Makes name in the work folder stand for file: a hard link, or a symbolic link where the
/// two lie on different file systems.
bool LinkTitle(const std::string& file, const std::string& name)
{
    if (link(file.c_str(), name.c_str()) == 0)
        return true;
    std::error_code error;
    const fs::path target = fs::absolute(file, error);
    return !error && symlink(target.c_str(), name.c_str()) == 0;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

/// One Video CD sector of MPEG: the pack size of VCD and SVCD program streams.
constexpr std::size_t kCdPackBytes = kCdSectorPayload;
constexpr uint8_t kPackStart[] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kProgramEnd[] = {0x00, 0x00, 0x01, 0xB9};
/// The clock pack headers carry: 27 MHz, as base (90 kHz) * 300 + extension.
constexpr int64_t kSystemClock = 27'000'000;

/// A pack header's clock and rate, read from the last pack of a track.
struct PackClock {
    bool mpeg2 = false;
    int64_t clock = 0;    ///< System clock reference, 27 MHz.
    uint32_t rate = 0;    ///< Multiplex rate, 50 bytes a second.
};

bool ReadPackClock(const uint8_t* pack, PackClock& out)
{
    if (std::memcmp(pack, kPackStart, 4) != 0)
        return false;
    const uint8_t* b = pack + 4;
    if ((b[0] >> 6) == 1) {
        const int64_t base = (int64_t{(b[0] >> 3) & 7} << 30) | (int64_t{b[0] & 3} << 28) | (int64_t{b[1]} << 20)
            | (int64_t{b[2] >> 3} << 15) | (int64_t{b[2] & 3} << 13) | (int64_t{b[3]} << 5) | (b[4] >> 3);
        const int64_t extension = ((b[4] & 3) << 7) | (b[5] >> 1);
        out = {true, base * 300 + extension, (uint32_t{b[6]} << 14) | (uint32_t{b[7]} << 6) | (b[8] >> 2)};
        return out.rate > 0;
    }
    if ((b[0] >> 4) == 2) {
        const int64_t base = (int64_t{(b[0] >> 1) & 7} << 30) | (int64_t{b[1]} << 22) | (int64_t{b[2] >> 1} << 15)
            | (int64_t{b[3]} << 7) | (b[4] >> 1);
        out = {false, base * 300, ((uint32_t{b[5]} & 0x7F) << 15) | (uint32_t{b[6]} << 7) | (b[7] >> 1)};
        return out.rate > 0;
    }
    return false;
}

/// One pack of padding at clock: a pack header as the track's own, then a padding packet
/// that fills the sector.
std::string PaddingPack(const PackClock& at)
{
    std::string pack(reinterpret_cast<const char*>(kPackStart), 4);
    const auto put = [&](int value) { pack += static_cast<char>(value & 0xFF); };
    if (at.mpeg2) {
        const int64_t base = at.clock / 300;
        const int64_t extension = at.clock % 300;
        put(0x44 | (((base >> 30) & 7) << 3) | ((base >> 28) & 3));
        put(static_cast<int>(base >> 20));
        put(static_cast<int>((((base >> 15) & 0x1F) << 3) | 4 | ((base >> 13) & 3)));
        put(static_cast<int>(base >> 5));
        put(static_cast<int>(((base & 0x1F) << 3) | 4 | ((extension >> 7) & 3)));
        put(static_cast<int>(((extension & 0x7F) << 1) | 1));
        put(static_cast<int>(at.rate >> 14));
        put(static_cast<int>(at.rate >> 6));
        put(static_cast<int>(((at.rate & 0x3F) << 2) | 3));
        put(0xF8);  // no stuffing bytes
    } else {
        const int64_t base = at.clock / 300;
        put(static_cast<int>(0x21 | (((base >> 30) & 7) << 1)));
        put(static_cast<int>(base >> 22));
        put(static_cast<int>((((base >> 15) & 0x7F) << 1) | 1));
        put(static_cast<int>(base >> 7));
        put(static_cast<int>(((base & 0x7F) << 1) | 1));
        put(static_cast<int>(0x80 | (at.rate >> 15)));
        put(static_cast<int>(at.rate >> 7));
        put(static_cast<int>(((at.rate & 0x7F) << 1) | 1));
    }
    const std::size_t length = kCdPackBytes - pack.size() - 6;
    pack += std::string("\x00\x00\x01\xBE", 4);
    put(static_cast<int>(length >> 8));
    put(static_cast<int>(length));
    pack.append(length, '\xFF');
    return pack;
}

/// A track shorter than the format's shortest written into: its packs, then padding packs
/// that continue its clock up to kCdMinTrackSectors. False when file is not a track of
/// whole packs.
bool WritePaddedTrack(const std::string& file, const std::string& into)
{
    std::ifstream in(file, std::ios::binary);
    std::string track((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        return false;
    // A program end code after the last pack goes: the padding continues the program.
    if (track.size() % kCdPackBytes == 4 && std::memcmp(track.data() + track.size() - 4, kProgramEnd, 4) == 0)
        track.resize(track.size() - 4);
    PackClock clock;
    if (track.empty() || track.size() % kCdPackBytes != 0
        || !ReadPackClock(reinterpret_cast<const uint8_t*>(track.data() + track.size() - kCdPackBytes), clock))
        return false;
    const int64_t step = static_cast<int64_t>(kCdPackBytes) * kSystemClock / (int64_t{clock.rate} * 50);
    for (std::size_t packs = track.size() / kCdPackBytes; packs < kCdMinTrackSectors; ++packs) {
        clock.clock += step;
        track += PaddingPack(clock);
    }
    return WriteText(into, track);
}

/// Ends the line that says a fitted image came out larger than its disc.
constexpr const char* kImageTooLargeAdvice = "; the MPEG output is kept, and the split option makes one disc per piece.";

/// True for a tool's warning that says nothing is wrong with an image our checks passed: the
/// 74-minute note (our capacity check allows an 80-minute CD).
bool HarmlessWarning(const std::string& line)
{
    return line.find("may not fit on 74min CDRs") != std::string::npos;
}

/// Runs one step of the authoring in the work folder; an empty string when it succeeded, else
/// the line to show.
std::string RunStep(const std::vector<std::string>& arguments, const std::string& folder, const std::string& image,
                    const std::string& step, const DiscProgressHandler& progress, const ToolCancelCheck& cancelled,
                    bool& wasCancelled, const ToolFiles& files = {})
{
    if (progress)
        progress(step, -1);
    auto onLine = [&](const std::string& line) {
        if (!progress)
            return;
        // genisoimage: " 45.12% done, estimate finish ..."; vcdimager: "#write[1200/4800]".
        if (line.find("% done") != std::string::npos) {
            progress(step, std::atoi(line.c_str()));
            return;
        }
        const std::size_t open = line.find("#write[");
        long done = 0;
        long total = 0;
        if (open != std::string::npos && std::sscanf(line.c_str() + open, "#write[%ld/%ld]", &done, &total) == 2
            && total > 0)
            progress(step, static_cast<int>(done * 100 / total));
    };
    ToolRun run = RunTool(arguments, onLine, cancelled, folder, files);
    if (!run.started)
        return "Cannot make the disc image " + image + ": " + arguments[0] + " was not found; install the Debian package \""
            + PackageOf(arguments[0]) + "\".";
    if (run.cancelled) {
        wasCancelled = true;
        return "The disc image " + image + " was not made: cancelled; the MPEG output is kept.";
    }
    std::erase_if(run.problemLines, HarmlessWarning);
    // vcdimager and dvdauthor end with 0 after many real problems: a warning fails the step too.
    if (run.exitCode != 0 || !run.problemLines.empty()) {
        const std::string& last = run.problemLines.empty() ? run.lastLine : run.problemLines.back();
        return "Cannot make the disc image " + image + ": " + arguments[0] + " failed: "
            + (last.empty() ? "exit status " + std::to_string(run.exitCode) : last);
    }
    return {};
}

/// The cue file vcdimager wrote, naming binName as its data file, every line ended CR LF.
bool RewriteCue(const std::string& cue, const std::string& binName, const std::string& into)
{
    std::ifstream in(cue);
    if (!in)
        return false;
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("FILE ", 0) == 0)
            line = "FILE \"" + binName + "\" BINARY";
        out << line << "\r\n";
    }
    return WriteText(into, out.str());
}

bool MoveInto(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

/// The index of each title that starts a titleset (see TitlesetStarts: the estimate before
/// the jobs gathers its titles by the same rule).
std::vector<std::size_t> TitlesetStarts(const DiscRequest& request)
{
    std::vector<TitlesetKey> keys;
    for (const DiscTitle& title : request.titles)
        keys.push_back({title.aspect.empty() ? request.aspect : title.aspect, title.audioLanguages});
    return ::TitlesetStarts(keys);
}

/// True when a cue sheet can name name: no control character and no double quote, which
/// would end the FILE line's name or the line itself.
bool CueCanName(const std::string& name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"')
            return false;
    return true;
}

} // namespace

std::string DiscVolumeName(const std::string& text)
{
    std::string name;
    for (char c : text) {
        if (name.size() == kMaxVolumeNameLength)
            break;
        // A character of several UTF-8 bytes becomes one _.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        if (c >= 'a' && c <= 'z')
            name += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
        else
            name += '_';
    }
    return name.find_first_not_of('_') == std::string::npos ? "QUENBAR" : name;
}

std::string DiscImageFile(const DiscRequest& request)
{
    return request.imageBase + (request.outputType == kOutputDvd ? ".iso" : ".cue");
}

uint64_t DvdAuthoringOverhead(const std::vector<uint64_t>& sizes, std::size_t titlesets)
{
    uint64_t bytes = 0;
    for (uint64_t size : sizes)
        bytes += size;
    // The navigation tables list every navigation unit (two a second); the seconds are
    // counted at a rate below the one DVDs are coded at, so they are never too few.
    const uint64_t units = bytes * 8 / kDvdOverheadBitRate * 2 + 2 * sizes.size();
    return kDvdFixedOverhead + titlesets * kDvdTitlesetOverhead + units * kDvdUnitOverhead;
}

namespace {

/// The line that says outputs of these sizes do not fit room, or empty when they do;
/// about marks sizes that are a forecast, advice ends the line.
std::string CapacityLine(int outputType, const std::vector<uint64_t>& sizes, const std::string& image,
                         std::size_t titlesets, const char* about, const char* advice, const DiscRoom& room)
{
    if (outputType == kOutputDvd) {
        uint64_t bytes = DvdAuthoringOverhead(sizes, titlesets);
        for (uint64_t size : sizes)
            bytes += size;
        if (bytes <= room.bytes)
            return {};
        return "The disc image " + image + " would take " + about + GroupedNumber(bytes) + " bytes, more than the "
            + GroupedNumber(room.bytes) + " bytes of " + room.name + advice;
    }
    // Each track has its pregap and margins; the first track holds the file system.
    uint64_t sectors = 1000;
    for (uint64_t size : sizes)
        sectors += std::max((size + kCdSectorPayload - 1) / kCdSectorPayload, kCdMinTrackSectors) + 225;
    if (sectors <= room.sectors)
        return {};
    return "The disc image " + image + " would take " + about + GroupedNumber(sectors) + " sectors, more than the "
        + GroupedNumber(room.sectors) + " sectors of " + room.name + advice;
}

/// Bits a second of each type's video and audio, as the module codes them.
constexpr double kSvcdBitRate = 2'040'000 + 224'000;
constexpr double kDvdBitRate = 6'000'000 + 448'000;
/// Sectors a second of a Video CD's constant multiplex.
constexpr double kVcdSectorsPerSecond = 75;

} // namespace

DiscRoom DiscRoomOrUsual(int outputType, const DiscRoom& room)
{
    return room.name.empty() ? DiscRoomOf(DiscSize{}, outputType) : room;
}

std::string DiscCapacityMessage(int outputType, const std::vector<uint64_t>& sizes, const std::string& image,
                                std::size_t titlesets, const DiscRoom& room)
{
    return CapacityLine(outputType, sizes, image, titlesets, "",
                        "; the MPEG output is kept, and the split option makes one disc per piece.",
                        DiscRoomOrUsual(outputType, room));
}

uint64_t LeastOutputBytes(int outputType, double seconds)
{
    if (seconds <= 0)
        return 0;
    if (outputType == kOutputVcd)
        return static_cast<uint64_t>(std::floor(seconds * kVcdSectorsPerSecond)) * kCdSectorPayload;
    const double rate = outputType == kOutputDvd ? kDvdBitRate : kSvcdBitRate;
    return static_cast<uint64_t>(seconds * rate / 8 * 0.9);
}

std::string DiscCapacityForecast(int outputType, const std::vector<uint64_t>& leastSizes, const std::string& image,
                                 std::size_t titlesets, const DiscRoom& room)
{
    return CapacityLine(outputType, leastSizes, image, titlesets, "at least ",
                        "; nothing is converted, and the split option makes one disc per piece.",
                        DiscRoomOrUsual(outputType, room));
}

std::string DiscLimitMessage(const DiscShape& shape, const std::string& image)
{
    const std::string head = "No disc image can be made as " + image + ": ";
    const auto many = [](std::size_t count, const char* what) { return std::to_string(count) + " " + what; };
    if (shape.outputType == kOutputDvd) {
        for (std::size_t chapters : shape.chaptersPerTitle)
            if (chapters > kMaxDvdChapters && shape.timedChapters)
                return head + "a DVD title holds at most " + std::to_string(kMaxDvdChapters)
                    + " chapters, and its inputs and the chapters every so many minutes make "
                    + std::to_string(chapters) + "; make the chapters less frequent.";
            else if (chapters > kMaxDvdChapters)
                return head + "a DVD title holds at most " + std::to_string(kMaxDvdChapters)
                    + " chapters, and its inputs start " + many(chapters, "chapters")
                    + "; join at most " + std::to_string(kMaxDvdChapters) + " inputs, or convert in batch mode.";
        if (shape.chaptersPerTitle.size() > kMaxDvdTitles)
            return head + "a DVD holds at most " + std::to_string(kMaxDvdTitles) + " titles, not "
                + std::to_string(shape.chaptersPerTitle.size()) + "; make one disc of at most "
                + std::to_string(kMaxDvdTitles) + " outputs.";
        if (shape.titlesets > kMaxDvdTitlesets)
            return head + "a DVD holds at most " + std::to_string(kMaxDvdTitlesets) + " titlesets, and its "
                + many(shape.titlesets, "runs") + " of wide and narrow titles each need one; order the inputs by "
                + "shape, or give them one aspect.";
        return {};
    }
    if (shape.chaptersPerTitle.size() > kMaxCdTracks)
        return head + "a Video CD holds at most " + std::to_string(kMaxCdTracks) + " tracks, not "
            + std::to_string(shape.chaptersPerTitle.size()) + "; make one disc of at most "
            + std::to_string(kMaxCdTracks) + " outputs.";
    std::size_t entries = 0;
    for (std::size_t chapters : shape.chaptersPerTitle)
        entries += chapters;
    if (entries > kMaxCdEntries && shape.timedChapters)
        return head + "a Video CD holds at most " + std::to_string(kMaxCdEntries) + " entry points, and its "
            + "inputs and the entry points every so many minutes make " + std::to_string(entries)
            + "; make the entry points less frequent.";
    if (entries > kMaxCdEntries)
        return head + "a Video CD holds at most " + std::to_string(kMaxCdEntries) + " entry points, and its "
            + "inputs start " + std::to_string(entries) + "; join at most " + std::to_string(kMaxCdEntries)
            + " inputs.";
    return {};
}

std::string DiscNameMessage(int outputType, const std::string& imageBase, bool keepFolder)
{
    std::error_code error;
    const std::vector<std::string> files = outputType == kOutputDvd
        ? std::vector<std::string>{imageBase + ".iso"}
        : std::vector<std::string>{imageBase + ".cue", imageBase + ".bin"};
    for (const std::string& file : files)
        if (fs::is_directory(file, error))
            return "No disc image can be made as " + file + ": a folder of that name is there.";
    if (outputType != kOutputDvd && !CueCanName(LastPathPart(imageBase + ".bin")))
        return "No disc image can be made as " + imageBase + ".cue: a cue sheet cannot name " + imageBase
            + ".bin, whose name holds a control character or a double quote.";
    const std::string kept = imageBase + "_dvd";
    if (outputType == kOutputDvd && keepFolder && fs::exists(fs::symlink_status(kept, error)))
        return "Cannot keep the DVD-Video folder " + kept + ": it already exists; the MPEG output is kept.";
    return {};
}

std::string MakeWorkFolder(const std::string& imageBase)
{
    return NewWorkFolderPath(imageBase);
}

void RemoveStaleWorkFolders(const std::string& imageBase)
{
    const WorkFolderNames names = WorkFolderNamesOf(imageBase);
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator entry(names.folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, names.prefix.size(), names.prefix) != 0)
            continue;
        // The writer's process id, then '-' and mkdtemp's six characters.
        const std::string rest = name.substr(names.prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.size() != dash + 7
            || rest.find_first_not_of("0123456789") != dash)
            continue;
        std::error_code kind;
        if (fs::is_directory(fs::symlink_status(entry->path(), kind)) && ProcessGone(std::atol(rest.c_str())))
            stale.push_back(entry->path());
    }
    for (const fs::path& folder : stale)
        fs::remove_all(folder, error);
}

std::string DvdAuthorXml(const DiscRequest& request, const std::string& destination)
{
    const auto aspectOf = [&](const DiscTitle& title) { return title.aspect.empty() ? request.aspect : title.aspect; };
    const auto video = [&](const std::string& aspect) {
        return std::string("<video format=\"") + (request.pal ? "pal" : "ntsc") + "\" aspect=\"" + XmlEscaped(aspect)
            + "\"/>";
    };
    const std::vector<std::size_t> setStarts = TitlesetStarts(request);
    std::ostringstream xml;
    xml << "<dvdauthor dest=\"" << XmlEscaped(destination) << "\">\n";
    // With a menu (DiscMenu.h) the disc starts there. Without one it starts playing the first
    // title, and each goes on to the next. A title cannot jump into
    // another titleset: it leaves the number of the next title in g0 and calls the one
    // (command-only) menu, which jumps there.
    if (request.menu.made)
        xml << DvdMenuVmgmXml(request.menu.plan);
    else
        xml << "  <vmgm>\n    <menus>" << video(aspectOf(request.titles.front()));
    if (!request.menu.made && setStarts.size() > 1) {
        xml << "\n      <pgc entry=\"title\">\n        <pre>";
        for (std::size_t start : setStarts)
            if (start > 0)
                xml << "if (g0 == " << start + 1 << ") jump title " << start + 1 << "; ";
        xml << "exit;</pre>\n      </pgc>\n    ";
    }
    if (!request.menu.made)
        xml << "</menus>\n    <fpc>jump title 1;</fpc>\n  </vmgm>\n";
    for (std::size_t set = 0; set < setStarts.size(); ++set) {
        const std::size_t first = setStarts[set];
        const std::size_t end = set + 1 < setStarts.size() ? setStarts[set + 1] : request.titles.size();
        xml << "  <titleset>\n";
        if (request.menu.made)
            xml << DvdMenuTitlesetXml(request.menu.plan, set, video(aspectOf(request.titles[first])));
        xml << "    <titles>\n";
        xml << "      " << video(aspectOf(request.titles[first])) << "\n";
        // One entry per track, in the order of its substreams; a language nobody knows stays
        // unnamed rather than being given one.
        for (const std::string& language : request.titles[first].audioLanguages)
            xml << "      <audio" << (language.empty() ? "" : " lang=\"" + XmlEscaped(language) + "\"") << "/>\n";
        // The titles of a titleset share its streams: those of its first title.
        for (const std::string& language : request.titles[first].subpictureLanguages)
            xml << "      <subpicture" << (language.empty() ? "" : " lang=\"" + XmlEscaped(language) + "\"") << "/>\n";
        for (std::size_t i = first; i < end; ++i) {
            const DiscTitle& title = request.titles[i];
            xml << "      <pgc";
            if (!title.subpictureLanguages.empty())
                xml << " palette=\"" << TitlePaletteName(i) << "\"";
            xml << ">\n        <vob file=\"" << XmlEscaped(TitleLinkName(i)) << "\" chapters=\"0";
            for (int64_t frame : title.chapterFrames)
                if (frame > 0)
                    xml << "," << SecondsText(frame, request.frameRate);
            xml << "\"/>\n";
            // Each title goes on to the next; the last one ends the disc. With a menu, every
            // title returns to it.
            if (request.menu.made)
                xml << "        <post>" << DvdMenuTitlePost(i) << "</post>\n";
            else if (i + 1 == request.titles.size())
                xml << "        <post>exit;</post>\n";
            else if (i + 1 < end)
                xml << "        <post>jump title " << (i - first + 2) << ";</post>\n";
            else
                xml << "        <post>g0 = " << (i + 2) << "; call vmgm menu entry title;</post>\n";
            xml << "      </pgc>\n";
        }
        xml << "    </titles>\n  </titleset>\n";
    }
    xml << "</dvdauthor>\n";
    return xml.str();
}

std::string VcdxbuildXml(const DiscRequest& request)
{
    const bool svcd = request.outputType == kOutputSvcd;
    // vcdimager warns of an album id over 16 characters, and would cut it there itself.
    const std::string album = XmlEscaped(request.volume.substr(0, kMaxAlbumIdLength));
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n"
        << "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
        << "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"" << (svcd ? "svcd" : "vcd")
        << "\" version=\"" << (svcd ? "1.0" : "2.0") << "\">\n"
        << "  <info>\n    <album-id>" << album << "</album-id>\n"
        << "    <volume-count>1</volume-count>\n    <volume-number>1</volume-number>\n"
        << "    <restriction>0</restriction>\n  </info>\n"
        << "  <pvd>\n    <volume-id>" << XmlEscaped(request.volume) << "</volume-id>\n"
        << "    <system-id>CD-RTOS CD-BRIDGE</system-id>\n  </pvd>\n";
    // A selection list shows its still picture until a track's number is pressed.
    if (!request.menu.vcdPicture.empty())
        xml << VcdSegmentItemsXml(kVcdMenuPictureName);
    xml << "  <sequence-items>\n";
    int entry = 0;
    for (std::size_t i = 0; i < request.titles.size(); ++i) {
        const DiscTitle& title = request.titles[i];
        xml << "    <sequence-item src=\"" << XmlEscaped(TitleLinkName(i)) << "\" id=\"sequence-" << i << "\">\n";
        for (int64_t frame : title.chapterFrames)
            if (frame > 0)
                xml << "      <entry id=\"entry-" << ++entry << "\">" << SecondsText(frame, request.frameRate)
                    << "</entry>\n";
        xml << "    </sequence-item>\n";
    }
    xml << "  </sequence-items>\n";
    if (!request.menu.vcdPicture.empty())
        xml << VcdSelectionXml(request.titles.size());
    xml << "</videocd>\n";
    return xml.str();
}

std::vector<std::string> VcdimagerArguments(const DiscRequest& request, const std::string& cue,
                                            const std::string& bin)
{
    std::vector<std::string> arguments = {"vcdimager", "--progress", "--type",
                                          request.outputType == kOutputSvcd ? "svcd" : "vcd2",
                                          "--iso-volume-label=" + request.volume,
                                          "--cue-file=" + cue, "--bin-file=" + bin};
    // The tracks by the names they have in the work folder, as paths no option can start.
    for (std::size_t i = 0; i < request.titles.size(); ++i)
        arguments.push_back("./" + TitleLinkName(i));
    return arguments;
}

DiscOutcome MakeDiscImage(const DiscRequest& request, const DiscProgressHandler& progress,
                          const ToolCancelCheck& cancelled)
{
    DiscOutcome outcome;
    const bool dvd = request.outputType == kOutputDvd;
    const std::string image = DiscImageFile(request);
    bool entries = false;
    DiscShape shape;
    shape.outputType = request.outputType;
    shape.titlesets = dvd ? TitlesetStarts(request).size() : 0;
    for (const DiscTitle& title : request.titles) {
        std::size_t chapters = 1;
        for (int64_t frame : title.chapterFrames)
            if (frame > 0) {
                entries = true;
                ++chapters;
            }
        shape.chaptersPerTitle.push_back(chapters);
    }
    if (request.titles.empty()) {
        outcome.message = "Cannot make the disc image " + image + ": the job wrote no file to put on it.";
        return outcome;
    }
    outcome.message = DiscLimitMessage(shape, image);
    if (!outcome.message.empty())
        return outcome;
    // Every tool is looked for before any is run, so a missing one costs no time and leaves nothing.
    std::vector<std::string> tools;
    // Playback control needs vcdxbuild, as entry points do.
    entries = entries || !request.menu.vcdPicture.empty();
    if (dvd)
        tools = {"dvdauthor", "genisoimage"};
    else
        tools = {entries ? "vcdxbuild" : "vcdimager"};
    if (dvd && request.menu.made)
        tools.push_back("spumux");
    for (const std::string& tool : tools)
        if (!ProgramOnPath(tool)) {
            outcome.message = "Cannot make the disc image " + image + ": " + tool
                + " was not found; install the Debian package \"" + PackageOf(tool) + "\".";
            return outcome;
        }
    std::vector<uint64_t> sizes;
    for (const DiscTitle& title : request.titles)
        sizes.push_back(FileBytes(title.file));
    // Fitted titles fill their disc closer than the least the authoring adds allows for;
    // their image is measured once made.
    const DiscRoom room = DiscRoomOrUsual(request.outputType, request.room);
    if (!request.fitted)
        outcome.message = DiscCapacityMessage(request.outputType, sizes, image, shape.titlesets, room);
    if (outcome.message.empty())
        outcome.message = DiscNameMessage(request.outputType, request.imageBase, request.keepFolder);
    if (!outcome.message.empty())
        return outcome;
    const std::string keptFolder = request.imageBase + "_dvd";

    RemoveStaleWorkFolders(request.imageBase);
    WorkFolder work(request.imageBase);
    if (!work.Made()) {
        outcome.message = "Cannot make the disc image " + image + ": no folder can be written beside it.";
        return outcome;
    }
    // The tools run in the work folder and see only names made here: no name of the user's
    // reaches their control files or their arguments, where it could be read as a command,
    // an option or another name.
    for (std::size_t i = 0; i < request.titles.size(); ++i) {
        // A Video CD track needs kCdMinTrackSectors; a shorter one is padded in a copy.
        if (!dvd && sizes[i] < kCdMinTrackSectors * kCdPackBytes) {
            if (!WritePaddedTrack(request.titles[i].file, work.File(TitleLinkName(i)))) {
                outcome.message = "Cannot make the disc image " + image + ": " + request.titles[i].file
                    + " is too short for a track and cannot be padded.";
                return outcome;
            }
            continue;
        }
        if (!LinkTitle(request.titles[i].file, work.File(TitleLinkName(i)))) {
            outcome.message = "Cannot make the disc image " + image + ": " + request.titles[i].file
                + " cannot be linked into its work folder.";
            return outcome;
        }
    }
    auto step = [&](const std::vector<std::string>& arguments, const char* name, const ToolFiles& files = {}) {
        outcome.message = RunStep(arguments, work.Path(), image, name, progress, cancelled, outcome.cancelled, files);
        return outcome.message.empty();
    };
    // The menu's files are ours too, linked under names of the work folder.
    const auto linkMenuFile = [&](const std::string& file, const std::string& name) {
        if (LinkTitle(file, work.File(name)))
            return true;
        outcome.message = "Cannot make the disc image " + image + ": its menu cannot be linked into its work folder.";
        return false;
    };
    if (!dvd && !request.menu.vcdPicture.empty() && !linkMenuFile(request.menu.vcdPicture, kVcdMenuPictureName))
        return outcome;
    if (dvd && request.menu.made) {
        // Each page's buttons are multiplexed into its still MPEG as a subpicture stream; a wide
        // page's letterbox buttons as a second one.
        const auto spumux = [&](const MenuPage& page, const std::string& name, const std::string& highlight,
                                const std::string& select, const std::string& from, const std::string& into,
                                int stream) {
            if (!linkMenuFile(highlight, name + "-highlight.png") || !linkMenuFile(select, name + "-select.png"))
                return false;
            if (!WriteText(work.File(name + ".xml"), SpumuxXml(page, name + "-highlight.png", name + "-select.png"))) {
                outcome.message = "Cannot make the disc image " + image + ": its control file cannot be written.";
                return false;
            }
            return step({"spumux", "-m", "dvd", "-s", std::to_string(stream), name + ".xml"}, "Making the menu",
                        {from, into});
        };
        const auto multiplex = [&](const std::vector<MenuPage>& pages, const std::vector<MenuPageFiles>& files,
                                   MenuPageKind kind) {
            for (std::size_t p = 0; p < pages.size() && p < files.size(); ++p) {
                const std::string name = MenuPageName(kind, p);
                if (!linkMenuFile(files[p].video, name + "-still.mpg"))
                    return false;
                if (!request.menu.plan.wide) {
                    if (!spumux(pages[p], name, files[p].highlight, files[p].select, name + "-still.mpg", name + ".mpg",
                                0))
                        return false;
                    continue;
                }
                if (!spumux(pages[p], name, files[p].highlight, files[p].select, name + "-still.mpg",
                            name + "-wide.mpg", 0)
                    || !spumux(LetterboxPage(pages[p], request.menu.frame), name + "-letterbox",
                               files[p].letterboxHighlight, files[p].letterboxSelect, name + "-wide.mpg", name + ".mpg",
                               kLetterboxButtonStream))
                    return false;
            }
            return true;
        };
        if (!multiplex(request.menu.plan.titlePages, request.menu.titleFiles, MenuPageKind::kTitles)
            || !multiplex(request.menu.plan.chapterPages, request.menu.chapterFiles, MenuPageKind::kChapters)
            || !multiplex(request.menu.plan.languagePages, request.menu.languageFiles, MenuPageKind::kLanguages))
            return outcome;
    }
    if (dvd) {
        for (std::size_t i = 0; i < request.titles.size(); ++i)
            if (!request.titles[i].subpictureLanguages.empty()
                && !WriteText(work.File(TitlePaletteName(i)), SubpicturePaletteText(request.titles[i].subpicturePalette))) {
                outcome.message = "Cannot make the disc image " + image + ": its control file cannot be written.";
                return outcome;
            }
        if (!WriteText(work.File("dvdauthor.xml"), DvdAuthorXml(request, "DVD"))) {
            outcome.message = "Cannot make the disc image " + image + ": its control file cannot be written.";
            return outcome;
        }
        if (!step({"dvdauthor", "-x", "dvdauthor.xml"}, "Authoring the DVD")
            || !step({"genisoimage", "-dvd-video", "-udf", "-input-charset", "utf-8", "-V", request.volume, "-o",
                      "disc.iso", "./DVD"},
                     "Writing the ISO image"))
            return outcome;
        if (request.fitted && FileBytes(work.File("disc.iso")) > room.bytes) {
            outcome.message = "The disc image " + image + " takes " + GroupedNumber(FileBytes(work.File("disc.iso")))
                + " bytes, more than the " + GroupedNumber(room.bytes) + " bytes of " + room.name + kImageTooLargeAdvice;
            return outcome;
        }
        if (request.keepFolder && !MoveInto(work.File("DVD"), keptFolder)) {
            outcome.message = "Cannot keep the DVD-Video folder " + keptFolder + ".";
            return outcome;
        }
        if (!MoveInto(work.File("disc.iso"), image)) {
            std::error_code error;
            if (request.keepFolder)
                fs::remove_all(keptFolder, error);
            outcome.message = "Cannot make the disc image " + image + ": it cannot be written there.";
            return outcome;
        }
        outcome.files.push_back(image);
        if (request.keepFolder)
            outcome.files.push_back(keptFolder);
        outcome.imageBytes = FileBytes(image);
    } else {
        const std::string finalBin = request.imageBase + ".bin";
        if (entries) {
            if (!WriteText(work.File("videocd.xml"), VcdxbuildXml(request))) {
                outcome.message = "Cannot make the disc image " + image + ": its control file cannot be written.";
                return outcome;
            }
            if (!step({"vcdxbuild", "--progress", "--cue-file=disc.cue", "--bin-file=disc.bin", "./videocd.xml"},
                      "Writing the CD image"))
                return outcome;
        } else if (!step(VcdimagerArguments(request, "disc.cue", "disc.bin"), "Writing the CD image")) {
            return outcome;
        }
        const uint64_t sectors = FileBytes(work.File("disc.bin")) / kCdRawSectorBytes;
        if (request.fitted && sectors > room.sectors) {
            outcome.message = "The disc image " + image + " takes " + GroupedNumber(sectors) + " sectors, more than the "
                + GroupedNumber(room.sectors) + " sectors of " + room.name + kImageTooLargeAdvice;
            return outcome;
        }
        // The cue names its .bin by the name it was written under; it must name the final one.
        const std::string finalCue = work.File("final.cue");
        if (!RewriteCue(work.File("disc.cue"), LastPathPart(finalBin), finalCue)
            || !MoveInto(work.File("disc.bin"), finalBin)) {
            outcome.message = "Cannot make the disc image " + image + ": it cannot be written there.";
            return outcome;
        }
        if (!MoveInto(finalCue, image)) {
            std::error_code error;
            fs::remove(finalBin, error);
            outcome.message = "Cannot make the disc image " + image + ": it cannot be written there.";
            return outcome;
        }
        outcome.files = {image, finalBin};
        outcome.imageBytes = FileBytes(finalBin);
    }
    outcome.made = true;
    return outcome;
}
