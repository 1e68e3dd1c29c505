// Whether the window may close now: never in the middle of a job or an open,
// since the dialog and the encoder module must outlive StartEncoder.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

TMainWindow::CloseAnswer TMainWindow::CanClose(bool canRefuse)
{
    // The playback loop ends where it is; a close the desktop insists on follows it.
    if (playing) {
        stopPlayback = true;
        if (canRefuse)
            return CloseAnswer::Refuse;
        closeDeferred = true;
        return CloseAnswer::Defer;
    }
    // The authoring tools are stopped and the window closes once they have ended; a
    // refused close would leave the user waiting for a tool that may run for minutes.
    if (Authoring()) {
        CancelAuthoring();
        closeDeferred = true;
        return CloseAnswer::Defer;
    }
    const bool busy = converting || !windowEnabled;
    // A close the user asks for during a job, or with changes not saved, is asked about
    // first; a job the user agrees to stop is cancelled, and the close follows it.
    if (canRefuse && windowEnabled && !ConfirmLeaving())
        return CloseAnswer::Refuse;
    if (!busy)
        return CloseAnswer::Allow;
    if (canRefuse && !converting)
        return CloseAnswer::Refuse;
    // The desktop is ending the session: the conversion stops (the batch goes no further,
    // the module ends the running job at its next frame), and the window closes once
    // StartEncoder has returned.
    if (converting) {
        cancelToken.Request();
        if (runner)
            runner->PassCancelOn();
    }
    closeDeferred = true;
    return CloseAnswer::Defer;
}
