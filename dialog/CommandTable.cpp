// The command table: every command of the window, by control id, reaches its
// handler here, whether it comes from a button, a menu entry, a key or the
// popup, so the window front end, quenbar-cli and the tests route alike.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

#include <cstddef>

namespace {

/// Commands that may run while the encoder module runs a job: they neither touch
/// the inputs nor start a second long operation.
bool RunsDuringJob(int id)
{
    // Exit asks whether to stop the job, and the close follows it.
    return id == kIdHelp || id == kIdAbout || id == kIdExit;
}

} // namespace

void TMainWindow::EnableMainWindow(bool enable)
{
    // Opens nest (Add opens through OpenMediaFile, which disables the window too),
    // so the window takes input again only when the outermost open has ended.
    windowDisables += enable ? -1 : 1;
    if (windowDisables < 0)
        windowDisables = 0;
    windowEnabled = windowDisables == 0;
}

void TMainWindow::PostRemoveCommand()
{
    removePosted = true;
    PostCommand(kIdRemove);
}

bool TMainWindow::IsCommandAvailable(int id) const
{
    // The extended view's commands come with the window front end's extended panel; a
    // command without a handler here is not available.
    return FindCommand(id) != nullptr;
}

bool TMainWindow::CanAct(int id) const
{
    const bool inputs = inputCount > 0;
    switch (id) {
    case kIdConvert:
    case kIdPreview:
    case kIdBrowse:
        return inputs && !playing;
    case kIdAdd:
        return inputs && inputCount < kMaxInputs && !playing;
    case kIdSaveProject:
    case kIdRefreshSource:
    case kIdRefreshOutput:
        return inputs;
    case kIdMarkStart:
    case kIdMarkEnd:
        return selectedInput >= 0;
    case kIdRemove:
        return removeButton.IsEnabled();
    case kIdMoveUp:
        return moveUpButton.IsEnabled();
    case kIdMoveDown:
        return moveDownButton.IsEnabled();
    case kIdOpen:
    case kIdOpenProject:
        return !playing;
    case kIdAddSubtitles:
        return addSubtitlesButton.IsEnabled() && selectedInput >= 0;
    default:
        if (id >= kIdRecentProject1 && id <= kIdRecentProjectLast)
            return !playing && static_cast<std::size_t>(id - kIdRecentProject1) < recentProjects.size();
        return true;
    }
}

bool TMainWindow::DispatchCommand(int id)
{
    // While an input is opened or probed the window is disabled: a second Open
    // would fill the same free slot of the table.
    if (!windowEnabled)
        return false;
    // Exit while a disc image is being made stops the tools, then closes.
    if (Authoring() && id == kIdExit) {
        CancelAuthoring();
        closeDeferred = true;
        return true;
    }
    if (converting && !RunsDuringJob(id))
        return false;
    if (!IsCommandAvailable(id))
        return false;
    ++dispatchDepth;
    RunCommand(id);
    --dispatchDepth;
    // A posted command runs once the command that posted it has returned, as a
    // message posted to the window would.
    if (dispatchDepth == 0)
        AfterCommand();
    // Any command may change what the disc would hold; a running job holds the inputs still.
    if (dispatchDepth == 0 && !converting) {
        RefreshDiscUse();
        RefreshTrackList();
    }
    return true;
}

void TMainWindow::AfterCommand()
{
    RunPostedCommands();
    // A close the desktop asked for during a job, an open or a playback happens now
    // that it is over.
    if (closeDeferred && !converting && !playing && windowEnabled) {
        closeDeferred = false;
        PostCloseMessage();
    }
}

static_assert(kRecentProjectCount == 4, "the command table has four recent projects");

const TMainWindow::Command* TMainWindow::FindCommand(int id)
{
    using W = TMainWindow;
    static const Command commands[] = {
        {kIdOpen, [](W& w, int) { w.OpenCommand(); }},
        {kIdAdd, [](W& w, int) { w.AddCommand(); }},
        {kIdRemove, [](W& w, int) { w.RemoveCommand(); }},
        {kIdMoveUp, [](W& w, int) { w.MoveUpCommand(); }},
        {kIdMoveDown, [](W& w, int) { w.MoveDownCommand(); }},
        {kIdConvert, [](W& w, int) { w.ConvertCommand(); }},
        {kIdAbout, [](W& w, int) { w.AboutCommand(); }},
        {kIdExit,
         [](W& w, int) {
             if (w.ExitCommand())
                 w.PostCloseMessage();
         }},
        {kIdHelp, [](W& w, int) { w.HelpCommand(); }},
        {kIdBrowse, [](W& w, int) { w.BrowseCommand(); }},
        {kIdEnter, [](W& w, int) { w.EnterCommand(); }},
        {kIdBatch, [](W& w, int) { w.BatchClicked(); }},
        {kIdVcd, [](W& w, int id) { w.TypeRadioClicked(id); }},
        {kIdSvcd, [](W& w, int id) { w.TypeRadioClicked(id); }},
        {kIdDvd, [](W& w, int id) { w.TypeRadioClicked(id); }},
        {kIdNtsc, [](W& w, int id) { w.StandardRadioClicked(id); }},
        {kIdPal, [](W& w, int id) { w.StandardRadioClicked(id); }},
        {kIdSplitCheck, [](W& w, int) { w.SplitClicked(); }},
        {kIdPreview, [](W& w, int) { w.PreviewCommand(); }},
        {kIdInputList, [](W& w, int) { w.InputListSelected(w.inputList.GetSelIndex()); }},
        // The extended set.
        {kIdOpenProject, [](W& w, int) { w.OpenProjectCommand(); }},
        {kIdSaveProject, [](W& w, int) { w.SaveProjectCommand(); }},
        // One entry for each of the kRecentProjectCount recent projects.
        {kIdRecentProject1, [](W& w, int id) { w.OpenRecentProjectCommand(id); }},
        {kIdRecentProject1 + 1, [](W& w, int id) { w.OpenRecentProjectCommand(id); }},
        {kIdRecentProject1 + 2, [](W& w, int id) { w.OpenRecentProjectCommand(id); }},
        {kIdRecentProject1 + 3, [](W& w, int id) { w.OpenRecentProjectCommand(id); }},
        {kIdMarkStart, [](W& w, int) { w.MarkStartCommand(); }},
        {kIdMarkEnd, [](W& w, int) { w.MarkEndCommand(); }},
        // An edit's command is its focus-lost notification.
        {kIdStartFrameEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdEndFrameEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdFrameNumberEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdTimelineFrameEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdRepeatEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdCropLeftEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdCropTopEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdCropWidthEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdCropHeightEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdOutputWidthEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        {kIdOutputHeightEdit, [](W& w, int id) { w.EditFocusLost(id); }},
        // An up-down control's command is its change notification.
        {kIdCropLeftUpDown, [](W& w, int id) { w.UpDownChanged(id); }},
        {kIdCropTopUpDown, [](W& w, int id) { w.UpDownChanged(id); }},
        {kIdCropWidthUpDown, [](W& w, int id) { w.UpDownChanged(id); }},
        {kIdCropHeightUpDown, [](W& w, int id) { w.UpDownChanged(id); }},
        {kIdOutputWidthUpDown, [](W& w, int id) { w.UpDownChanged(id); }},
        {kIdOutputHeightUpDown, [](W& w, int id) { w.UpDownChanged(id); }},
        {kIdFitAsIs, [](W& w, int id) { w.FitModeClicked(id); }},
        {kIdFitKeepAspect, [](W& w, int id) { w.FitModeClicked(id); }},
        {kIdFitStretch, [](W& w, int id) { w.FitModeClicked(id); }},
        {kIdDeinterlace, [](W& w, int) { w.DeinterlaceClicked(); }},
        {kIdFlipVertical, [](W& w, int) { w.FlipClicked(); }},
        {kIdAutoRefreshOutput, [](W& w, int) { w.AutoRefreshClicked(); }},
        {kIdRefreshSource, [](W& w, int) { w.RefreshSourcePane(); }},
        {kIdRefreshOutput, [](W& w, int) { w.RefreshOutputPane(); }},
        {kIdPlaySource, [](W& w, int) { w.PlaySourceCommand(); }},
        {kIdPlayOutput, [](W& w, int) { w.PlayOutputCommand(); }},
        {kIdStopSource, [](W& w, int) { w.StopPlaybackCommand(); }},
        {kIdStopOutput, [](W& w, int) { w.StopPlaybackCommand(); }},
        {kIdRewindSource, [](W& w, int) { w.RewindPlaybackCommand(); }},
        {kIdRewindOutput, [](W& w, int) { w.RewindPlaybackCommand(); }},
        // A slider's or the spinner's command is the end of a scroll, at the control's position.
        {kIdFrameSlider, [](W& w, int) { w.FrameSliderMoved(w.frameSlider.Position()); }},
        {kIdTimelineSlider, [](W& w, int) { w.TimelineSliderMoved(w.timelineSlider.Position()); }},
        {kIdInputSpinner, [](W& w, int) { w.InputSpinnerMoved(w.inputSpinner.Position()); }},
        // The track list of the selected input.
        {kIdAddSubtitles, [](W& w, int) { w.AddSubtitlesCommand(); }},
    };
    for (const Command& command : commands)
        if (command.id == id)
            return &command;
    // Each row's box and its language edit (whose command is its focus-lost notification).
    static const Command trackCheck{kIdTrackCheck1, [](W& w, int id) { w.TrackCheckClicked(id); }};
    static const Command trackLanguage{kIdTrackLanguage1, [](W& w, int id) { w.TrackLanguageEntered(id); }};
    if (id >= kIdTrackCheck1 && id < kIdTrackCheck1 + kTrackRows)
        return &trackCheck;
    if (id >= kIdTrackLanguage1 && id < kIdTrackLanguage1 + kTrackRows)
        return &trackLanguage;
    return nullptr;
}

void TMainWindow::TypeRadioClicked(int id)
{
    const int type = id == kIdVcd ? kOutputVcd : id == kIdSvcd ? kOutputSvcd : kOutputDvd;
    vcdRadio.SetChecked(type == kOutputVcd);
    svcdRadio.SetChecked(type == kOutputSvcd);
    dvdRadio.SetChecked(type == kOutputDvd);
    OutputTypeClicked(type);
}

void TMainWindow::StandardRadioClicked(int id)
{
    palRadio.SetChecked(id == kIdPal);
    ntscRadio.SetChecked(id == kIdNtsc);
    StandardClicked(id == kIdPal);
}

void TMainWindow::RunCommand(int id)
{
    if (const Command* command = FindCommand(id))
        command->run(*this, id);
}

void TMainWindow::RunPostedCommands()
{
    while (!postedCommands.empty() && windowEnabled && !converting) {
        int id = postedCommands.front();
        postedCommands.erase(postedCommands.begin());
        ++dispatchDepth;
        RunCommand(id);
        --dispatchDepth;
    }
}
