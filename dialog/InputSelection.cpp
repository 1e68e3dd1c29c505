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
#include <cstring>
#include <string>
#include <utility>

namespace {

/// The extension of image lists, which the program reads itself.
constexpr const char* kImageListExtension = "lst";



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
    std::string path;
    if (!CurrentUserPrompt().AskFileName(request, path))
        return;
    // The window takes no command until the input is in the table: the probe
    // dispatches window messages, and a second open would fill the same slot.
    EnableMainWindow(false);
    if (replaceSelected)
        OpenPath(path.c_str());
    else
        AppendInput(path.c_str());
    EnableMainWindow(true);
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
