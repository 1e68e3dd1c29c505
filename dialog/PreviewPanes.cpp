// The two preview panes: the source pane shows the selected input at its
// previewFrame, the output pane the timeline frame at currentFrame as a
// conversion delivers it (the input's picture settings and the output size
// applied by the same code), each scaled into its pane with the aspect kept.
// With a window thread to post to, the pictures of video files are decoded on
// the readers' own threads and drawn when they arrive; the pane keeps its
// picture meanwhile. The output pane counts job frames, as the progress window
// does. Then the frame slider, the timeline slider and the input spinner.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "convert/EncodeJob.h"
#include "convert/Timeline.h"
#include "convert/VideoSupply.h"
#include "frame/TPreviewDib.h"
#include "imaging/TFullDib.h"
#include "platform/PreviewReader.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

/// Writes value into edit when the layout places it.
void ShowNumber(TEdit& edit, int value)
{
    if (edit.Exists())
        edit.SetText(std::to_string(value));
}

/// The plan of the job the output pane shows a frame of, at the standard's frame rate.
JobPlan OutputPanePlan(bool pal)
{
    return BuildJobPlan(pal ? kPalFrameRate : kNtscFrameRate, batchMode ? std::max(currentInput, 0) : -1);
}

/// The timeline frame job frame frame of plan shows.
int32_t TimelineFrameOfJobFrame(const JobPlan& plan, int64_t frame)
{
    if (plan.segments.empty())
        return 0;
    std::size_t hint = 0;
    const JobSegment& segment = plan.segments[SegmentOfFrame(plan, frame, hint)];
    return segment.timelineStart + SegmentTimelineOffset(segment, frame, plan.outputFrameRate);
}

/// The first job frame of plan that shows timeline frame frame (or the frame after it, when
/// the job passes over that one).
int64_t FirstJobFrameOfTimelineFrame(const JobPlan& plan, int32_t frame)
{
    for (const JobSegment& segment : plan.segments) {
        if (frame >= segment.timelineStart + segment.timelineFrames && &segment != &plan.segments.back())
            continue;
        if (segment.jobFrames <= 0)
            return segment.firstJobFrame;
        const int32_t local = std::max(frame - segment.timelineStart, 0);
        // From the estimate, back while the frame before still shows it, on while this one
        // shows an earlier frame.
        int64_t job = std::clamp<int64_t>(
            static_cast<int64_t>(static_cast<long double>(local) * plan.outputFrameRate / segment.frameRate), 0,
            segment.jobFrames - 1);
        auto offset = [&](int64_t j) {
            return SegmentTimelineOffset(segment, segment.firstJobFrame + j, plan.outputFrameRate);
        };
        while (job > 0 && offset(job - 1) >= local)
            --job;
        while (job + 1 < segment.jobFrames && offset(job) < local)
            ++job;
        return segment.firstJobFrame + job;
    }
    return 0;
}

} // namespace

int64_t TMainWindow::OutputPaneFrames()
{
    return OutputPanePlan(isPal).totalFrames;
}

int64_t TMainWindow::OutputPaneFrame()
{
    if (inputCount == 0 || currentFrame < 0)
        return 0;
    const JobPlan plan = OutputPanePlan(isPal);
    if (outputPaneFrame >= 0 && outputPaneFrame < plan.totalFrames
        && TimelineFrameOfJobFrame(plan, outputPaneFrame) == currentFrame)
        return outputPaneFrame;
    return FirstJobFrameOfTimelineFrame(plan, currentFrame);
}

bool TMainWindow::ShowOutputPaneFrame(int64_t frame)
{
    const JobPlan plan = OutputPanePlan(isPal);
    frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(plan.totalFrames - 1, 0));
    currentFrame = TimelineFrameOfJobFrame(plan, frame);
    if (!AddressFrame())
        return false;
    outputPaneFrame = frame;
    return true;
}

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

void TMainWindow::RequestPreviewPicture(PreviewReader& reader, int index, int32_t frame)
{
    std::weak_ptr<int> alive = previewAlive;
    reader.SetReadyCallback([post = postToWindow, alive, this] {
        post([alive, this] {
            if (alive.lock())
                PreviewPicturesReady();
        });
    });
    reader.Request(MediaFileTable[index].inputPath, frame);
}

void TMainWindow::PreviewPicturesReady()
{
    PreviewPicture picture;
    if (sourceReader && sourcePreview && sourceReader->TakePicture(picture)) {
        // Only what the pane still follows: the selected input at its frame.
        const bool wanted = selectedInput >= 0 && selectedInput < inputCount
                            && picture.path == MediaFileTable[selectedInput].inputPath
                            && picture.frame == MediaFileTable[selectedInput].previewFrame;
        if (wanted) {
            if (!picture.read || !previewBuffer || !previewBuffer->CaptureSurface(picture.Surface())
                || !sourcePreview->ShowPicture(*previewBuffer))
                sourcePreview->ClearPane();
        }
    }
    if (outputReader && outputPreview && outputReader->TakePicture(picture)) {
        const bool wanted = currentInput >= 0 && currentInput < inputCount
                            && picture.path == MediaFileTable[currentInput].inputPath && picture.frame == sourceFrame;
        if (wanted) {
            if (picture.read && previewBuffer && previewBuffer->CaptureSurface(picture.Surface()))
                ShowOutputPicture();
            else
                outputPreview->ClearPane();
        }
    }
}

void TMainWindow::RefreshSourcePane()
{
    if (!sourcePreview)
        return;
    if (selectedInput < 0 || selectedInput >= inputCount || !sourceReader) {
        sourcePreview->ClearPane();
        return;
    }
    if (postToWindow && MediaFileTable[selectedInput].isMediaFile) {
        RequestPreviewPicture(*sourceReader, selectedInput, MediaFileTable[selectedInput].previewFrame);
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
    const MediaFileRecord& record = MediaFileTable[currentInput];
    if (postToWindow && record.isMediaFile) {
        RequestPreviewPicture(*outputReader, currentInput, sourceFrame);
        return;
    }
    if (LoadPreviewPicture(*outputReader, currentInput, sourceFrame) != kFrameOk)
        outputPreview->ClearPane();
    else
        ShowOutputPicture();
}

void TMainWindow::ShowOutputPicture()
{
    // The frame size of the job that would deliver this frame.
    const MediaFileRecord& record = MediaFileTable[currentInput];
    const int width = batchMode ? record.targetWidth : outputWidth;
    const int height = batchMode ? record.targetHeight : outputHeight;
    // ... and the shape it would be shown with.
    const int slot = batchMode ? currentInput : std::max(selectedInput, 0);
    const int aspect = ChooseDisplayAspect(aspectChoice, outputType[slot], MediaFileTable[batchMode ? currentInput : 0]);
    if (width <= 0 || height <= 0 || ShapeFrame(*previewBuffer, currentInput, width, height, aspect) != kFrameOk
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
    if (!ShowOutputPaneFrame(position))
        return;
    const int shown = FramePosition(OutputPaneFrame());
    if (timelineSlider.Exists())
        timelineSlider.SetPosition(shown);
    ShowNumber(timelineFrameEdit, shown);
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
