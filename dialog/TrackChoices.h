// The audio and subtitle tracks of each input as the window lists them: which
// of them a DVD takes and the language each carries, kept per input, handed to
// Convert as that input's own choice, and kept beside a project in a text file
// of their own (NAME.qpf.tracks), so that the project file keeps its layout.
#pragma once

#include "convert/AudioTracks.h"
#include "convert/SubtitleTracks.h"
#include "media/SubtitleSources.h"

#include <string>
#include <vector>

/// One line of an input's track list.
struct TrackLine {
    /// A subtitle source; else an audio stream.
    bool subtitle = false;
    /// Audio: the stream's index in the file (see ListAudioStreams).
    int stream = -1;
    /// Subtitles: the source (its file, its stream of the input or -1, text or pictures).
    SubtitleSource source;
    /// A subtitle file the user added to the input.
    bool added = false;
    /// The track goes to the disc.
    bool included = true;
    /// The language it carries (two letters); empty while unknown.
    std::string language;
    /// The language the input tells of it (stream tag, file name), which the line starts with.
    std::string foundLanguage;
    /// Audio: what the file states of the stream, for its caption.
    int channels = 0;
    int sampleRate = 0;
};

/// An input's track list.
struct InputTracks {
    /// The input's tracks were read; until then Convert takes them all as they are found.
    bool listed = false;
    /// The input the lines were read from.
    std::string path;
    /// Its audio streams (the primary one first), then its subtitle sources in their order.
    std::vector<TrackLine> lines;
};

/// The audio streams and subtitle sources of the input at path (none for an image list), the
/// files of added among the sources, each line included with the language found.
InputTracks ListInputTracks(const std::string& path, bool mediaFile, const std::vector<GivenSubtitleFile>& added);
/// The subtitle files added to the input, with the languages their lines carry.
std::vector<GivenSubtitleFile> AddedSubtitleFiles(const InputTracks& tracks);
/// Gives the lines of after the choices (included, language) of the same tracks in before.
void KeepTrackChoices(const InputTracks& before, InputTracks& after);
/// True when the audio lines (or the subtitle lines) are as found: none left out, none given
/// another language, no file added.
bool TracksAsFound(const InputTracks& tracks, bool subtitles);
/// The caption of line, the number-th audio track or subtitle source of its input (from 1).
std::string TrackCaption(const TrackLine& line, int number);
/// The language as the window shows it: the code, or empty (the edit then says unknown).
/// text is a code or a language's name as the edit took it; false when it names none.
bool ParseTrackLanguage(const std::string& text, std::string& code);

/// Puts the choice of each input (by table index) whose list is not as found into audio and
/// subtitles; the others keep the job-wide choice.
void AddTrackChoices(const std::vector<InputTracks>& inputs, AudioChoice& audio, SubtitleOptions& subtitles);

/// The first line of every file of track choices, by which one of ours is known.
inline constexpr const char* kTrackChoicesFirstLine =
    "# The audio and subtitle tracks chosen for the inputs of the project beside this file.";
/// True when text is a file of track choices as TrackChoicesText writes them.
bool IsTrackChoicesText(const std::string& text);

/// The file beside project that keeps its inputs' track choices.
std::string TrackChoicesPath(const std::string& projectPath);
/// The text of that file: a section per input whose list is not as found; empty when none is.
std::string TrackChoicesText(const std::vector<InputTracks>& inputs);
/// One input's choices as the file keeps them.
struct SavedTracks {
    /// Its index in the project (from 0) and its path then.
    int input = -1;
    std::string path;
    /// The lines the file names; lines it leaves out keep their defaults.
    InputTracks tracks;
};
/// The choices text holds, input by input; what it cannot read is passed over.
std::vector<SavedTracks> ParseTrackChoices(const std::string& text);
