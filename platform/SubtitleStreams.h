// Text subtitles as FFmpeg reads them: the subtitle streams of a media file, and the events
// of one of them, or of a subtitle file, as ASS dialogue lines under an ASS header (the form
// libass takes, whatever the source: SubRip, ASS, mov_text, WebVTT).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One subtitle stream of a media file.
struct SubtitleStreamInfo {
    /// Index of the stream in the file.
    int index = 0;
    /// Coded as text (SubRip, ASS, mov_text, WebVTT); else as pictures.
    bool text = false;
    /// The stream's language tag as the file gives it ("ger", "de"); empty when none.
    std::string language;
    /// The file marks the stream as forced.
    bool forced = false;
};

/// The subtitle streams of path, in the file's order; false with the cause in error when the
/// file cannot be opened.
bool ListSubtitleStreams(const std::string& path, std::vector<SubtitleStreamInfo>& streams, std::string& error);

/// One subtitle event: an ASS dialogue line ("ReadOrder,Layer,Style,Name,MarginL,MarginR,
/// MarginV,Effect,Text") shown from startMs for durationMs.
struct TextSubtitleEvent {
    int64_t startMs = 0;
    int64_t durationMs = 0;
    std::string line;
};

/// A text subtitle track: its ASS header (script info and styles) and its events.
struct TextSubtitles {
    std::string header;
    std::vector<TextSubtitleEvent> events;
};

/// Reads text stream streamIndex of the media file path, times from the file's start.
bool ReadStreamSubtitles(const std::string& path, int streamIndex, TextSubtitles& subtitles, std::string& error);
/// Reads a subtitle file (SubRip, ASS, SSA, WebVTT) whose whole text, in UTF-8, is text; name
/// is its file name, which helps telling its format.
bool ReadSubtitleText(const std::string& name, const std::string& text, TextSubtitles& subtitles,
                      std::string& error);

/// One subtitle coded as a picture (DVD, PGS, DVB): shown from startMs to endMs, on a canvas
/// of the stream's own size, its pixels straight RGBA (red, green, blue, alpha) top row first.
struct PictureSubtitleEvent {
    int64_t startMs = 0;
    int64_t endMs = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    /// The source marks it forced.
    bool forced = false;
};

/// A picture subtitle track: the size of the canvas its pictures are placed on, and its events.
struct PictureSubtitles {
    int canvasWidth = 0;
    int canvasHeight = 0;
    std::vector<PictureSubtitleEvent> events;
};

/// Reads picture stream streamIndex of the media file path, times from the file's first
/// picture; an event without an end lasts until the next one starts.
bool ReadStreamPictures(const std::string& path, int streamIndex, PictureSubtitles& subtitles, std::string& error);

/// One packet of a subtitle stream: when it is shown (ms from the file's first picture) and
/// its coded bytes.
struct SubtitlePacketSize {
    int64_t startMs = 0;
    int64_t bytes = 0;
};

/// The packets of subtitle stream streamIndex of the media file path, read without decoding
/// them, and the size of the canvas the stream is coded for (0 when it tells none).
bool ReadStreamPacketSizes(const std::string& path, int streamIndex, std::vector<SubtitlePacketSize>& packets,
                           int& canvasWidth, int& canvasHeight, std::string& error);
