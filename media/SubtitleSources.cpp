/*
 * Gathers the subtitles that can go with one input into a single ordered list, then loads the
 * events of one entry at a time. The stream number picks the path: -1 means a file, whose bytes
 * are turned into UTF-8 and then parsed, while zero or more goes straight to the platform layer's
 * stream calls. No state is kept between calls. Finding sources shows no messages; a failed read
 * shows one, except through the quiet reader.
 */
#include "media/SubtitleSources.h"

#include "app/UserPrompt.h"
#include "media/LanguageCodes.h"
#include "media/MediaMessages.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

/// The extensions of the subtitle files players pick up beside a video.
constexpr const char* kSubtitleExtensions[] = {".srt", ".ass", ".ssa", ".vtt"};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsLanguageShaped(const std::string& code)
{
    return (code.size() == 2 || code.size() == 3)
        && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool IsSubtitleExtension(const std::string& extension)
{
    const std::string lower = Lower(extension);
    return std::any_of(std::begin(kSubtitleExtensions), std::end(kSubtitleExtensions),
                       [&](const char* known) { return lower == known; });
}

/// Reads the whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    // An empty file makes this insertion set failbit on bytes, not on file, so it still counts as
    // read and gives an empty text.
    bytes << file.rdbuf();
    text = bytes.str();
    return !file.bad();
}

/// True when text is well-formed UTF-8.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the number of continuation bytes: 0xC3 shifted right
        // by 5 is 6, so one follows. A stray continuation byte such as 0x80 matches no pattern and
        // gives -1.
        int follow = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, which UTF-8 forbids. The size
        // test must come before the loop below, which reads ahead; it also fails a sequence cut
        // off by the end of the text.
        if (follow < 0 || (follow == 1 && c < 0xC2) || i + follow >= text.size())
            return false;
        for (int k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

} // namespace

std::string FileNameLanguage(const std::string& path)
{
    const fs::path stem = fs::path(path).stem();
    const std::string code = stem.extension().string();
    return code.size() > 1 ? DiscLanguageCode(code.substr(1)) : std::string();
}

bool KnownCharset(const std::string& charset)
{
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(converter);
    return true;
}

std::vector<SubtitleSource> FindSubtitleSources(const std::string& inputPath,
                                                const std::vector<GivenSubtitleFile>& given)
{
    std::vector<SubtitleSource> sources;
    const fs::path input(inputPath);
    const std::string name = input.stem().string();
    std::error_code error;
    fs::path folder = input.parent_path();
    if (folder.empty())
        folder = ".";
    // NAME.ext first, then NAME.LANG.ext by name, as players list them.
    std::vector<std::string> beside;
    // Errors go into error instead of being thrown: a folder that cannot be listed just ends the
    // loop, and the given files and the streams are still added.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path file = entry->path().filename();
        if (!IsSubtitleExtension(file.extension().string()) || !entry->is_regular_file(error))
            continue;
        const std::string stem = file.stem().string();
        // For film.mkv, film.srt and film.de.srt match; film2.srt is too short for a code, and
        // film.part1.srt fails the language shape. The size test keeps the index and substr inside
        // the stem.
        if (stem == name || (stem.size() > name.size() + 1 && stem.compare(0, name.size(), name) == 0
                             && stem[name.size()] == '.' && IsLanguageShaped(stem.substr(name.size() + 1))))
            beside.push_back(entry->path().string());
    }
    std::sort(beside.begin(), beside.end(), [](const std::string& a, const std::string& b) {
        // Directory order is unspecified, hence the sort. The entries share one folder, so dots in
        // its name add equally to both counts, and film.srt (one dot) comes before film.de.srt
        // (two).
        const std::size_t aDots = std::count(a.begin(), a.end(), '.');
        const std::size_t bDots = std::count(b.begin(), b.end(), '.');
        return aDots != bDots ? aDots < bDots : a < b;
    });
    for (const std::string& file : beside)
        sources.push_back({file, -1, true, FileNameLanguage(file), false});
    for (const GivenSubtitleFile& file : given)
        sources.push_back({file.path, -1, true,
                           file.language.empty() ? FileNameLanguage(file.path) : DiscLanguageCode(file.language),
                           false});
    std::vector<SubtitleStreamInfo> streams;
    std::string why;
    if (ListSubtitleStreams(inputPath, streams, why))
        for (const SubtitleStreamInfo& stream : streams)
            sources.push_back({inputPath, stream.index, stream.text, DiscLanguageCode(stream.language), stream.forced});
    return sources;
}

bool SubtitleTextAsUtf8(const std::string& text, const std::string& charset, std::string& utf8)
{
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    if (IsUtf8(text)) {
        // The mark is itself valid UTF-8, so it passes the check and would otherwise stay in front
        // of the first line. This branch never looks at charset.
        utf8 = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? text.substr(kByteOrderMark.size()) : text;
        return true;
    }
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    utf8.clear();
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char chunk[4096];
    bool converted = true;
    while (inLeft > 0) {
        char* out = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk, static_cast<std::size_t>(out - chunk));
        // E2BIG only means that chunk is full: its content is already appended, and the next round
        // goes on from where iconv left in and inLeft. Another error, such as a sequence that is
        // invalid or cut short, ends the loop and leaves utf8 partly filled.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            converted = false;
            break;
        }
    }
    iconv_close(converter);
    return converted;
}

bool ReadTextSource(const SubtitleSource& source, const std::string& charset, TextSubtitles& subtitles)
{
    std::string why;
    if (source.stream >= 0) {
        if (ReadStreamSubtitles(source.path, source.stream, subtitles, why))
            return true;
    } else {
        std::string bytes;
        std::string text;
        if (!ReadWholeFile(source.path, bytes)) {
            why = "the file cannot be read";
        } else if (!SubtitleTextAsUtf8(bytes, charset, text)) {
            // This case has its own message and returns at once; the other failures set why and
            // share the message at the end.
            ShowMessage(FormatMessage(kSubtitleCharsetFormat, ShortenedPath(source.path.c_str()).c_str(),
                                      charset.c_str()).c_str(), kSubtitleCaption);
            return false;
        } else if (ReadSubtitleText(source.path, text, subtitles, why)) {
            return true;
        }
    }
    ShowMessage(FormatMessage(kSubtitleUnreadableFormat, ShortenedPath(source.path.c_str()).c_str(), why.c_str()).c_str(),
                kSubtitleCaption);
    return false;
}

bool ReadTextSourceQuietly(const SubtitleSource& source, const std::string& charset, TextSubtitles& subtitles)
{
    std::string why;
    if (source.stream >= 0)
        return ReadStreamSubtitles(source.path, source.stream, subtitles, why);
    std::string bytes;
    std::string text;
    return ReadWholeFile(source.path, bytes) && SubtitleTextAsUtf8(bytes, charset, text)
        && ReadSubtitleText(source.path, text, subtitles, why);
}

bool ReadPictureSource(const SubtitleSource& source, PictureSubtitles& subtitles)
{
    std::string why;
    if (ReadStreamPictures(source.path, source.stream, subtitles, why))
        return true;
    ShowMessage(FormatMessage(kSubtitleUnreadableFormat, ShortenedPath(source.path.c_str()).c_str(), why.c_str()).c_str(),
                kSubtitleCaption);
    return false;
}
