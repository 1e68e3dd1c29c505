// The track list of the extended view: the selected input's audio streams and
// subtitle sources, each with a box (the track goes to the disc) and its
// language, Add subtitles, and the choices kept beside a project file.
#include "dialog/TMainWindow.h"

#include "app/UserPrompt.h"
#include "media/MediaMessages.h"
#include "platform/FileNameParts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr const char* kInvalidEntryCaption = "invalid entry";
constexpr const char* kSaveErrorCaption = "Project save error";

/// The line shown in row, or null when the row shows none.
TrackLine* LineOfRow(std::vector<InputTracks>& inputs, int input, int row)
{
    if (input < 0 || static_cast<std::size_t>(input) >= inputs.size() || row < 0)
        return nullptr;
    std::vector<TrackLine>& lines = inputs[static_cast<std::size_t>(input)].lines;
    return static_cast<std::size_t>(row) < lines.size() ? &lines[static_cast<std::size_t>(row)] : nullptr;
}

} // namespace

InputTracks& TMainWindow::TracksOf(int index)
{
    if (inputTracks.size() < static_cast<std::size_t>(inputCount))
        inputTracks.resize(static_cast<std::size_t>(inputCount));
    InputTracks& tracks = inputTracks.at(static_cast<std::size_t>(index));
    const MediaFileRecord& record = MediaFileTable[index];
    if (!tracks.listed || tracks.path != record.inputPath)
        tracks = ListInputTracks(record.inputPath, record.isMediaFile, {});
    return tracks;
}

void TMainWindow::RefreshTrackList()
{
    // The rows come with the extended view; without them nothing is read.
    if (!addSubtitlesButton.Exists())
        return;
    const bool input = selectedInput >= 0 && selectedInput < inputCount;
    const InputTracks* tracks = input ? &TracksOf(selectedInput) : nullptr;
    int audioNumber = 0;
    int subtitleNumber = 0;
    for (int row = 0; row < kTrackRows; ++row) {
        TCheckBox& box = trackChecks[static_cast<std::size_t>(row)];
        TEdit& language = trackLanguageEdits[static_cast<std::size_t>(row)];
        const bool shown = tracks && static_cast<std::size_t>(row) < tracks->lines.size();
        box.Show(shown);
        language.Show(shown);
        if (!shown)
            continue;
        const TrackLine& line = tracks->lines[static_cast<std::size_t>(row)];
        box.SetCaption(TrackCaption(line, line.subtitle ? ++subtitleNumber : ++audioNumber));
        box.SetChecked(line.included);
        language.SetText(line.language);
    }
    addSubtitlesButton.Enable(input && MediaFileTable[selectedInput].isMediaFile);
}

void TMainWindow::TrackCheckClicked(int id)
{
    const int row = id - kIdTrackCheck1;
    if (TrackLine* line = LineOfRow(inputTracks, selectedInput, row))
        line->included = trackChecks[static_cast<std::size_t>(row)].IsChecked();
    RefreshTrackList();
}

void TMainWindow::TrackLanguageEntered(int id)
{
    const int row = id - kIdTrackLanguage1;
    TrackLine* line = LineOfRow(inputTracks, selectedInput, row);
    if (!line)
        return;
    TEdit& edit = trackLanguageEdits[static_cast<std::size_t>(row)];
    std::string code;
    if (!ParseTrackLanguage(edit.GetText(), code)) {
        ShowMessage(FormatMessage(kTrackLanguageFormat, edit.GetText().c_str()).c_str(), kInvalidEntryCaption);
        edit.SetText(line->language);
        return;
    }
    line->language = code;
    edit.SetText(code);
}

bool TMainWindow::AddSubtitleFile(int index, const std::string& path)
{
    if (index < 0 || index >= inputCount || !MediaFileTable[index].isMediaFile)
        return false;
    InputTracks& tracks = TracksOf(index);
    const bool listed = std::any_of(tracks.lines.begin(), tracks.lines.end(), [&](const TrackLine& line) {
        return line.subtitle && line.source.stream < 0 && line.source.path == path;
    });
    if (listed)
        return false;
    std::vector<GivenSubtitleFile> added = AddedSubtitleFiles(tracks);
    // The name's language, or none: an unknown language stays unknown.
    added.push_back({path, FileNameLanguage(path)});
    InputTracks relisted = ListInputTracks(tracks.path, true, added);
    KeepTrackChoices(tracks, relisted);
    tracks = std::move(relisted);
    return true;
}

void TMainWindow::AddSubtitlesCommand()
{
    if (playing || converting || selectedInput < 0)
        return;
    FileDialogRequest request;
    request.title = kAddSubtitlesTitle;
    request.filter = kSubtitleFileFilter;
    request.ignoreCase = true;
    request.multiple = true;
    request.folderKey = kSubtitleFolderKey;
    std::vector<std::string> paths;
    if (!CurrentUserPrompt().AskFileNames(request, paths))
        return;
    for (const std::string& path : paths)
        AddSubtitleFile(selectedInput, path);
    RefreshTrackList();
}

bool TMainWindow::SaveTrackChoices(const std::string& path)
{
    const std::string sidecar = TrackChoicesPath(path);
    const std::string text = TrackChoicesText(inputTracks);
    // The name is ours, not the user's: a file there that is not one of ours is never replaced.
    std::error_code error;
    const bool present = std::filesystem::exists(sidecar, error);
    if (present) {
        std::ifstream existing(sidecar, std::ios::binary);
        std::string head(std::char_traits<char>::length(kTrackChoicesFirstLine), '\0');
        existing.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(existing.gcount()));
        if (!std::filesystem::is_regular_file(sidecar, error) || !IsTrackChoicesText(head)) {
            if (text.empty())
                return true;
            ShowMessage(FormatMessage(kTrackChoicesNotOursFormat, sidecar.c_str()).c_str(), kSaveErrorCaption);
            return false;
        }
    }
    if (text.empty()) {
        // No choice to keep: a file left from an earlier save would bring back old ones.
        if (present)
            std::filesystem::remove(sidecar, error);
        return true;
    }
    // Written beside it and renamed over it, so that a failed write leaves the old file whole
    // and nothing half written.
    std::string temporary = sidecar + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    bool written = descriptor >= 0;
    if (written) {
        // mkstemp makes it for its owner alone; it gets the mode a file made here would.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        written = ::close(descriptor) == 0 && written;
        written = written && std::rename(temporary.c_str(), sidecar.c_str()) == 0;
        if (!written)
            std::remove(temporary.c_str());
    }
    if (!written) {
        ShowMessage(FormatMessage(kTrackChoicesWriteFormat, sidecar.c_str()).c_str(), kSaveErrorCaption);
        return false;
    }
    return true;
}

void TMainWindow::RestoreTrackChoices(const std::string& path)
{
    std::ifstream file(TrackChoicesPath(path), std::ios::binary);
    if (!file)
        return;
    std::ostringstream text;
    text << file.rdbuf();
    for (const SavedTracks& saved : ParseTrackChoices(text.str())) {
        if (saved.input < 0 || saved.input >= inputCount)
            continue;
        // The input the choices were made for; a project moved with its inputs keeps them too.
        const std::string live = MediaFileTable[saved.input].inputPath;
        if (saved.path != live && LastPathPart(saved.path) != LastPathPart(live))
            continue;
        InputTracks& tracks = TracksOf(saved.input);
        std::vector<GivenSubtitleFile> added;
        for (const TrackLine& line : saved.tracks.lines)
            if (line.subtitle && line.added)
                added.push_back({line.source.path, line.language});
        InputTracks relisted = ListInputTracks(tracks.path, MediaFileTable[saved.input].isMediaFile, added);
        KeepTrackChoices(saved.tracks, relisted);
        tracks = std::move(relisted);
    }
}
