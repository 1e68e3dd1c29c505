// Where an input's subtitles come from, in the order they become the output's streams:
// the files beside it that players pick up (NAME.srt, NAME.LANG.srt, also .ass, .ssa and
// .vtt), the files the user gave for it, then the input's own subtitle streams. Each carries
// its language: the stream's tag, the file name's code or the one given; unknown stays empty.
#pragma once

#include "platform/SubtitleStreams.h"

#include <string>
#include <vector>

/// The character set a subtitle file is read in when it is not UTF-8.
inline constexpr const char* kDefaultSubtitleCharset = "CP1252";
/// A subtitle file that is neither UTF-8 nor in the charset: the file, then the charset.
inline constexpr const char* kSubtitleCharsetFormat =
    "%s: the subtitles are neither UTF-8 nor %s; they are left out.";
/// A subtitle source that cannot be read: the file, then why.
inline constexpr const char* kSubtitleUnreadableFormat = "%s: the subtitles cannot be read (%s); they are left out.";
inline constexpr const char* kSubtitleCaption = "Subtitles";

/// One subtitle source of an input.
struct SubtitleSource {
    /// The file: a subtitle file, or the input itself for one of its streams.
    std::string path;
    /// Index of the input's stream; -1 for a subtitle file.
    int stream = -1;
    /// Coded as text; else as pictures.
    bool text = true;
    /// Two-letter (ISO 639-1) language code; empty when unknown.
    std::string language;
    /// The source marks it forced: shown even while the player's subtitles are off.
    bool forced = false;
};

/// A file the user gave for an input, with the language given for it (empty: the name's).
struct GivenSubtitleFile {
    std::string path;
    std::string language;
};

/// The language code the name of a subtitle file carries before its extension
/// ("film.de.srt" -> "de"); empty when none.
std::string FileNameLanguage(const std::string& path);
/// True for a name iconv knows as a character set.
bool KnownCharset(const std::string& charset);

/// The sources of input inputPath in their order: files beside it, given, then its streams.
std::vector<SubtitleSource> FindSubtitleSources(const std::string& inputPath,
                                                const std::vector<GivenSubtitleFile>& given);

/// text as UTF-8: as it is (without its byte order mark) when it is UTF-8 already, else
/// converted from charset; false when it is neither.
bool SubtitleTextAsUtf8(const std::string& text, const std::string& charset, std::string& utf8);

/// Reads a text source's events; false, with its one-line message shown, when it cannot be
/// read or is neither UTF-8 nor in charset.
bool ReadTextSource(const SubtitleSource& source, const std::string& charset, TextSubtitles& subtitles);
/// Reads a text source's events as ReadTextSource does, showing nothing: false when it
/// cannot be read (an estimate leaves it out; the Convert names it).
bool ReadTextSourceQuietly(const SubtitleSource& source, const std::string& charset, TextSubtitles& subtitles);
/// Reads a picture source's events; false, with its one-line message shown, when it cannot be read.
bool ReadPictureSource(const SubtitleSource& source, PictureSubtitles& subtitles);
