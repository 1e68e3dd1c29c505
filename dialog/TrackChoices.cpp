/*
 * Builds a list of audio and subtitle lines for an input, carries the user's choices over when it
 * is listed again, and turns the result into conversion settings or text. A list starts with every
 * line included and its language equal to the found one; TracksAsFound measures later changes
 * against that state. AddTrackChoices and TrackChoicesText both use that test, so an unchanged
 * input adds nothing to either. ParseTrackChoices reads the text back into lists that suit
 * KeepTrackChoices as its older side, since SameTrack matches lines by stream and path alone.
 */
#include "dialog/TrackChoices.h"

#include "media/LanguageCodes.h"
#include "platform/AudioStreams.h"
#include "platform/FileNameParts.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

/// The file's heading of input n (from 1), and its keys.
constexpr const char* kInputHeading = "[input ";
constexpr const char* kPathKey = "path=";
constexpr const char* kAudioKey = "audio=";
constexpr const char* kSubtitleKey = "subtitle=";
/// A language the file keeps as unknown.
constexpr const char* kNoLanguage = "-";
/// What the language edit takes for unknown, besides an empty edit.
constexpr const char* kUnknownWord = "unknown";

/// The same track: the same audio stream, or the same subtitle source.
bool SameTrack(const TrackLine& a, const TrackLine& b)
{
    if (a.subtitle != b.subtitle)
        return false;
    if (!a.subtitle)
        return a.stream == b.stream;
    // Both parts are needed: separate subtitle files share a negative stream and differ by path,
    // while streams inside one input share the path and differ by number.
    return a.source.stream == b.source.stream && a.source.path == b.source.path;
}

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // A non-blank character is known to exist here, so the second search can't fail. For "  en "
    // first is 2 and the last is 3, giving length 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// Characters of a file name a caption shows: a longer one is cut, so that the list stays as
/// narrow as the panel.
constexpr std::size_t kCaptionNameChars = 32;

/// name, cut to kCaptionNameChars with "..." at the cut (never inside a UTF-8 character).
std::string ShortName(const std::string& name)
{
    if (name.size() <= kCaptionNameChars)
        return name;
    // Lengths are in bytes: 29 of the name plus three dots make 32.
    std::size_t cut = kCaptionNameChars - 3;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character sits at 28 and 29,
    // cut moves from 29 to 28 and the whole character is dropped.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "...";
}

bool StartsWith(const std::string& text, const char* head)
{
    return text.rfind(head, 0) == 0;
}

} // namespace

InputTracks ListInputTracks(const std::string& path, bool mediaFile, const std::vector<GivenSubtitleFile>& added)
{
    InputTracks tracks;
    // Set even for an input that isn't a media file: its empty list then counts as read and as
    // found.
    tracks.listed = true;
    tracks.path = path;
    if (!mediaFile)
        return tracks;
    for (const AudioStreamInfo& stream : ListAudioStreams(path.c_str())) {
        TrackLine line;
        line.stream = stream.index;
        line.foundLanguage = DiscLanguageCode(stream.language);
        line.language = line.foundLanguage;
        line.channels = stream.channels;
        line.sampleRate = stream.sampleRate;
        tracks.lines.push_back(line);
    }
    for (const SubtitleSource& source : FindSubtitleSources(path, added)) {
        TrackLine line;
        line.subtitle = true;
        line.source = source;
        line.foundLanguage = source.language;
        line.language = source.language;
        // A stream inside the input is never marked as added; only a separate file whose path
        // equals a given one exactly is.
        line.added = source.stream < 0 && std::any_of(added.begin(), added.end(), [&](const GivenSubtitleFile& file) {
                         return file.path == source.path;
                     });
        tracks.lines.push_back(line);
    }
    return tracks;
}

std::vector<GivenSubtitleFile> AddedSubtitleFiles(const InputTracks& tracks)
{
    // Lines switched off are returned too, so a new listing made with these files still has a line
    // to which KeepTrackChoices can give the "off" back.
    std::vector<GivenSubtitleFile> files;
    for (const TrackLine& line : tracks.lines)
        if (line.subtitle && line.added)
            files.push_back({line.source.path, line.language});
    return files;
}

void KeepTrackChoices(const InputTracks& before, InputTracks& after)
{
    // Only lines already in after receive anything; a track found in before alone is dropped.
    // Added files must therefore be passed to ListInputTracks when after is built. The found
    // language and the added mark remain those of the new listing.
    for (TrackLine& line : after.lines)
        for (const TrackLine& old : before.lines)
            if (SameTrack(line, old)) {
                line.included = old.included;
                line.language = old.language;
            }
}

bool TracksAsFound(const InputTracks& tracks, bool subtitles)
{
    // Lines of the other kind pass unexamined, so a list with none of the asked kind is as found.
    // An added file counts as a change even while it is included with its found language.
    return std::all_of(tracks.lines.begin(), tracks.lines.end(), [&](const TrackLine& line) {
        return line.subtitle != subtitles || (line.included && line.language == line.foundLanguage && !line.added);
    });
}

std::string TrackCaption(const TrackLine& line, int number)
{
    std::ostringstream caption;
    if (!line.subtitle) {
        caption << "Audio " << number << ": stream " << line.stream;
        if (line.channels > 0)
            caption << ", " << line.channels << " ch";
        if (line.sampleRate > 0)
            caption << ", " << line.sampleRate << " Hz";
        return caption.str();
    }
    caption << "Subtitles " << number << ": ";
    // A stream number of 0 or more means the subtitles lie inside the input; otherwise they are a
    // file of their own and the caption shows its name.
    if (line.source.stream >= 0)
        caption << "stream " << line.source.stream << (line.source.text ? ", text" : ", pictures");
    else
        caption << ShortName(LastPathPart(line.source.path)) << (line.added ? " (added)" : "");
    if (line.source.forced)
        caption << ", forced";
    return caption.str();
}

bool ParseTrackLanguage(const std::string& text, std::string& code)
{
    const std::string typed = Trimmed(text);
    if (typed.empty() || Lower(typed) == kUnknownWord) {
        code.clear();
        return true;
    }
    const std::string named = DiscLanguageCode(typed);
    // On failure code keeps its previous value, so the caller can go on showing the old language.
    if (named.empty())
        return false;
    code = named;
    return true;
}

void AddTrackChoices(const std::vector<InputTracks>& inputs, AudioChoice& audio, SubtitleOptions& subtitles)
{
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const InputTracks& tracks = inputs[i];
        if (!tracks.listed)
            continue;
        // The index counts unlisted inputs as well, so it stays the position in the table.
        const int input = static_cast<int>(i);
        if (!TracksAsFound(tracks, false)) {
            InputAudioChoice own{input, {}};
            for (const TrackLine& line : tracks.lines)
                if (!line.subtitle && line.included)
                    own.streams.push_back({line.stream, line.language});
            // Pushed even when no stream is included: an empty entry says that this input gives no
            // audio, whereas a missing entry leaves it to the job-wide choice. Audio and subtitles
            // are decided separately, so changing one leaves the other without an entry.
            audio.inputs.push_back(own);
        }
        if (!TracksAsFound(tracks, true)) {
            InputSubtitleChoice own{input, {}};
            for (const TrackLine& line : tracks.lines) {
                if (!line.subtitle || !line.included)
                    continue;
                // Works on a copy, so the chosen language goes into the settings while the list
                // keeps the source as it was found.
                SubtitleSource source = line.source;
                source.language = line.language;
                own.sources.push_back(source);
            }
            subtitles.inputs.push_back(own);
        }
    }
}

bool IsTrackChoicesText(const std::string& text)
{
    return StartsWith(text, kTrackChoicesFirstLine);
}

std::string TrackChoicesPath(const std::string& projectPath)
{
    return projectPath + ".tracks";
}

std::string TrackChoicesText(const std::vector<InputTracks>& inputs)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const InputTracks& tracks = inputs[i];
        // A path with a line break would end its line; such an input keeps its defaults.
        if (!tracks.listed || (TracksAsFound(tracks, false) && TracksAsFound(tracks, true))
            || tracks.path.find('\n') != std::string::npos)
            continue;
        text << kInputHeading << i + 1 << "]\n" << kPathKey << tracks.path << '\n';
        // Once an input is written, all its lines are, changed or not, except a subtitle whose
        // path holds a line break.
        for (const TrackLine& line : tracks.lines) {
            // The dash keeps the field count fixed, as the reader splits at blanks. Lines look
            // like "audio=1 off en" or "subtitle=-1 on - added /films/my film.srt"; the path comes
            // last because it may contain spaces.
            const std::string language = line.language.empty() ? kNoLanguage : line.language;
            const char* on = line.included ? "on" : "off";
            if (!line.subtitle)
                text << kAudioKey << line.stream << ' ' << on << ' ' << language << '\n';
            else if (line.source.path.find('\n') == std::string::npos)
                text << kSubtitleKey << line.source.stream << ' ' << on << ' ' << language << ' '
                     << (line.added ? "added" : "found") << ' ' << line.source.path << '\n';
        }
    }
    const std::string body = text.str();
    if (body.empty())
        return {};
    return std::string(kTrackChoicesFirstLine) + "\n" + body;
}

std::vector<SavedTracks> ParseTrackChoices(const std::string& text)
{
    std::vector<SavedTracks> saved;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Accepts files with CRLF line ends, whose carriage return would otherwise become part of
        // a path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (StartsWith(line, kInputHeading)) {
            SavedTracks input;
            std::istringstream number(line.substr(std::char_traits<char>::length(kInputHeading)));
            // Extraction stops at the bracket, so "1]" gives 1, which is stored as index 0. Zero,
            // negative and unreadable numbers open no section.
            if (number >> input.input && input.input > 0) {
                --input.input;
                input.tracks.listed = true;
                saved.push_back(input);
            }
            continue;
        }
        // Passes over whatever precedes the first section, including the file's first line.
        if (saved.empty())
            continue;
        SavedTracks& input = saved.back();
        if (StartsWith(line, kPathKey)) {
            input.path = line.substr(std::char_traits<char>::length(kPathKey));
            input.tracks.path = input.path;
            continue;
        }
        const bool audio = StartsWith(line, kAudioKey);
        if (!audio && !StartsWith(line, kSubtitleKey))
            continue;
        std::istringstream fields(line.substr(std::char_traits<char>::length(audio ? kAudioKey : kSubtitleKey)));
        // foundLanguage stays empty here, as the text doesn't hold it; KeepTrackChoices needs only
        // the track's identity, included and language.
        TrackLine track;
        std::string on;
        std::string language;
        int stream = -1;
        if (!(fields >> stream >> on >> language) || (on != "on" && on != "off"))
            continue;
        track.included = on == "on";
        // A dash leaves the language empty, meaning unknown; a word that names no language drops
        // the whole line, so that track keeps its defaults.
        if (language != kNoLanguage && !ParseTrackLanguage(language, track.language))
            continue;
        track.subtitle = !audio;
        if (audio) {
            track.stream = stream;
        } else {
            std::string kind;
            if (!(fields >> kind) || (kind != "added" && kind != "found"))
                continue;
            std::string path;
            std::getline(fields, path);
            // The rest of the line still begins with the separating space, so fewer than two
            // characters means no path. Only that one space is removed, which preserves any spaces
            // belonging to the path.
            if (path.size() < 2)
                continue;
            track.source.path = path.substr(1);
            track.source.stream = stream;
            track.source.language = track.language;
            track.added = kind == "added";
        }
        input.tracks.lines.push_back(track);
    }
    return saved;
}
