// The selected input's frame range and repeat, the picture settings, the
// commands that mark the current frame. Each handler reads and
// writes its control only when the layout places it; otherwise the record
// field the control mirrors stands for it.
#include "dialog/FrameRangeSettings.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/Timeline.h"
#include "dialog/TMainWindow.h"
#include "media/InputLifecycle.h"
#include "media/MediaMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/// Characters read from an edit unless the edit says otherwise.
constexpr std::size_t kEditTextLimit = 79;
/// The timeline frame edit and the repeat edit read fewer.
constexpr std::size_t kTimelineTextLimit = 44;
constexpr std::size_t kRepeatTextLimit = 19;

constexpr const char* kInvalidEntryCaption = "invalid entry";
constexpr const char* kStartFrameRangeFormat = "Invalid start frame number (%d .. %d).";
constexpr const char* kEndFrameRangeFormat = "Invalid end frame number (%d .. %d).";
constexpr const char* kFrameNumberRangeFormat = "Invalid frame number (%d .. %d).";
constexpr const char* kTimelineFrameRangeFormat = "Invalid frame number (0 .. %d).";
constexpr const char* kRepeatRangeMessage = "Invalid repeat value (0 .. 32767).";
/// Each selected frame is output at most 32768 times (the edit shows the repeat less one).
constexpr int kMaxRepeatEntry = 32767;

constexpr const char* kTooManyFramesFormat =
    "The input would put %lld frames on the timeline; an input can hold at most %d.";

/// False, with the refusal shown, when a selection from start to end shown repeat times
/// would put more frames on the timeline than the record's count holds.
bool FrameCountFits(int32_t start, int32_t end, int32_t repeat)
{
    const long long count = (static_cast<long long>(end) - start + 1) * repeat;
    if (count <= INT32_MAX)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, kTooManyFramesFormat, count, INT32_MAX);
    ShowMessage(text, kInvalidEntryCaption);
    return false;
}

std::string Decimal(int value)
{
    return std::to_string(value);
}


/// Writes text into edit when the layout places it.
void ShowIn(TEdit& edit, int value)
{
    if (edit.Exists())
        edit.SetText(Decimal(value));
}

} // namespace

bool ParseEntry(const std::string& text, long long& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    // A number too long for the edit's range is simply out of it.
    value = errno == ERANGE ? (parsed < 0 ? -1LL << 40 : 1LL << 40) : parsed;
    return true;
}

int32_t OutputFrameCountOf(int32_t start, int32_t end, int32_t repeat)
{
    const int64_t count = (static_cast<int64_t>(end) - start + 1) * repeat;
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
}

void SelectAudioRange(MediaFileRecord& record)
{
    // Counts past what an int32 field holds are held there (a very long file).
    auto toCount = [](double samples) {
        return static_cast<int32_t>(std::clamp(std::trunc(samples), 0.0, static_cast<double>(INT32_MAX)));
    };
    const int32_t selectedFrames = record.selEndFrame - record.selStartFrame + 1;
    if (record.isMediaFile && record.hasAudio && record.frameRate > 0.0) {
        // The audio under the selected source frames, at the input's own rate: it starts
        // under the first selected picture whatever the repeat. A repeat makes the
        // pictures last longer, not the sound; the job pads the rest of the input's
        // segment with silence, so the next input's sound starts under its pictures.
        const double samplesPerSourceFrame = record.audioFormat.nSamplesPerSec / record.frameRate;
        record.selStartSample = toCount(record.selStartFrame * samplesPerSourceFrame);
        record.selSampleCount = toCount(selectedFrames * samplesPerSourceFrame);
    } else {
        // A silent track (an image list, or a video without usable audio) lasts as long
        // as the input's frames on the timeline, repeats included.
        const double perFrame = std::max(record.samplesPerFrame, 0);
        record.selStartSample = toCount(record.selStartFrame * perFrame);
        record.selSampleCount = toCount(record.outputFrameCount * perFrame);
    }
    const int32_t available = std::max(record.sampleCount, 0);
    record.selStartSample = std::min(record.selStartSample, available);
    record.selSampleCount = std::min(record.selSampleCount, available - record.selStartSample);
}

void TMainWindow::EditFocusLost(int id)
{
    switch (id) {
    case kIdStartFrameEdit: StartFrameEntered(); break;
    case kIdEndFrameEdit: EndFrameEntered(); break;
    case kIdFrameNumberEdit: FrameNumberEntered(); break;
    case kIdTimelineFrameEdit: TimelineFrameEntered(); break;
    case kIdRepeatEdit: RepeatEntered(); break;
    case kIdCropLeftEdit:
    case kIdCropTopEdit:
    case kIdCropWidthEdit:
    case kIdCropHeightEdit: CropEntered(id); break;
    case kIdOutputWidthEdit:
    case kIdOutputHeightEdit: OutputSizeEntered(id); break;
    default: break;
    }
}

bool TMainWindow::ReadEntry(TEdit& edit, std::size_t maxChars, long long low, long long high,
                            const std::string& message, int stored, int& value)
{
    long long parsed = 0;
    if (!ParseEntry(edit.GetText(maxChars), parsed) || parsed < low || parsed > high) {
        ShowMessage(message.c_str(), kInvalidEntryCaption);
        edit.SetText(Decimal(stored));
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

void TMainWindow::StartFrameEntered()
{
    if (selectedInput < 0 || !startFrameEdit.Exists())
        return;
    const MediaFileRecord& record = MediaFileTable[selectedInput];
    int value = 0;
    if (!ReadEntry(startFrameEdit, kEditTextLimit, record.firstFrame, record.lastFrame,
                   FormatMessage(kStartFrameRangeFormat, record.firstFrame, record.lastFrame), record.selStartFrame, value))
        return;
    ApplyStartFrame(value);
}

void TMainWindow::EndFrameEntered()
{
    if (selectedInput < 0 || !endFrameEdit.Exists())
        return;
    const MediaFileRecord& record = MediaFileTable[selectedInput];
    int value = 0;
    if (!ReadEntry(endFrameEdit, kEditTextLimit, record.firstFrame, record.lastFrame,
                   FormatMessage(kEndFrameRangeFormat, record.firstFrame, record.lastFrame), record.selEndFrame, value))
        return;
    ApplyEndFrame(value);
}

void TMainWindow::ApplyStartFrame(int value)
{
    MediaFileRecord& record = MediaFileTable[selectedInput];
    if (value < record.firstFrame || value > record.lastFrame) {
        ShowMessage(FormatMessage(kStartFrameRangeFormat, record.firstFrame, record.lastFrame).c_str(),
                    kInvalidEntryCaption);
        ShowIn(startFrameEdit, record.selStartFrame);
        return;
    }
    if (value == record.selStartFrame)
        return;
    if (!FrameCountFits(value, std::max(value, record.selEndFrame), record.frameRepeat)) {
        ShowIn(startFrameEdit, record.selStartFrame);
        return;
    }
    record.selStartFrame = value;
    if (value > record.selEndFrame) {
        record.selEndFrame = value;
        ShowIn(endFrameEdit, value);
    }
    ShowIn(startFrameEdit, value);
    RangeChanged();
}

void TMainWindow::ApplyEndFrame(int value)
{
    MediaFileRecord& record = MediaFileTable[selectedInput];
    if (value < record.firstFrame || value > record.lastFrame) {
        ShowMessage(FormatMessage(kEndFrameRangeFormat, record.firstFrame, record.lastFrame).c_str(), kInvalidEntryCaption);
        ShowIn(endFrameEdit, record.selEndFrame);
        return;
    }
    if (value == record.selEndFrame)
        return;
    if (!FrameCountFits(std::min(value, record.selStartFrame), value, record.frameRepeat)) {
        ShowIn(endFrameEdit, record.selEndFrame);
        return;
    }
    record.selEndFrame = value;
    if (value < record.selStartFrame) {
        record.selStartFrame = value;
        ShowIn(startFrameEdit, value);
    }
    ShowIn(endFrameEdit, value);
    RangeChanged();
}

void TMainWindow::RangeChanged()
{
    MediaFileRecord& record = MediaFileTable[selectedInput];
    record.outputFrameCount = OutputFrameCountOf(record.selStartFrame, record.selEndFrame, record.frameRepeat);
    const bool haveAudioRate = batchMode ? record.batchAudioRate != 0 : joinedAudioRate != 0;
    if (haveAudioRate)
        SelectAudioRange(record);
    RefreshTotals();
}

void TMainWindow::FrameNumberEntered()
{
    if (selectedInput < 0 || !frameNumberEdit.Exists())
        return;
    MediaFileRecord& record = MediaFileTable[selectedInput];
    int value = 0;
    if (!ReadEntry(frameNumberEdit, kEditTextLimit, record.firstFrame, record.lastFrame,
                   FormatMessage(kFrameNumberRangeFormat, record.firstFrame, record.lastFrame), record.previewFrame, value))
        return;
    if (value == record.previewFrame)
        return;
    record.previewFrame = value;
    if (frameSlider.Exists())
        frameSlider.SetPosition(value);
    RefreshSourcePane();
}

void TMainWindow::TimelineFrameEntered()
{
    if (!timelineFrameEdit.Exists())
        return;
    int value = 0;
    // Counted in job frames, as the output pane and the progress window count them.
    const int32_t lastFrame = FramePosition(OutputPaneFrames() - 1);
    const int32_t shown = FramePosition(OutputPaneFrame());
    if (!ReadEntry(timelineFrameEdit, kTimelineTextLimit, 0, lastFrame, FormatMessage(kTimelineFrameRangeFormat, lastFrame),
                   shown, value))
        return;
    if (value == shown)
        return;
    if (!ShowOutputPaneFrame(value))
        return;
    if (timelineSlider.Exists())
        timelineSlider.SetPosition(value);
    ShowIn(currentInputDisplay, currentInput + 1);
    ShowIn(sourceFrameDisplay, sourceFrame);
    RefreshOutputPane();
}

void TMainWindow::RepeatEntered()
{
    if (selectedInput < 0 || !repeatEdit.Exists())
        return;
    MediaFileRecord& record = MediaFileTable[selectedInput];
    int value = 0;
    if (!ReadEntry(repeatEdit, kRepeatTextLimit, 0, kMaxRepeatEntry, kRepeatRangeMessage, record.frameRepeat - 1,
                   value))
        return;
    ApplyRepeat(value + 1);
}

void TMainWindow::ApplyRepeat(int repeat)
{
    MediaFileRecord& record = MediaFileTable[selectedInput];
    if (repeat == record.frameRepeat)
        return;
    if (!FrameCountFits(record.selStartFrame, record.selEndFrame, repeat)) {
        ShowIn(repeatEdit, record.frameRepeat - 1);
        return;
    }
    record.frameRepeat = repeat;
    record.outputFrameCount = OutputFrameCountOf(record.selStartFrame, record.selEndFrame, repeat);
    // The timeline goes to the first frame of the selected input. The input that was
    // current is closed unless it is the selected one, as addressing would do.
    if (currentInput != selectedInput && currentInput >= 0)
        CloseInput(currentInput);
    currentInput = selectedInput;
    currentFrame = 0;
    if (!batchMode) {
        currentFrame = FramePosition(FirstTimelineFrameOf(selectedInput));
        // A silent track grows with the repeat; a video file keeps the sound of its selection.
        if (!record.isMediaFile && joinedAudioRate != 0)
            record.selSampleCount = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(record.outputFrameCount) * record.samplesPerFrame, INT32_MAX));
    }
    ShowIn(repeatEdit, repeat - 1);
    RefreshTotals();
}

void TMainWindow::FitModeClicked(int id)
{
    if (selectedInput < 0)
        return;
    MediaFileRecord& record = MediaFileTable[selectedInput];
    struct FitBox {
        TCheckBox* box;
        bool* field;
    };
    FitBox boxes[] = {
        {&fitAsIsCheck, &record.scaleAsIs},
        {&fitKeepAspectCheck, &record.scaleKeepAspect},
        {&fitStretchCheck, &record.scaleStretch},
    };
    for (FitBox& clicked : boxes) {
        if (clicked.box->Id() != id)
            continue;
        if (clicked.box->Exists())
            *clicked.field = clicked.box->IsChecked();
        if (*clicked.field) {
            for (FitBox& other : boxes) {
                if (other.box == clicked.box)
                    continue;
                *other.field = false;
                if (other.box->Exists())
                    other.box->SetChecked(false);
            }
        }
    }
    RefreshSettings();
    SettingChanged();
}

void TMainWindow::DeinterlaceClicked()
{
    if (selectedInput < 0)
        return;
    if (deinterlaceCheck.Exists())
        MediaFileTable[selectedInput].deinterlace = deinterlaceCheck.IsChecked();
    SettingChanged();
}

void TMainWindow::FlipClicked()
{
    if (selectedInput < 0)
        return;
    if (flipCheck.Exists())
        MediaFileTable[selectedInput].flipVertical = flipCheck.IsChecked();
    SettingChanged();
}

void TMainWindow::AutoRefreshClicked()
{
    if (autoRefreshCheck.Exists())
        autoRefreshOutput = autoRefreshCheck.IsChecked();
    ClearOutputPane();
    RefreshOutputPane();
}

int TMainWindow::MarkedFrame() const
{
    // The frame slider mirrors previewFrame of the selected input.
    return frameSlider.Exists() ? frameSlider.Position() : MediaFileTable[selectedInput].previewFrame;
}

void TMainWindow::MarkStartCommand()
{
    if (inputCount == 0 || selectedInput < 0)
        return;
    int frame = MarkedFrame();
    ShowIn(startFrameEdit, frame);
    ApplyStartFrame(frame);
}

void TMainWindow::MarkEndCommand()
{
    if (inputCount == 0 || selectedInput < 0)
        return;
    int frame = MarkedFrame();
    ShowIn(endFrameEdit, frame);
    ApplyEndFrame(frame);
}

void TMainWindow::ShowInputSettings()
{
    auto check = [](TCheckBox& box, bool on) {
        if (box.Exists())
            box.SetChecked(on);
    };
    auto place = [](auto& control, int lower, int upper, int position) {
        if (!control.Exists())
            return;
        control.SetRange(lower, upper);
        control.SetPosition(position);
    };
    auto clear = [](TEdit& edit) {
        if (edit.Exists())
            edit.Clear();
    };
    if (selectedInput >= 0 && selectedInput < inputCount) {
        const MediaFileRecord& record = MediaFileTable[selectedInput];
        ShowIn(startFrameEdit, record.selStartFrame);
        ShowIn(endFrameEdit, record.selEndFrame);
        ShowIn(frameNumberEdit, record.previewFrame);
        ShowIn(repeatEdit, record.frameRepeat - 1);
        ShowIn(cropLeftEdit, record.cropLeft);
        ShowIn(cropTopEdit, record.cropTop);
        ShowIn(cropWidthEdit, record.cropWidth);
        ShowIn(cropHeightEdit, record.cropHeight);
        for (TUpDown* upDown : {&cropLeftUpDown, &cropTopUpDown, &cropWidthUpDown, &cropHeightUpDown})
            if (upDown->Exists())
                upDown->SetPosition(upDown == &cropLeftUpDown  ? record.cropLeft
                                    : upDown == &cropTopUpDown ? record.cropTop
                                    : upDown == &cropWidthUpDown ? record.cropWidth
                                                                 : record.cropHeight);
        check(fitAsIsCheck, record.scaleAsIs);
        check(fitKeepAspectCheck, record.scaleKeepAspect);
        check(fitStretchCheck, record.scaleStretch);
        check(deinterlaceCheck, record.deinterlace);
        check(flipCheck, record.flipVertical);
        place(frameSlider, record.firstFrame, record.lastFrame, record.previewFrame);
    } else {
        for (TEdit* edit : {&startFrameEdit, &endFrameEdit, &frameNumberEdit, &repeatEdit, &cropLeftEdit,
                            &cropTopEdit, &cropWidthEdit, &cropHeightEdit})
            clear(*edit);
        place(frameSlider, 0, 0, 0);
    }
    const bool haveCurrent = currentInput >= 0 && currentInput < inputCount;
    const int width = batchMode ? (haveCurrent ? MediaFileTable[currentInput].targetWidth : 0) : outputWidth;
    const int height = batchMode ? (haveCurrent ? MediaFileTable[currentInput].targetHeight : 0) : outputHeight;
    ShowIn(outputWidthEdit, width);
    ShowIn(outputHeightEdit, height);
    if (outputWidthUpDown.Exists())
        outputWidthUpDown.SetPosition(width);
    if (outputHeightUpDown.Exists())
        outputHeightUpDown.SetPosition(height);
    check(autoRefreshCheck, autoRefreshOutput);
    // With nothing open currentFrame is -1: the edit shows nothing rather than that.
    // The output pane's position in job frames, as the progress window counts them.
    const int64_t jobFrames = OutputPaneFrames();
    const int32_t jobFrame = FramePosition(OutputPaneFrame());
    if (inputCount > 0 && currentFrame >= 0)
        ShowIn(timelineFrameEdit, jobFrame);
    else
        clear(timelineFrameEdit);
    place(timelineSlider, 0, jobFrames > 0 ? FramePosition(jobFrames - 1) : 0, jobFrame);
    place(inputSpinner, 0, inputCount > 0 ? inputCount - 1 : 0, haveCurrent ? currentInput : 0);
    // The sliders and the input spinner move a pane, which a playback owns while it runs;
    // each takes input only when it has somewhere to go. The crop and output-size
    // up-downs take input when their edits have a value to change.
    const bool haveSelected = selectedInput >= 0 && selectedInput < inputCount;
    frameSlider.Enable(!playing && haveSelected && frameSlider.Upper() > frameSlider.Lower());
    timelineSlider.Enable(!playing && jobFrames > 1);
    inputSpinner.Enable(!playing && inputCount > 1);
    for (TUpDown* upDown : {&cropLeftUpDown, &cropTopUpDown, &cropWidthUpDown, &cropHeightUpDown})
        upDown->Enable(haveSelected);
    for (TUpDown* upDown : {&outputWidthUpDown, &outputHeightUpDown})
        upDown->Enable(!batchMode || haveCurrent);
    if (haveCurrent) {
        ShowIn(currentInputDisplay, currentInput + 1);
        ShowIn(sourceFrameDisplay, sourceFrame);
    } else {
        clear(currentInputDisplay);
        clear(sourceFrameDisplay);
    }
    if (projectNameDisplay.Exists())
        projectNameDisplay.SetText(projectPath);
}
