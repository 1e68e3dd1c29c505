// The command table: every command of the window, by control id, reaches its
// handler here, whether it comes from a button, a menu entry, a key or the
// popup, so the window front end, quenbar-cli and the tests route alike.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

namespace {

/// Commands that may run while the encoder module runs a job: they neither touch
/// the inputs nor start a second long operation.
bool RunsDuringJob(int id)
{
    return id == kIdHelp || id == kIdAbout;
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
    switch (id) {
    case kIdOpen:
    case kIdAdd:
    case kIdRemove:
    case kIdMoveUp:
    case kIdMoveDown:
    case kIdConvert:
    case kIdAbout:
    case kIdExit:
    case kIdHelp:
    case kIdBrowse:
    case kIdEnter:
    case kIdBatch:
    case kIdVcd:
    case kIdSvcd:
    case kIdDvd:
    case kIdNtsc:
    case kIdPal:
    case kIdSplitCheck:
    case kIdPreview:
    case kIdInputList:
    // The extended set.
    case kIdOpenProject:
    case kIdSaveProject:
    case kIdMarkStart:
    case kIdMarkEnd:
    case kIdStartFrameEdit:
    case kIdEndFrameEdit:
    case kIdFrameNumberEdit:
    case kIdTimelineFrameEdit:
    case kIdRepeatEdit:
    case kIdCropLeftEdit:
    case kIdCropTopEdit:
    case kIdCropWidthEdit:
    case kIdCropHeightEdit:
    case kIdOutputWidthEdit:
    case kIdOutputHeightEdit:
    case kIdCropLeftUpDown:
    case kIdCropTopUpDown:
    case kIdCropWidthUpDown:
    case kIdCropHeightUpDown:
    case kIdOutputWidthUpDown:
    case kIdOutputHeightUpDown:
    case kIdFitAsIs:
    case kIdFitKeepAspect:
    case kIdFitStretch:
    case kIdDeinterlace:
    case kIdFlipVertical:
    case kIdAutoRefreshOutput:
    case kIdRefreshSource:
    case kIdRefreshOutput:
    case kIdPlaySource:
    case kIdPlayOutput:
    case kIdStopSource:
    case kIdStopOutput:
    case kIdRewindSource:
    case kIdRewindOutput:
    case kIdFrameSlider:
    case kIdTimelineSlider:
    case kIdInputSpinner:
        return true;
    default:
        // The extended view comes with the window front end's extended panel.
        return false;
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

void TMainWindow::RunCommand(int id)
{
    switch (id) {
    case kIdOpen: OpenCommand(); break;
    case kIdAdd: AddCommand(); break;
    case kIdRemove: RemoveCommand(); break;
    case kIdMoveUp: MoveUpCommand(); break;
    case kIdMoveDown: MoveDownCommand(); break;
    case kIdConvert: ConvertCommand(); break;
    case kIdAbout: AboutCommand(); break;
    case kIdExit:
        if (ExitCommand())
            PostCloseMessage();
        break;
    case kIdHelp: HelpCommand(); break;
    case kIdBrowse: BrowseCommand(); break;
    case kIdEnter: EnterCommand(); break;
    case kIdBatch: BatchClicked(); break;
    case kIdVcd:
    case kIdSvcd:
    case kIdDvd: {
        int type = id == kIdVcd ? kOutputVcd : id == kIdSvcd ? kOutputSvcd : kOutputDvd;
        vcdRadio.SetChecked(type == kOutputVcd);
        svcdRadio.SetChecked(type == kOutputSvcd);
        dvdRadio.SetChecked(type == kOutputDvd);
        OutputTypeClicked(type);
        break;
    }
    case kIdNtsc:
    case kIdPal:
        palRadio.SetChecked(id == kIdPal);
        ntscRadio.SetChecked(id == kIdNtsc);
        StandardClicked(id == kIdPal);
        break;
    case kIdSplitCheck: SplitClicked(); break;
    case kIdPreview: PreviewCommand(); break;
    case kIdInputList: InputListSelected(inputList.GetSelIndex()); break;
    case kIdOpenProject: OpenProjectCommand(); break;
    case kIdSaveProject: SaveProjectCommand(); break;
    case kIdMarkStart: MarkStartCommand(); break;
    case kIdMarkEnd: MarkEndCommand(); break;
    // An edit's command is its focus-lost notification.
    case kIdStartFrameEdit:
    case kIdEndFrameEdit:
    case kIdFrameNumberEdit:
    case kIdTimelineFrameEdit:
    case kIdRepeatEdit:
    case kIdCropLeftEdit:
    case kIdCropTopEdit:
    case kIdCropWidthEdit:
    case kIdCropHeightEdit:
    case kIdOutputWidthEdit:
    case kIdOutputHeightEdit: EditFocusLost(id); break;
    // An up-down control's command is its change notification.
    case kIdCropLeftUpDown:
    case kIdCropTopUpDown:
    case kIdCropWidthUpDown:
    case kIdCropHeightUpDown:
    case kIdOutputWidthUpDown:
    case kIdOutputHeightUpDown: UpDownChanged(id); break;
    case kIdFitAsIs:
    case kIdFitKeepAspect:
    case kIdFitStretch: FitModeClicked(id); break;
    case kIdDeinterlace: DeinterlaceClicked(); break;
    case kIdFlipVertical: FlipClicked(); break;
    case kIdAutoRefreshOutput: AutoRefreshClicked(); break;
    case kIdRefreshSource: RefreshSourcePane(); break;
    case kIdRefreshOutput: RefreshOutputPane(); break;
    case kIdPlaySource: PlaySourceCommand(); break;
    case kIdPlayOutput: PlayOutputCommand(); break;
    case kIdStopSource:
    case kIdStopOutput: StopPlaybackCommand(); break;
    case kIdRewindSource:
    case kIdRewindOutput: RewindPlaybackCommand(); break;
    // A slider's or the spinner's command is the end of a scroll, at the control's position.
    case kIdFrameSlider: FrameSliderMoved(frameSlider.Position()); break;
    case kIdTimelineSlider: TimelineSliderMoved(timelineSlider.Position()); break;
    case kIdInputSpinner: InputSpinnerMoved(inputSpinner.Position()); break;
    default: break;
    }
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
