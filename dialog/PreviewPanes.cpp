// The two preview panes: the source pane shows the selected input at its
// previewFrame, the output pane the timeline frame at currentFrame as a
// conversion delivers it (the input's picture settings and the output size
// applied by the same code), each scaled into its pane with the aspect kept.
// Then the frame slider, the timeline slider and the input spinner.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "convert/EncodeJob.h"
#include "convert/Timeline.h"
#include "convert/VideoSupply.h"
#include "frame/TPreviewDib.h"
#include "imaging/TFullDib.h"
#include "platform/PreviewReader.h"

#include <new>
#include <string>

namespace {

/// Writes value into edit when the layout places it.
void ShowNumber(TEdit& edit, int value)
{
    if (edit.Exists())
        edit.SetText(std::to_string(value));
}

} // namespace

bool TMainWindow::CreatePanes()
{
    auto paneOf = [](const PaneRect& rect) { return ::PaneRect{rect.left, rect.top, rect.right, rect.bottom}; };
    sourcePreview.reset(new (std::nothrow) TPreviewDib(this, paneOf(sourcePane)));
    outputPreview.reset(new (std::nothrow) TPreviewDib(this, paneOf(outputPane)));
    if (!sourcePreview || !outputPreview || !sourcePreview->IsCreated() || !outputPreview->IsCreated()) {
        sourcePreview.reset();
        outputPreview.reset();
        ShowMessage(kPreviewDibsMessage, kPreviewDibsCaption);
        return false;
    }
    return true;
}

int TMainWindow::LoadPreviewPicture(PreviewReader& reader, int index, int32_t frame)
{
    if (!previewBuffer)
        return kFrameCapture;
    const MediaFileRecord& record = MediaFileTable[index];
    if (!record.isMediaFile)
        return LoadListImage(*previewBuffer, index, frame);
    if (reader.Path() != record.inputPath && !reader.Open(record.inputPath))
        return kFrameRead;
    SurfaceDesc picture;
    if (!reader.ReadFrame(frame, picture))
        return kFrameRead;
    return previewBuffer->CaptureSurface(picture) ? kFrameOk : kFrameCapture;
}

void TMainWindow::RefreshSourcePane()
{
    if (!sourcePreview)
        return;
    if (selectedInput < 0 || selectedInput >= inputCount || !sourceReader) {
        sourcePreview->ClearPane();
        return;
    }
    if (LoadPreviewPicture(*sourceReader, selectedInput, MediaFileTable[selectedInput].previewFrame) != kFrameOk
        || !sourcePreview->ShowPicture(*previewBuffer))
        sourcePreview->ClearPane();
}

void TMainWindow::RefreshOutputPane()
{
    if (!outputPreview)
        return;
    if (currentInput < 0 || currentInput >= inputCount || !outputReader) {
        outputPreview->ClearPane();
        return;
    }
    // The frame size of the job that would deliver this frame.
    const MediaFileRecord& record = MediaFileTable[currentInput];
    const int width = batchMode ? record.targetWidth : outputWidth;
    const int height = batchMode ? record.targetHeight : outputHeight;
    // ... and the shape it would be shown with.
    const int slot = batchMode ? currentInput : std::max(selectedInput, 0);
    const int aspect = ChooseDisplayAspect(aspectChoice, outputType[slot], MediaFileTable[batchMode ? currentInput : 0]);
    if (width <= 0 || height <= 0 || LoadPreviewPicture(*outputReader, currentInput, sourceFrame) != kFrameOk
        || ShapeFrame(*previewBuffer, currentInput, width, height, aspect) != kFrameOk
        || !outputPreview->ShowPicture(*previewBuffer))
        outputPreview->ClearPane();
}

void TMainWindow::ClearSourcePane()
{
    if (sourcePreview)
        sourcePreview->ClearPane();
}

void TMainWindow::ClearOutputPane()
{
    if (outputPreview)
        outputPreview->ClearPane();
}

void TMainWindow::FrameSliderMoved(int position)
{
    if (playing || selectedInput < 0 || selectedInput >= inputCount)
        return;
    MediaFileRecord& record = MediaFileTable[selectedInput];
    if (position < record.firstFrame)
        position = record.firstFrame;
    if (position > record.lastFrame)
        position = record.lastFrame;
    record.previewFrame = position;
    if (frameSlider.Exists())
        frameSlider.SetPosition(position);
    ShowNumber(frameNumberEdit, position);
    RefreshSourcePane();
}

void TMainWindow::TimelineSliderMoved(int position)
{
    if (playing || inputCount == 0)
        return;
    currentFrame = position;
    if (!AddressFrame())
        return;
    if (timelineSlider.Exists())
        timelineSlider.SetPosition(currentFrame);
    ShowNumber(timelineFrameEdit, currentFrame);
    ShowNumber(currentInputDisplay, currentInput + 1);
    ShowNumber(sourceFrameDisplay, sourceFrame);
    if (inputSpinner.Exists())
        inputSpinner.SetPosition(currentInput);
    RefreshOutputPane();
}

void TMainWindow::InputSpinnerMoved(int position)
{
    // A playback owns the timeline: a jump now would move currentFrame under it without
    // addressing it (the totals are not recomputed while it plays), and the output pane
    // would keep a frame of the input left behind. The spinner stays where it was.
    if (playing || position == currentInput || position < 0 || position >= inputCount) {
        if (inputSpinner.Exists())
            inputSpinner.SetPosition(currentInput >= 0 && currentInput < inputCount ? currentInput : 0);
        return;
    }
    currentFrame = FramePosition(FirstTimelineFrameOf(position));
    // Addressing the frame makes that input the current one.
    RefreshTotals();
}
