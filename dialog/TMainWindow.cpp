#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/Timeline.h"
#include "frame/TPreviewDib.h"
#include "imaging/TFullDib.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaMessages.h"
#include "media/MediaOpen.h"
#include "platform/FileNameParts.h"
#include "platform/ModuleLoader.h"
#include "platform/PreviewReader.h"
#include "platform/ProgramLauncher.h"
#include "platform/WritableTarget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

/// Average character width of the dialog's font, in pixels.
constexpr int kAverageCharWidth = 6;

void CopyPath(char (&target)[kMaxPathSize], const std::string& text)
{
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(kMaxPathSize - 1));
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

} // namespace

TMainWindow::TMainWindow()
{
    std::fill(std::begin(outputType), std::end(outputType), kOutputVcd);
    // The template's split edit has the digits-only style.
    splitEdit.SetDigitsOnly(true);
    SetUpDownRanges();
    for (int row = 0; row < kTrackRows; ++row) {
        trackChecks.emplace_back(kIdTrackCheck1 + row, kAbsent);
        trackLanguageEdits.emplace_back(kIdTrackLanguage1 + row, kAbsent);
    }
}

TMainWindow::~TMainWindow()
{
    if (&CurrentMediaHost() == this) {
        runner.reset();
        CloseAllInputs();
        totalFrames = 0;
        totalAudioSamples = 0;
        SetMediaHost(nullptr);
    }
    if (EndEncoder)
        EndEncoder();
    UnloadModule(encoderModule);
    EncoderShow = nullptr;
    EncoderOption = nullptr;
}

bool TMainWindow::SetupWindow(const EncoderEntryPoints* injected)
{
    ClearMediaFileTable();
    sourceFrame = 0;
    totalFrames = 0;
    totalAudioSamples = 0;
    converting = false;
    stopFlag = false;
    playing = false;
    autoRefreshOutput = true;
    listExtent = 0;
    rightClickArmed = false;
    ClearInputList();
    outputEdit.Clear();
    outputFile[0] = '\0';
    // The window starts with the type and standard chosen last.
    std::fill(std::begin(outputType), std::end(outputType), lastOutputType);
    isPal = lastStandardPal;
    SetMediaHost(this);

    frameBuffer.reset(new (std::nothrow) TFullDib(this));
    previewBuffer.reset(new (std::nothrow) TFullDib(this));
    sourceReader.reset(new (std::nothrow) PreviewReader);
    outputReader.reset(new (std::nothrow) PreviewReader);
    if (!frameBuffer || !previewBuffer || !sourceReader || !outputReader) {
        ShowMessage(kPreviewDibsMessage, kPreviewDibsCaption);
        return false;
    }
    if (!LoadEncoder(injected))
        return false;
    if (EncoderInit() != 0) {
        ShowMessage(kInitFailedMessage, kStartupEncoderCaption);
        return false;
    }
    popupMenu = {{kIdMarkStart, kMarkStartItem}, {kIdMarkEnd, kMarkEndItem}};
    RefreshSettings();
    RefreshTotals();
    savedProjectContent = ProjectContent();
    return true;
}

bool TMainWindow::LoadEncoder(const EncoderEntryPoints* injected)
{
    EncoderEntryPoints points;
    if (injected) {
        points = *injected;
    } else {
        std::string errorText;
        encoderModule = LoadEncoderModule(points, errorText);
        if (!encoderModule) {
            ShowMessage(errorText.c_str(), kLoadEncoderCaption);
            return false;
        }
    }
    // The entry points found before a missing one stay set, so that teardown still
    // calls EndEncoder when it was found.
    if (!(EncoderInit = points.init)) {
        ShowMessage(kNoInitMessage, kStartupEncoderCaption);
        return false;
    }
    if (!(StartEncoder = points.start)) {
        ShowMessage(kNoStartMessage, kStartingEncoderCaption);
        return false;
    }
    if (!(EndEncoder = points.end)) {
        ShowMessage(kNoEndMessage, kStartingEncoderCaption);
        return false;
    }
    runner = std::make_unique<JobRunner>(job, *frameBuffer);
    runner->SetEncoder(points);
    if (!(EncoderShow = points.show)) {
        ShowMessage(kNoShowMessage, kStartingEncoderCaption);
        return false;
    }
    if (!(EncoderOption = points.option)) {
        ShowMessage(kNoOptionMessage, kStartupEncoderCaption);
        return false;
    }
    return true;
}

void TMainWindow::ShowMessage(const char* text, const char* caption)
{
    ::ShowMessage(text, caption);
}

void TMainWindow::ClearInputList()
{
    inputList.ClearList();
    listExtent = 0;
    inputTracks.clear();
}

void TMainWindow::RefreshSettings()
{
    // This window places the input list below the compact controls, so it is shown
    // rather than hidden; it takes clicks once there is an input to select.
    inputList.Show(true);
    inputList.Enable(inputCount > 0);
    RefreshInputLines();
    inputList.SetSelIndex(selectedInput);
    addButton.Enable(CanAct(kIdAdd));
    if (selectedInput == -1) {
        inputNameEdit.Clear();
    } else {
        inputNameEdit.SetText(LastPathPart(MediaFileTable[selectedInput].inputPath));
    }
    batchCheck.SetChecked(batchMode);
    batchCheck.Enable(inputCount == 0);
    removeButton.Enable(selectedInput >= 0);
    moveUpButton.Enable(selectedInput > 0);
    moveDownButton.Enable(selectedInput >= 0 && selectedInput < inputCount - 1);
    TRadioButton* radios[] = {&vcdRadio, &svcdRadio, &dvdRadio, &ntscRadio, &palRadio};
    if (selectedInput == -1) {
        for (TRadioButton* radio : radios)
            radio->Enable(false);
        splitEdit.Enable(false);
        splitEdit.SetText(std::to_string(splitSizeMB));
        splitCheck.Enable(false);
    } else {
        for (TRadioButton* radio : radios)
            radio->Enable(true);
        splitCheck.Enable(true);
        int type = outputType[selectedInput];
        vcdRadio.SetChecked(type == kOutputVcd);
        svcdRadio.SetChecked(type == kOutputSvcd);
        dvdRadio.SetChecked(type == kOutputDvd);
        palRadio.SetChecked(isPal);
        ntscRadio.SetChecked(!isPal);
        ReadSplitEdit(false);
        splitEdit.Enable(splitCheck.IsChecked());
    }
    ShowInputSettings();
    if (!playing)
        RefreshSourcePane();
}

void TMainWindow::RefreshTotals()
{
    if (!playing) {
        totalFrames = 0;
        totalAudioSamples = 0;
        UpdateAudioUsable();
        if (inputCount > 0) {
            if (batchMode) {
                totalFrames = MediaFileTable[currentInput].outputFrameCount;
                totalAudioSamples = MediaFileTable[currentInput].selSampleCount;
            } else {
                for (int i = 0; i < inputCount; ++i) {
                    totalFrames += MediaFileTable[i].outputFrameCount;
                    totalAudioSamples += MediaFileTable[i].selSampleCount;
                }
            }
            if (!AddressFrame())
                return;
            if (!batchMode && selectedInput >= 0) {
                int type = outputType[selectedInput];
                if (StandardFrameWidth(type) != 0) {
                    outputWidth = StandardFrameWidth(type);
                    outputHeight = StandardFrameHeight(type, isPal);
                }
            }
        }
    }
    if (inputCount > 0 && !playing) {
        previewButton.Enable(true);
        browseButton.Enable(true);
        outputEdit.SetText(batchMode ? MediaFileTable[currentInput].outputPath : outputFile);
        outputEdit.Enable(true);
    } else {
        previewButton.Enable(false);
        browseButton.Enable(false);
        if (!playing)
            outputEdit.Clear();
        outputEdit.Enable(false);
    }
    // Convert waits for a playback and has nothing to do without inputs; while a job runs
    // its state is the busy one.
    if (!converting)
        convertButton.Enable(CanAct(kIdConvert));
    ShowInputSettings();
    if (!playing)
        RefreshOutputPane();
    if (!converting)
        RefreshDiscUse();
}

void TMainWindow::UpdateAudioUsable()
{
    audioUsable = false;
    if (inputCount == 0 || audioInputCount == 0)
        return;
    if (batchMode) {
        const MediaFileRecord& record = MediaFileTable[currentInput];
        if (record.hasAudio)
            joinedAudioRate = record.batchAudioRate;
        // Each input's sound is judged when its job comes: the batch runs when any input
        // has sound, and leaves out, by name, those without. Every rate is resampled.
        for (int i = 0; i < inputCount && !audioUsable; ++i)
            audioUsable = InputSoundUsable(i);
        return;
    }
    audioUsable = true;
}

void TMainWindow::SettingChanged()
{
    if (autoRefreshOutput)
        RefreshOutputPane();
}

int TMainWindow::TextExtent(const std::string& text) const
{
    return static_cast<int>(text.size()) * kAverageCharWidth;
}

void TMainWindow::AddInputToList(const char* path)
{
    int line = inputList.AddString(path);
    inputList.SetSelIndex(line);
    ++inputCount;
    // Its tracks are read when they are first shown or asked for.
    inputTracks.resize(static_cast<std::size_t>(inputCount));
    inputTracks.back() = InputTracks{};
    int extent = TextExtent(path) + kAverageCharWidth;
    if (extent > listExtent) {
        listExtent = extent;
        if (inputList.GetHorizontalExtent() < listExtent)
            inputList.SetHorizontalExtent(listExtent);
    }
}

std::string TMainWindow::DerivedOutputName(const char* path) const
{
    if (!batchMode && outputFile[0] != '\0')
        return {};
    // Only the file name's own extension goes: a dot in a folder name stays.
    return WithoutExtension(path) + (batchMode ? ".mpg" : "_new.mpg");
}

bool TMainWindow::DerivedOutputFits(const char* path)
{
    const std::string name = DerivedOutputName(path);
    if (name.size() < static_cast<std::size_t>(kMaxPathSize))
        return true;
    const std::string shown = ShortenedPath(path);
    ShowMessage(FormatMessage(kOutputTooLongFormat, shown.c_str(), name.size(), kMaxPathSize - 1).c_str(),
                kConvertCaption);
    return false;
}

void TMainWindow::DeriveOutputName(const char* path)
{
    const std::string name = DerivedOutputName(path);
    if (name.empty() || name.size() >= static_cast<std::size_t>(kMaxPathSize))
        return;
    CopyPath(batchMode ? MediaFileTable[selectedInput].outputPath : outputFile, name);
}

std::string TMainWindow::InputLineText(int index) const
{
    const char* path = MediaFileTable[index].inputPath;
    if (!batchMode)
        return path;
    const int type = outputType[index];
    const char* name = type == kOutputDvd ? "DVD" : type == kOutputSvcd ? "SVCD" : "VCD";
    return FormatMessage(kBatchLineFormat, path, name);
}

void TMainWindow::RefreshInputLines()
{
    if (inputList.Count() != inputCount)
        return;
    for (int i = 0; i < inputCount; ++i)
        inputList.SetString(i, InputLineText(i));
}

void TMainWindow::DeleteInputLine(int index)
{
    inputList.DeleteString(index);
    if (index >= 0 && static_cast<std::size_t>(index) < inputTracks.size())
        inputTracks.erase(inputTracks.begin() + index);
    if (index < 0 || index >= kMaxInputs)
        return;
    std::copy(outputType + index + 1, outputType + kMaxInputs, outputType + index);
    outputType[kMaxInputs - 1] = lastOutputType;
}

void TMainWindow::OutputTypeClicked(int type)
{
    if (selectedInput >= 0) {
        // A joined conversion writes one output: its type is every slot's, so the radios show
        // what Convert writes whichever input is selected.
        if (batchMode)
            outputType[selectedInput] = type;
        else
            std::fill(std::begin(outputType), std::end(outputType), type);
        lastOutputType = type;
        RefreshInputLines();
        outputWidth = StandardFrameWidth(type);
        outputHeight = StandardFrameHeight(type, isPal);
        const std::string name = WithoutExtension(outputFile);
        // A name one extension too long for the buffer keeps the one it has.
        if (name.size() + 4 < static_cast<std::size_t>(kMaxPathSize))
            CopyPath(outputFile, name + ".mpg");
    }
    RefreshTotals();
}

void TMainWindow::StandardClicked(bool pal)
{
    isPal = pal;
    lastStandardPal = pal;
    if (selectedInput >= 0) {
        int type = outputType[selectedInput];
        if (StandardFrameWidth(type) != 0) {
            outputWidth = StandardFrameWidth(type);
            outputHeight = StandardFrameHeight(type, isPal);
        }
    }
    RefreshTotals();
}

void TMainWindow::BrowseCommand()
{
    if (converting)
        return;
    char title[kMaxPathSize];
    std::snprintf(title, sizeof title, kBrowseDialogTitleFormat, appTitle);
    FileDialogRequest request;
    request.title = title;
    request.filter = kBrowseDialogFilter;
    request.save = true;
    request.ignoreCase = true;
    std::string path;
    if (!CurrentUserPrompt().AskFileName(request, path))
        return;
    // Said now, not after the whole job has run and its result cannot be put in place.
    const std::string problem = OutputWriteProblem(path);
    if (!problem.empty()) {
        ShowMessage(FormatMessage(kUnwritableOutputFormat, path.c_str(), problem.c_str()).c_str(),
                    kUnwritableOutputCaption);
        return;
    }
    OutputChosen(path.c_str());
}

void TMainWindow::OutputChosen(const char* path)
{
    // Batch jobs write to each input's own name, a joined job to the dialog's one.
    char (&target)[kMaxPathSize] =
        batchMode && selectedInput >= 0 ? MediaFileTable[selectedInput].outputPath : outputFile;
    if (!CheckPathFits(path, kConvertCaption))
        return;
    CopyPath(target, path);
    outputEdit.SetText(target);
}

void TMainWindow::PreviewCommand()
{
    if (selectedInput == -1) {
        ShowMessage(kNoInputMessage, kConvertCaption);
        return;
    }
    StartProgram({kDesktopOpener, MediaFileTable[selectedInput].inputPath});
}

bool TMainWindow::ConfirmLeaving()
{
    if (leaveConfirmed)
        return true;
    // Once the user has agreed, the close that follows does not ask again.
    if (converting)
        leaveConfirmed = AskYesNo(kLeaveDuringJobMessage, kLeaveCaption);
    else if (!HasUnsavedChanges())
        return true;
    else if (projectPath.empty())
        leaveConfirmed = AskYesNo(kLeaveUnsavedMessage, kLeaveCaption);
    else
        leaveConfirmed = AskYesNo(FormatMessage(kLeaveUnsavedFormat, projectPath.c_str()).c_str(), kLeaveCaption);
    return leaveConfirmed;
}

bool TMainWindow::ExitCommand()
{
    if (playing) {
        stopPlayback = true;
        return false;
    }
    if (!ConfirmLeaving())
        return false;
    // Exit removes the selected input before the close, which must not take that for a change.
    leaveConfirmed = true;
    // The dialog and the encoder module must outlive a running job: it stops at its next
    // frame, and the close follows once StartEncoder has returned.
    if (converting) {
        cancelToken.Request();
        if (runner)
            runner->PassCancelOn();
        closeDeferred = true;
        return false;
    }
    if (selectedInput != -1)
        RemoveInput(selectedInput);
    return true;
}

void TMainWindow::SplitClicked()
{
    splitEdit.Enable(splitCheck.IsChecked());
}
