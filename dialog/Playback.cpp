// Playback in the preview panes: the selected input in the source pane
// (1181), or the timeline in the output pane (1184), one frame per period of
// the input's frame rate. The window's timer calls PlaybackTimer, so the
// window keeps handling its events between frames; stop (1186, 1183) ends
// the playback where it is, rewind (1185, 1182) ends it at the start.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "convert/Timeline.h"

#include <cmath>
#include <string>

namespace {

/// Frames left out at the end of a source playback.
constexpr int32_t kSourceTailFrames = 10;
/// Pace of an input that reports no frame rate.
constexpr double kFallbackFrameRate = 25.0;

void ShowNumber(TEdit& edit, int value)
{
    if (edit.Exists())
        edit.SetText(std::to_string(value));
}

} // namespace

void TMainWindow::PlaySourceCommand()
{
    StartPlayback(PlaybackKind::Source, kIdPlaySource);
}

void TMainWindow::PlayOutputCommand()
{
    StartPlayback(PlaybackKind::Output, kIdPlayOutput);
}

void TMainWindow::StopPlaybackCommand()
{
    stopPlayback = true;
}

void TMainWindow::RewindPlaybackCommand()
{
    rewindPlayback = true;
}

void TMainWindow::StartPlayback(PlaybackKind kind, int id)
{
    if (playing) {
        // The running playback ends where it is; the posted command starts a new one from there.
        stopPlayback = true;
        PlaybackStep();
        PostCommand(id);
        return;
    }
    if (kind == PlaybackKind::Source ? selectedInput < 0 || selectedInput >= inputCount : inputCount == 0)
        return;
    stopPlayback = false;
    rewindPlayback = false;
    playing = true;
    playbackKind = kind;
    RefreshSettings();
    RefreshTotals();
    convertButton.Enable(false);
    PlaybackStep();
}

void TMainWindow::PlaybackStep()
{
    if (!playing)
        return;
    const bool source = playbackKind == PlaybackKind::Source;
    bool more = !stopPlayback && !rewindPlayback;
    if (more && source)
        more = selectedInput >= 0 && selectedInput < inputCount
               && MediaFileTable[selectedInput].previewFrame + kSourceTailFrames
                      <= MediaFileTable[selectedInput].lastFrame;
    if (more && !source)
        more = currentFrame < totalFrames;
    if (!more) {
        FinishPlayback();
        return;
    }
    const int paced = source ? selectedInput : currentInput;
    double rate = MediaFileTable[paced].frameRate;
    if (!(rate > 0.0))
        rate = kFallbackFrameRate;
    playbackDeadline = playbackClock->TickCount() + static_cast<int64_t>(std::trunc(1000.0 / rate));
    if (source) {
        MediaFileRecord& record = MediaFileTable[selectedInput];
        if (frameSlider.Exists())
            frameSlider.SetPosition(record.previewFrame);
        ShowNumber(frameNumberEdit, record.previewFrame);
        RefreshSourcePane();
        ++record.previewFrame;
        return;
    }
    // The output pane counts job frames, as the progress window does.
    const int shown = FramePosition(OutputPaneFrame());
    if (timelineSlider.Exists())
        timelineSlider.SetPosition(shown);
    ShowNumber(timelineFrameEdit, shown);
    ShowNumber(currentInputDisplay, currentInput + 1);
    ShowNumber(sourceFrameDisplay, sourceFrame);
    RefreshOutputPane();
    ++currentFrame;
    if (currentFrame < totalFrames && !AddressFrame()) {
        rewindPlayback = true;
        FinishPlayback();
    }
}

void TMainWindow::FinishPlayback()
{
    if (playbackKind == PlaybackKind::Source && selectedInput >= 0 && selectedInput < inputCount) {
        MediaFileRecord& record = MediaFileTable[selectedInput];
        if (!stopPlayback) {
            record.previewFrame = record.firstFrame;
            RefreshSourcePane();
        } else if (record.previewFrame > record.lastFrame) {
            record.previewFrame = record.lastFrame;
        }
    } else if (playbackKind == PlaybackKind::Output) {
        if (stopPlayback) {
            if (currentFrame >= totalFrames)
                currentFrame = FramePosition(totalFrames - 1);
        } else {
            currentFrame = 0;
            if (inputCount > 0 && AddressFrame())
                RefreshOutputPane();
        }
    }
    convertButton.Enable(true);
    playing = false;
    playbackKind = PlaybackKind::None;
    RefreshSettings();
    RefreshTotals();
}

void TMainWindow::PlaybackTimer()
{
    // A command that runs (a message box of its own, say) is not interrupted by a frame.
    if (!playing || dispatchDepth > 0 || converting || !windowEnabled)
        return;
    if (!stopPlayback && !rewindPlayback && playbackClock->TickCount() < playbackDeadline)
        return;
    ++dispatchDepth;
    PlaybackStep();
    --dispatchDepth;
    AfterCommand();
}

int TMainWindow::PlaybackDelay()
{
    if (!playing)
        return -1;
    if (stopPlayback || rewindPlayback)
        return 0;
    const int64_t left = playbackDeadline - playbackClock->TickCount();
    return left > 0 ? static_cast<int>(left) : 0;
}
