// The crop rectangle of the selected input and the output size, by their edits
// and their up-down controls.
#include "app/AppState.h"
#include "dialog/FrameRangeSettings.h"
#include "dialog/TMainWindow.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kInvalidEntryCaption = "invalid entry";
/// Characters read from an edit.
constexpr std::size_t kEditTextLimit = 79;

/// Crop values are 0 to 9999 pixels; one outside the frame only warns.
constexpr int kCropMin = 0;
// UpDownChanged takes the same limits from SetUpDownRanges, so typed and stepped crop values share
// one range.
constexpr int kCropMax = 9999;

/// One crop edit with its up-down control, its range message and its warning.
struct CropControl {
    // Either id leads to the same row. StoreCrop chooses its frame check by editId even when the
    // change came from the up-down.
    int editId;
    int upDownId;
    const char* rangeMessage;
    const char* warning;
    const char* warningCaption;
};

// The range messages spell out the limits as text, so a change to kCropMin or kCropMax has to be
// made in these strings too.
constexpr CropControl kCropControls[] = {
    {kIdCropLeftEdit, kIdCropLeftUpDown, "Left crop value range is (0 .. 9999).",
     "Warning, crop left value is greater than width of frame!", "crop left warning"},
    {kIdCropTopEdit, kIdCropTopUpDown, "Top crop value range is (0 .. 9999).",
     "Warning, crop top value is greater than height of frame!", "crop top warning"},
    {kIdCropWidthEdit, kIdCropWidthUpDown, "Crop width value range is (0 .. 9999).",
     "Warning, crop left plus width is greater than width of frame!", "crop width warning"},
    {kIdCropHeightEdit, kIdCropHeightUpDown, "Crop height value range is (0 .. 9999).",
     "Warning, crop top plus height is greater than height of frame!", "crop top warning"},
};

/// MPEG frame sizes: width 2 to 1920, height 2 to 1152.
constexpr int kOutputSizeMin = 2;
constexpr int kOutputWidthMax = 1920;
constexpr int kOutputHeightMax = 1152;
// The numbers in both texts repeat kOutputSizeMin and the two maxima by hand; keep them in step.
constexpr const char* kOutputWidthRangeMessage = "MPEG width range is (2 .. 1920).";
constexpr const char* kOutputHeightRangeMessage = "MPEG height range is (2 .. 1152).";

// Searches the table by either id and returns null for an id that is in no row.
const CropControl* CropByEdit(int id)
{
    for (const CropControl& control : kCropControls)
        if (control.editId == id || control.upDownId == id)
            return &control;
    return nullptr;
}

/// The crop field of record that control id (an edit or its up-down) edits.
int32_t& CropField(MediaFileRecord& record, int id)
{
    switch (id) {
    case kIdCropLeftEdit:
    case kIdCropLeftUpDown: return record.cropLeft;
    case kIdCropTopEdit:
    case kIdCropTopUpDown: return record.cropTop;
    case kIdCropWidthEdit:
    case kIdCropWidthUpDown: return record.cropWidth;
    // Any id not listed above also lands on the height, so callers must pass a crop id only.
    default: return record.cropHeight;
    }
}

} // namespace

// UpDownChanged checks each step against these ranges. Without this call the controls would keep
// the 0 to 100 that the TUpDown constructor sets, and steps beyond 100 would be dropped.
void TMainWindow::SetUpDownRanges()
{
    for (TUpDown* upDown : {&cropLeftUpDown, &cropTopUpDown, &cropWidthUpDown, &cropHeightUpDown})
        upDown->SetRange(kCropMin, kCropMax);
    outputWidthUpDown.SetRange(kOutputSizeMin, kOutputWidthMax);
    outputHeightUpDown.SetRange(kOutputSizeMin, kOutputHeightMax);
}

// Takes over a typed crop value for the selected input. The row found by id supplies the range
// message, and StoreCrop does the writing, with the frame warning switched on.
void TMainWindow::CropEntered(int id)
{
    const CropControl* control = CropByEdit(id);
    if (!control || selectedInput < 0)
        return;
    TEdit* edits[] = {&cropLeftEdit, &cropTopEdit, &cropWidthEdit, &cropHeightEdit};
    TEdit* edit = nullptr;
    for (TEdit* candidate : edits)
        if (candidate->Id() == control->editId)
            edit = candidate;
    if (!edit->Exists())
        return;
    MediaFileRecord& record = MediaFileTable[selectedInput];
    int32_t& field = CropField(record, id);
    int value = 0;
    if (!ReadEntry(*edit, kEditTextLimit, kCropMin, kCropMax, control->rangeMessage, field, value))
        return;
    // An unchanged value ends here, so leaving the edit without a change neither repeats the frame
    // warning nor runs SettingChanged.
    if (value == field)
        return;
    StoreCrop(id, value, true);
}

// Common end of typed and stepped crop changes. It checks neither id nor selectedInput: id must be
// in kCropControls and an input must be selected, which both callers see to first.
void TMainWindow::StoreCrop(int id, int value, bool warn)
{
    const CropControl* control = CropByEdit(id);
    MediaFileRecord& record = MediaFileTable[selectedInput];
    // The value is stored before the frame check, so a warning never holds it back. With a frame
    // 720 wide and a left crop of 100, a width of 640 gives 740 and warns, yet 640 stays in the
    // record.
    CropField(record, id) = value;
    if (warn) {
        bool outside = false;
        switch (control->editId) {
        case kIdCropLeftEdit: outside = value > record.width(); break;
        case kIdCropTopEdit: outside = value > record.height(); break;
        case kIdCropWidthEdit: outside = record.cropLeft + value > record.width(); break;
        default: outside = record.cropTop + value > record.height(); break;
        }
        if (outside)
            ShowMessage(control->warning, control->warningCaption);
    }
    // Edit and up-down both get the value, whichever of them the user changed, so the two keep
    // showing the same number. Absent controls are passed over; the record already holds the
    // value.
    TEdit* edits[] = {&cropLeftEdit, &cropTopEdit, &cropWidthEdit, &cropHeightEdit};
    TUpDown* upDowns[] = {&cropLeftUpDown, &cropTopUpDown, &cropWidthUpDown, &cropHeightUpDown};
    for (std::size_t i = 0; i < 4; ++i) {
        if (edits[i]->Id() == control->editId && edits[i]->Exists())
            edits[i]->SetText(std::to_string(value));
        if (upDowns[i]->Id() == control->upDownId && upDowns[i]->Exists())
            upDowns[i]->SetPosition(value);
    }
    SettingChanged();
}

void TMainWindow::OutputSizeEntered(int id)
{
    // Every id other than the width edit counts as the height.
    const bool width = id == kIdOutputWidthEdit;
    TEdit& edit = width ? outputWidthEdit : outputHeightEdit;
    if (!edit.Exists())
        return;
    // Batch mode keeps a size per input; there is none to set while no input is open.
    if (batchMode && (currentInput < 0 || currentInput >= inputCount))
        return;
    // The size in force is looked up where StoreOutputSize will write it: in the current input's
    // record in batch mode, otherwise in the window's shared size.
    int stored = 0;
    if (batchMode)
        stored = width ? MediaFileTable[currentInput].targetWidth : MediaFileTable[currentInput].targetHeight;
    else
        stored = width ? outputWidth : outputHeight;
    int value = 0;
    if (!ReadEntry(edit, kEditTextLimit, kOutputSizeMin, width ? kOutputWidthMax : kOutputHeightMax,
                   width ? kOutputWidthRangeMessage : kOutputHeightRangeMessage, stored, value))
        return;
    StoreOutputSize(width, value);
}

// In batch mode this indexes the table with currentInput unchecked, so callers must first make
// sure it lies within the inputs. Crop values go by selectedInput instead.
void TMainWindow::StoreOutputSize(bool width, int value)
{
    if (batchMode)
        (width ? MediaFileTable[currentInput].targetWidth : MediaFileTable[currentInput].targetHeight) = value;
    else
        (width ? outputWidth : outputHeight) = value;
    TEdit& edit = width ? outputWidthEdit : outputHeightEdit;
    if (edit.Exists())
        edit.SetText(std::to_string(value));
    TUpDown& upDown = width ? outputWidthUpDown : outputHeightUpDown;
    if (upDown.Exists())
        upDown.SetPosition(value);
    ClearOutputPane();
    RefreshOutputPane();
}

// Handles a step of any crop or output size up-down. The new value comes from the last
// notification, not from Position(), and is then stored the same way as a typed one.
void TMainWindow::UpDownChanged(int id)
{
    TUpDown* upDowns[] = {&cropLeftUpDown,    &cropTopUpDown,     &cropWidthUpDown,
                          &cropHeightUpDown, &outputWidthUpDown, &outputHeightUpDown};
    TUpDown* upDown = nullptr;
    for (TUpDown* candidate : upDowns)
        if (candidate->Id() == id)
            upDown = candidate;
    if (!upDown)
        return;
    // Added as long long so that an extreme position plus its step can't overflow int before the
    // range test.
    const long long position = static_cast<long long>(upDown->NotifiedPosition()) + upDown->Delta();
    // A step out of range is dropped, not clamped: at width 1920 a step of +1 gives 1921 and
    // nothing changes.
    if (position < upDown->Lower() || position > upDown->Upper())
        return;
    const int value = static_cast<int>(position);
    if (id == kIdOutputWidthUpDown || id == kIdOutputHeightUpDown) {
        if (batchMode && (currentInput < 0 || currentInput >= inputCount))
            return;
        StoreOutputSize(id == kIdOutputWidthUpDown, value);
        return;
    }
    if (selectedInput < 0)
        return;
    // Passing false means that stepping beyond the frame brings up no message box, while typing
    // the same value does.
    StoreCrop(id, value, false);
}
