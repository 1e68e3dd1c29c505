// Project files (".qpf"): the inputs with their per-input settings and the
// output settings, saved as a 285-byte header and the record images of the
// media file table, little-endian, and opened again from the inputs' paths.
#include "dialog/ProjectFiles.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/Timeline.h"
#include "convert/VideoSupply.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaMessages.h"
#include "media/MediaOpen.h"
#include "platform/InputFile.h"
#include "dialog/FrameRangeSettings.h"
#include "dialog/TMainWindow.h"
#include "platform/FileNameParts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kProjectFilter = "QUENBAR projects (*.qpf)|*.qpf|All files (*)|*|";
constexpr const char* kReplaceProjectFormat = "%s already exists. Replace it?";
constexpr const char* kReplaceProjectCaption = "Save project";

// The type and standard of each input's output ride in two alignment bytes of its record
// image, which readers of the layout skip: the layout itself stays as it is. Zero there (a
// file written before they were kept) means "not recorded".
constexpr int kTypeByte = 959;
constexpr int kStandardByte = 946;
constexpr uint8_t kStandardNtsc = 1;
constexpr uint8_t kStandardPal = 2;
/// Where a record image keeps previewFrame, the frame its source pane shows.
constexpr std::size_t kPreviewFrameOffset = 1000;
constexpr const char* kOpenProjectTitleFormat = "%s - open project file";
constexpr const char* kSaveProjectTitleFormat = "%s - save project file";

constexpr const char* kSaveErrorCaption = "Project save error";
constexpr const char* kOpenErrorCaption = "Project open error";
constexpr const char* kCannotCreateFormat = "Unable to save project to file %s.";
constexpr const char* kCannotWriteFormat = "Unable to write to project file %s.";
constexpr const char* kCannotOpenFormat = "Unable to open project file %s.";
constexpr const char* kCannotReadFormat = "Unable to read from project file %s.";
constexpr const char* kTooManyInputsFormat =
    "The project file %s names %d inputs; a project holds 0 to %d inputs. Nothing was opened.";
constexpr const char* kMissingInputFormat =
    "The input %s of the project does not exist, but %s lies beside the project file. Open that file instead?";
constexpr const char* kMissingInputCaption = "Project open";
constexpr const char* kUnterminatedPathFormat =
    "The project file %s: %s fills all %d bytes of its field without an end; nothing was opened.";
constexpr const char* kTooManyFramesFormat =
    "The project file %s gives input %d %lld frames on the timeline; an input can hold at most %d.";

/// Bounds a restored setting is brought into (the edits' own bounds).
constexpr int32_t kMaxRepeat = 32768;
constexpr int32_t kMaxCrop = 9999;
constexpr int32_t kMinOutputSize = 2;
constexpr int32_t kMaxOutputWidth = 1920;
constexpr int32_t kMaxOutputHeight = 1152;

void PutInt(uint8_t* at, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt(const uint8_t* at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// The folder of path without its final '/'; "." for a name without a folder.
std::string FolderOf(const std::string& path)
{
    const std::string folder = FolderPart(path);
    return folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1);
}

/// The record's path as a string (ReadRecordImage has checked its terminator).
std::string StoredPath(const MediaFileRecord& record)
{
    return std::string(record.inputPath);
}

/// The refusal of a project whose header or record n (from 1; 0 for the header) holds a path
/// field without its terminator: such a path would name another file, or none.
void ShowUnterminatedPath(const std::string& project, int input)
{
    const std::string shown = ShortenedPath(project);
    const std::string field = input == 0 ? std::string("the output name") : "the path of input " + std::to_string(input);
    char text[kMaxPathSize + 200];
    std::snprintf(text, sizeof text, kUnterminatedPathFormat, shown.c_str(), field.c_str(), kMaxPathSize);
    ShowMessage(text, kOpenErrorCaption);
}

bool IsImageListPath(const std::string& path)
{
    std::string lowered = path;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find(".lst") != std::string::npos;
}

/// Copies the settings a project restores from stored into live, brought into the
/// bounds of the input as it was opened now (the file may have changed since, or the
/// project been edited by hand). False, with the refusal shown, when its range and repeat
/// would put more frames on the timeline than the record counts.
bool RestoreSettings(const MediaFileRecord& stored, MediaFileRecord& live, const std::string& project, int input)
{
    live.deinterlace = stored.deinterlace;
    live.flipVertical = stored.flipVertical;
    // At most one fit mode, in the order the frame supply looks at them: stretch, as is,
    // keep aspect.
    live.scaleStretch = stored.scaleStretch;
    live.scaleAsIs = stored.scaleAsIs && !live.scaleStretch;
    live.scaleKeepAspect = stored.scaleKeepAspect && !live.scaleStretch && !live.scaleAsIs;
    live.cropLeft = std::clamp(stored.cropLeft, 0, kMaxCrop);
    live.cropTop = std::clamp(stored.cropTop, 0, kMaxCrop);
    live.cropWidth = std::clamp(stored.cropWidth, 0, kMaxCrop);
    live.cropHeight = std::clamp(stored.cropHeight, 0, kMaxCrop);
    // A crop larger than the picture keeps the part on it; one wholly beside it is none.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (live.cropWidth != 0 && live.cropHeight != 0 && live.width() > 0 && live.height() > 0) {
        if (!CropInsidePicture(live, live.width(), live.height(), left, top, width, height))
            left = top = width = height = 0;
        live.cropLeft = left;
        live.cropTop = top;
        live.cropWidth = width;
        live.cropHeight = height;
    }
    const int32_t first = live.firstFrame;
    const int32_t last = std::max(live.lastFrame, first);
    live.selStartFrame = std::clamp(stored.selStartFrame, first, last);
    live.selEndFrame = std::clamp(stored.selEndFrame, live.selStartFrame, last);
    live.frameRepeat = std::clamp(stored.frameRepeat, 1, kMaxRepeat);
    live.previewFrame = std::clamp(stored.previewFrame, first, last);
    const long long frames =
        (static_cast<long long>(live.selEndFrame) - live.selStartFrame + 1) * live.frameRepeat;
    if (frames > INT32_MAX) {
        const std::string shown = ShortenedPath(project);
        char text[kMaxPathSize + 200];
        std::snprintf(text, sizeof text, kTooManyFramesFormat, shown.c_str(), input, frames, INT32_MAX);
        ShowMessage(text, kOpenErrorCaption);
        return false;
    }
    // The frame count follows from the range and the repeat; a stored count that
    // disagrees would put the timeline and the inputs out of step.
    live.outputFrameCount = OutputFrameCountOf(live.selStartFrame, live.selEndFrame, live.frameRepeat);
    // The sound follows from the range as well: the stored selection is not taken over,
    // so that a project saved with another rule, or edited by hand, still has the
    // sound of its selected frames under their pictures.
    SelectAudioRange(live);
    return true;
}

} // namespace

int64_t ProjectFileSize(int inputs)
{
    return kProjectHeaderSize + static_cast<int64_t>(inputs) * kRecordImageSize;
}

namespace {

/// The bytes of a project file of the window as it stands.
std::vector<uint8_t> ProjectBytes(const TMainWindow& window)
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(ProjectFileSize(inputCount)), 0);
    uint8_t* header = bytes.data();
    header[0] = batchMode ? 1 : 0;
    PutInt(header + 4, inputCount);
    PutInt(header + 8, selectedInput);
    PutInt(header + 12, currentFrame);
    std::memcpy(header + 16, window.outputFile, kMaxPathSize);
    PutInt(header + 276, outputWidth);
    PutInt(header + 280, outputHeight);
    header[284] = autoRefreshOutput ? 1 : 0;
    for (int i = 0; i < inputCount; ++i) {
        uint8_t* image = header + kProjectHeaderSize + static_cast<std::size_t>(i) * kRecordImageSize;
        WriteRecordImage(MediaFileTable[i], image);
        image[kTypeByte] = static_cast<uint8_t>(window.outputType[i]);
        image[kStandardByte] = window.isPal ? kStandardPal : kStandardNtsc;
    }
    return bytes;
}

/// The type and standard a project records for an input; 0 and -1 when it records none.
struct StoredChoice {
    int type = 0;
    int pal = -1;
};

StoredChoice ReadStoredChoice(const uint8_t image[kRecordImageSize])
{
    StoredChoice choice;
    const int type = image[kTypeByte];
    if (StandardFrameWidth(type) != 0)
        choice.type = type;
    if (image[kStandardByte] == kStandardNtsc || image[kStandardByte] == kStandardPal)
        choice.pal = image[kStandardByte] == kStandardPal ? 1 : 0;
    return choice;
}

/// The type and standard whose frame size a joined project's header gives (a file that
/// records no choice: the frame size followed the type and standard when it was saved).
StoredChoice ChoiceOfFrameSize(int32_t width, int32_t height)
{
    for (int type : {kOutputVcd, kOutputSvcd, kOutputDvd})
        for (bool pal : {false, true})
            if (StandardFrameWidth(type) == width && StandardFrameHeight(type, pal) == height)
                return {type, pal ? 1 : 0};
    return {};
}

/// Gives the window the types and standard the project records: in joined mode the one
/// output's (the first record's, or the header's frame size for a file that records none),
/// in batch mode each input's own. What the file does not record stays as it is.
void RestoreChoices(TMainWindow& window, const std::vector<StoredChoice>& choices, int32_t width, int32_t height)
{
    StoredChoice joined = choices.empty() ? StoredChoice{} : choices.front();
    if (!batchMode && joined.type == 0)
        joined = ChoiceOfFrameSize(width, height);
    if (!batchMode && joined.type != 0)
        std::fill(std::begin(window.outputType), std::end(window.outputType), joined.type);
    if (batchMode)
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].type != 0)
                window.outputType[i] = choices[i].type;
    if (joined.pal >= 0)
        window.isPal = joined.pal == 1;
    // The radios show them now, and the next window starts with them.
    lastOutputType = window.outputType[std::max(selectedInput, 0)];
    lastStandardPal = window.isPal;
}

} // namespace

std::string TMainWindow::ProjectContent() const
{
    std::vector<uint8_t> bytes = ProjectBytes(*this);
    // Selecting an input or showing another frame changes nothing a project restores.
    std::fill(bytes.begin() + 8, bytes.begin() + 16, 0);
    for (int i = 0; i < inputCount; ++i)
        PutInt(bytes.data() + kProjectHeaderSize + static_cast<std::size_t>(i) * kRecordImageSize + kPreviewFrameOffset, 0);
    // The track choices, which are kept beside the project file.
    return std::string(bytes.begin(), bytes.end()) + TrackChoicesText(inputTracks);
}

bool TMainWindow::HasUnsavedChanges() const
{
    if (inputCount == 0 && projectPath.empty())
        return false;
    return ProjectContent() != savedProjectContent;
}

void TMainWindow::RememberRecentProject(const std::string& path)
{
    std::error_code error;
    std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    if (error)
        absolute = path;
    recentProjects.erase(std::remove(recentProjects.begin(), recentProjects.end(), absolute), recentProjects.end());
    recentProjects.insert(recentProjects.begin(), absolute);
    if (recentProjects.size() > static_cast<std::size_t>(kRecentProjectCount))
        recentProjects.resize(kRecentProjectCount);
}

void TMainWindow::OpenRecentProjectCommand(int id)
{
    const std::size_t at = static_cast<std::size_t>(id - kIdRecentProject1);
    if (playing || id < kIdRecentProject1 || at >= recentProjects.size())
        return;
    const std::string path = recentProjects[at];
    // A project that is gone is said so once and leaves the menu.
    if (!OpenProject(path) && !IsFile(path))
        recentProjects.erase(recentProjects.begin() + static_cast<std::ptrdiff_t>(at));
}

void TMainWindow::SaveProjectCommand()
{
    char title[128];
    std::snprintf(title, sizeof title, kSaveProjectTitleFormat, appTitle);
    FileDialogRequest request;
    request.title = title;
    request.filter = kProjectFilter;
    request.save = true;
    request.ignoreCase = true;
    std::string path;
    if (!CurrentUserPrompt().AskFileName(request, path))
        return;
    // Found again by its extension: the Open project dialog shows ".qpf" files. The dialog
    // asked about replacing the name as typed, not the one with the extension.
    if (ExtensionDot(path) == std::string::npos) {
        path += std::string(".") + kProjectExtension;
        std::error_code error;
        if (std::filesystem::exists(path, error)
            && !AskYesNo(FormatMessage(kReplaceProjectFormat, path.c_str()).c_str(), kReplaceProjectCaption))
            return;
    }
    SaveProject(path);
}

bool TMainWindow::SaveProject(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        ShowMessage(FormatMessage(kCannotCreateFormat, path.c_str()).c_str(), kSaveErrorCaption);
        return false;
    }
    const std::vector<uint8_t> bytes = ProjectBytes(*this);
    // Header first, then each record, every write checked.
    bool written = std::fwrite(bytes.data(), 1, kProjectHeaderSize, file) == kProjectHeaderSize;
    for (int i = 0; written && i < inputCount; ++i)
        written = std::fwrite(bytes.data() + kProjectHeaderSize + static_cast<std::size_t>(i) * kRecordImageSize, 1,
                              kRecordImageSize, file)
                  == kRecordImageSize;
    // A write that fails only when the buffer is flushed fails here.
    if (std::fclose(file) != 0)
        written = false;
    if (!written) {
        ShowMessage(FormatMessage(kCannotWriteFormat, path.c_str()).c_str(), kSaveErrorCaption);
        return false;
    }
    // The project file keeps its layout; the inputs' track choices go to a file beside it.
    if (!SaveTrackChoices(path))
        return false;
    projectPath = path;
    if (projectNameDisplay.Exists())
        projectNameDisplay.SetText(projectPath);
    savedProjectContent = ProjectContent();
    RememberRecentProject(path);
    return true;
}

void TMainWindow::OpenProjectCommand()
{
    if (playing)
        return;
    char title[128];
    std::snprintf(title, sizeof title, kOpenProjectTitleFormat, appTitle);
    FileDialogRequest request;
    request.title = title;
    request.filter = kProjectFilter;
    request.save = false;
    request.ignoreCase = true;
    std::string path;
    if (!CurrentUserPrompt().AskFileName(request, path))
        return;
    OpenProject(path);
}

bool TMainWindow::OpenProject(const std::string& path, int modeOverride)
{
    const bool batchBefore = batchMode;
    if (playing)
        return false;
    // A FIFO as project would hold the open until someone writes to it.
    FILE* file = OpenInputFile(path.c_str(), "rb");
    if (!file && errno == EINVAL) {
        ShowMessage((path + ": " + kNotRegularFile).c_str(), kOpenErrorCaption);
        return false;
    }
    if (!file) {
        ShowMessage(FormatMessage(kCannotOpenFormat, path.c_str()).c_str(), kOpenErrorCaption);
        return false;
    }
    // The whole file is read and checked before any input is removed, so that a
    // short or foreign file leaves the dialog as it was.
    uint8_t header[kProjectHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::fclose(file);
        ShowMessage(FormatMessage(kCannotReadFormat, path.c_str()).c_str(), kOpenErrorCaption);
        return false;
    }
    const bool savedBatch = modeOverride >= 0 ? modeOverride == 1 : header[0] != 0;
    const int32_t count = GetInt(header + 4);
    const int32_t savedSelection = GetInt(header + 8);
    const int32_t savedFrame = GetInt(header + 12);
    char savedOutput[kMaxPathSize];
    std::memcpy(savedOutput, header + 16, kMaxPathSize);
    // The output name is only taken over outside batch mode.
    if (!savedBatch && !std::memchr(savedOutput, '\0', kMaxPathSize)) {
        std::fclose(file);
        ShowUnterminatedPath(path, 0);
        return false;
    }
    const int32_t savedWidth = GetInt(header + 276);
    const int32_t savedHeight = GetInt(header + 280);
    const bool savedAutoRefresh = header[284] != 0;
    if (count < 0 || count > kMaxInputs) {
        std::fclose(file);
        char text[kMaxPathSize + 200];
        std::snprintf(text, sizeof text, kTooManyInputsFormat, ShortenedPath(path).c_str(), count, kMaxInputs);
        ShowMessage(text, kOpenErrorCaption);
        return false;
    }
    std::vector<MediaFileRecord> stored(static_cast<std::size_t>(count));
    std::vector<StoredChoice> choices(static_cast<std::size_t>(count));
    int recordNumber = 0;
    for (MediaFileRecord& record : stored) {
        ++recordNumber;
        uint8_t image[kRecordImageSize];
        if (std::fread(image, 1, sizeof image, file) != sizeof image) {
            std::fclose(file);
            ShowMessage(FormatMessage(kCannotReadFormat, path.c_str()).c_str(), kOpenErrorCaption);
            return false;
        }
        // Only the path and the settings are used; the handle fields come back null
        // and are never looked at.
        if (!ReadRecordImage(image, record)) {
            std::fclose(file);
            ShowUnterminatedPath(path, recordNumber);
            return false;
        }
        choices[static_cast<std::size_t>(recordNumber - 1)] = ReadStoredChoice(image);
    }
    std::fclose(file);

    while (inputCount > 0)
        RemoveInput(inputCount - 1);
    ClearSourcePane();
    // Each input is opened in the mode of the project (batch inputs get their own
    // audio buffer and output name).
    batchMode = savedBatch;

    auto fail = [&]() {
        while (inputCount > 0)
            RemoveInput(inputCount - 1);
        batchMode = batchBefore;
        RefreshSettings();
        RefreshTotals();
        return false;
    };

    const std::string projectFolder = FolderOf(path);
    for (const MediaFileRecord& record : stored) {
        std::string inputPath = StoredPath(record);
        // A project moved with its inputs: a missing input whose name lies beside the
        // project file is offered in its place.
        if (!inputPath.empty() && !IsFile(inputPath)) {
            std::string beside = projectFolder + "/" + LastPathPart(inputPath);
            if (beside != inputPath && beside.size() < kMaxPathSize && IsFile(beside) &&
                AskYesNo(FormatMessage(kMissingInputFormat, inputPath.c_str(), beside.c_str()).c_str(), kMissingInputCaption))
                inputPath = beside;
        }
        // The path is only ever opened as an input.
        const int index = inputCount;
        if (!DerivedOutputFits(inputPath.c_str()))
            return fail();
        const bool opened =
            IsImageListPath(inputPath) ? OpenImageList(inputPath.c_str()) : OpenMediaFile(inputPath.c_str());
        if (!opened)
            return fail();
        AddInputToList(inputPath.c_str());
        DeriveOutputName(inputPath.c_str());
        CloseInput(index);
    }
    for (int i = 0; i < inputCount; ++i) {
        if (!RestoreSettings(stored[static_cast<std::size_t>(i)], MediaFileTable[i], path, i + 1))
            return fail();
    }
    RestoreTrackChoices(path);

    projectPath = path;
    if (projectNameDisplay.Exists())
        projectNameDisplay.SetText(projectPath);
    if (!batchMode) {
        std::memcpy(outputFile, savedOutput, kMaxPathSize);
        // A size no MPEG stream can have is not taken over.
        if (savedWidth >= kMinOutputSize && savedWidth <= kMaxOutputWidth && savedHeight >= kMinOutputSize &&
            savedHeight <= kMaxOutputHeight) {
            outputWidth = savedWidth;
            outputHeight = savedHeight;
        }
    }
    RestoreChoices(*this, choices, savedWidth, savedHeight);
    autoRefreshOutput = savedAutoRefresh;
    inputList.SetSelIndex(savedSelection);
    selectedInput = inputList.GetSelIndex();
    // A selection that names no input would leave inputs with none selected, which
    // no command expects: the first input is selected then.
    if (selectedInput < 0 && inputCount > 0) {
        inputList.SetSelIndex(0);
        selectedInput = 0;
    }
    if (selectedInput >= 0 && !OpenInput(selectedInput))
        return fail();
    currentFrame = savedFrame;
    if (currentInput != selectedInput && currentInput >= 0 && currentInput < inputCount && !OpenInput(currentInput))
        return fail();
    if (selectedInput >= 0) {
        std::string name = MediaFileTable[selectedInput].inputPath;
        inputNameEdit.SetText(LastPathPart(name));
    } else {
        inputNameEdit.Clear();
    }
    RefreshSettings();
    RefreshTotals();
    savedProjectContent = ProjectContent();
    RememberRecentProject(path);
    return true;
}
