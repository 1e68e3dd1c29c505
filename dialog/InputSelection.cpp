// Choosing the inputs: Open (replaces the selected input), Add (appends),
// Remove, Move up and Move down, and selecting an input in the visible list.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/Timeline.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaMessages.h"
#include "media/MediaOpen.h"
#include "platform/DemuxerExtensions.h"
#include "platform/FileNameParts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The extension of image lists, which the program reads itself.
constexpr const char* kImageListExtension = "lst";
/// A file whose open failed without saying why.
constexpr const char* kNotOpenedFormat = "%s could not be opened.";
/// The caption of the box that tells several opens, when none of them gave one.
constexpr const char* kSeveralOpenedCaption = "open file error";

/// The file's extension is ext, in any case.
bool HasExtension(const std::string& path, const char* ext)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const std::string own = path.substr(dot + 1);
    return own.size() == std::strlen(ext)
           && std::equal(own.begin(), own.end(), ext, [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              });
}

/// What the opens of one file said, for the box that tells them all.
struct FileReport {
    std::string path;
    std::vector<CollectedMessages::Entry> said;
    bool failed = false;
};

/// One paragraph per file: its messages, with the file named first unless they name it.
std::string ReportText(const std::vector<FileReport>& reports, int failed, int files)
{
    std::string text;
    if (failed > 0)
        text = FormatMessage(kSomeNotOpenedFormat, failed, files);
    for (const FileReport& report : reports) {
        std::string said;
        for (const CollectedMessages::Entry& entry : report.said)
            said += (said.empty() ? "" : "\n") + entry.text;
        if (said.empty())
            said = FormatMessage(kNotOpenedFormat, report.path.c_str());
        else if (said.find(report.path) == std::string::npos && said.find(LastPathPart(report.path)) == std::string::npos)
            said = report.path + ": " + said;
        text += (text.empty() ? "" : "\n\n") + said;
    }
    return text;
}

/// The caption of the first failure that gave one, else of the first message.
std::string ReportCaption(const std::vector<FileReport>& reports)
{
    for (bool failures : {true, false})
        for (const FileReport& report : reports)
            if (report.failed == failures && !report.said.empty() && !report.said.front().caption.empty())
                return report.said.front().caption;
    return kSeveralOpenedCaption;
}

} // namespace

std::string TMainWindow::OpenDialogFilter()
{
    std::vector<std::string> extensions = DemuxerExtensions();
    extensions.push_back(kImageListExtension);
    // The video entry's own patterns, so that every file it shows is also shown here.
    for (const char* own : {"avi", "avs", "divx", "mpg", "mpeg"})
        extensions.push_back(own);
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    std::string patterns;
    for (const std::string& extension : extensions) {
        if (!patterns.empty())
            patterns += ';';
        patterns += "*." + extension;
    }
    return std::string(kAllSupportedDescription) + "|" + patterns + "|" + kOpenDialogFilter;
}

bool TMainWindow::AppendInput(const char* path)
{
    std::string lowered = path;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Every path this input brings must fit its buffer before anything is opened.
    if (!CheckPathFits(path, kConvertCaption) || !DerivedOutputFits(path))
        return false;
    const int index = inputCount;
    bool opened = lowered.find(".lst") != std::string::npos ? OpenImageList(path) : OpenMediaFile(path);
    if (!opened)
        return false;
    // A new input of a batch is converted to the type chosen last; a joined output has one
    // type, which every slot holds already.
    if (batchMode && index < kMaxInputs)
        outputType[index] = lastOutputType;
    AddInputToList(path);
    DeriveOutputName(path);
    RefreshSettings();
    currentFrame = batchMode ? 0 : FramePosition(totalFrames);
    RefreshTotals();
    inputNameEdit.SetText(LastPathPart(path));
    return true;
}

bool TMainWindow::OpenPath(const char* chosenPath)
{
    if (playing)
        return false;
    if (selectedInput != -1)
        RemoveInput(selectedInput);
    // The path keeps its case: names differ by case on this system, and a lower-cased
    // path would name another file or none.
    return AppendInput(chosenPath);
}

void TMainWindow::AskAndOpen(const char* title, bool replaceSelected)
{
    if (playing || converting || !windowEnabled)
        return;
    const std::string filter = OpenDialogFilter();
    FileDialogRequest request;
    request.title = title;
    request.filter = filter.c_str();
    request.ignoreCase = true;
    request.multiple = true;
    request.folderKey = kInputFolderKey;
    std::vector<std::string> paths;
    if (!CurrentUserPrompt().AskFileNames(request, paths) || paths.empty())
        return;
    // The window takes no command until the inputs are in the table: the probe
    // dispatches window messages, and a second open would fill the same slot.
    EnableMainWindow(false);
    OpenPaths(paths, replaceSelected);
    EnableMainWindow(true);
}

int TMainWindow::OpenPaths(const std::vector<std::string>& paths, bool replaceSelected)
{
    if (playing || paths.empty())
        return 0;
    std::vector<std::string> projects;
    std::vector<std::string> inputs;
    for (const std::string& path : paths)
        (HasExtension(path, kProjectExtension) ? projects : inputs).push_back(path);
    // One file says what it has to say as it always did, box by box.
    if (paths.size() == 1) {
        if (!projects.empty())
            return OpenProject(projects.front()) ? inputCount : 0;
        return (replaceSelected ? OpenPath(paths.front().c_str()) : AppendInput(paths.front().c_str())) ? 1 : 0;
    }
    std::vector<FileReport> reports;
    int failed = 0;
    int added = 0;
    {
        CollectedMessages collected;
        auto told = [&](const std::string& path, bool opened) {
            FileReport report{path, collected.Take(), !opened};
            failed += opened ? 0 : 1;
            if (report.failed || !report.said.empty())
                reports.push_back(std::move(report));
        };
        bool replace = replaceSelected;
        for (std::size_t i = 0; i < projects.size(); ++i) {
            if (i > 0) {
                ShowMessage((projects[i] + ": " + kOneProjectAtATime).c_str(), kSeveralOpenedCaption);
                told(projects[i], false);
                continue;
            }
            const bool opened = OpenProject(projects[i]);
            added += opened ? inputCount : 0;
            // The project has replaced every input: the files after it are added to it.
            replace = replace && !opened;
            told(projects[i], opened);
        }
        for (const std::string& path : inputs) {
            const bool opened = replace ? OpenPath(path.c_str()) : AppendInput(path.c_str());
            replace = false;
            added += opened ? 1 : 0;
            told(path, opened);
        }
    }
    if (!reports.empty())
        ShowMessage(ReportText(reports, failed, static_cast<int>(paths.size())).c_str(),
                    ReportCaption(reports).c_str());
    return added;
}

bool TMainWindow::OpenDroppedFiles(const std::vector<std::string>& paths)
{
    if (!windowEnabled || converting || playing || Authoring() || paths.empty())
        return false;
    EnableMainWindow(false);
    OpenPaths(paths, false);
    EnableMainWindow(true);
    // As after any command: what the opens posted, and the disc the inputs now make.
    if (dispatchDepth == 0) {
        AfterCommand();
        RefreshDiscUse();
        RefreshTrackList();
    }
    return true;
}

bool TMainWindow::InputPathEntered()
{
    if (playing || converting || !windowEnabled)
        return false;
    std::string typed = inputNameEdit.GetText();
    const std::size_t first = typed.find_first_not_of(" \t");
    const std::size_t last = typed.find_last_not_of(" \t");
    typed = first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
    // The name shown of the selected input is no new path: Return then converts as elsewhere.
    const std::string shown = selectedInput >= 0 ? LastPathPart(MediaFileTable[selectedInput].inputPath) : "";
    if (typed.empty() || typed == shown)
        return false;
    if (typed.rfind("~/", 0) == 0) {
        if (const char* home = std::getenv("HOME"))
            typed = home + typed.substr(1);
    }
    struct stat info {};
    if (::stat(typed.c_str(), &info) != 0) {
        ShowMessage(FormatMessage(kNoSuchInputFormat, typed.c_str()).c_str(), kTypedPathCaption);
        return true;
    }
    EnableMainWindow(false);
    OpenPaths({typed}, true);
    EnableMainWindow(true);
    return true;
}

void TMainWindow::OpenCommand()
{
    AskAndOpen(kOpenDialogTitle, true);
}

void TMainWindow::AddCommand()
{
    AskAndOpen(kAddDialogTitle, false);
}

void TMainWindow::RemoveCommand()
{
    removePosted = false;
    if (playing || selectedInput == -1)
        return;
    RemoveInput(selectedInput);
}

void TMainWindow::MoveUpCommand()
{
    if (selectedInput > 0)
        MoveSelected(-1);
}

void TMainWindow::MoveDownCommand()
{
    if (selectedInput >= 0 && selectedInput < inputCount - 1)
        MoveSelected(+1);
}

void TMainWindow::MoveSelected(int step)
{
    if (playing)
        return;
    const int from = selectedInput;
    const int to = from + step;
    inputList.DeleteString(from);
    inputList.InsertString(MediaFileTable[from].inputPath, to);
    if (currentInput != selectedInput)
        CloseInput(currentInput);
    // Whole records change places, so an open stream moves with its input, and the type of
    // a batch input's own output moves with it: the list shows each input with its type.
    std::swap(MediaFileTable[from], MediaFileTable[to]);
    std::swap(outputType[from], outputType[to]);
    // So do its tracks and the choices made of them.
    if (inputTracks.size() < static_cast<std::size_t>(inputCount))
        inputTracks.resize(static_cast<std::size_t>(inputCount));
    std::swap(inputTracks[static_cast<std::size_t>(from)], inputTracks[static_cast<std::size_t>(to)]);
    selectedInput = to;
    currentInput = selectedInput;
    currentFrame = batchMode ? 0 : FramePosition(FirstTimelineFrameOf(selectedInput));
    inputList.SetSelIndex(selectedInput);
    RefreshSettings();
    RefreshTotals();
}

void TMainWindow::InputListSelected(int index)
{
    if (playing || index < 0 || index >= inputCount || index == selectedInput) {
        inputList.SetSelIndex(selectedInput);
        return;
    }
    // Only the selected and the current input stay open at rest.
    if (selectedInput != currentInput)
        CloseInput(selectedInput);
    if (currentInput != index)
        CloseInput(currentInput);
    selectedInput = index;
    currentInput = index;
    if (!OpenInput(index)) {
        PostRemoveCommand();
        return;
    }
    currentFrame = batchMode ? 0 : FramePosition(FirstTimelineFrameOf(index));
    RefreshSettings();
    RefreshTotals();
}
