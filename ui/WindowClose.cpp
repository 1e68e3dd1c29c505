// Whether the window may close now: never in the middle of a job or an open,
// since the dialog and the encoder module must outlive StartEncoder.
#include "ui/TMainWindow.h"

#include "app/AppState.h"

TMainWindow::CloseAnswer TMainWindow::CanClose(bool canRefuse)
{
    if (playing) {
        stopPlayback = true;
        if (canRefuse)
            return CloseAnswer::Refuse;
    }
    const bool busy = converting || !windowEnabled;
    if (!busy)
        return CloseAnswer::Allow;
    if (canRefuse)
        return CloseAnswer::Refuse;
    // The desktop is ending the session: stop the batch, ask the module to end the
    // running job at its next frame, and close once StartEncoder has returned.
    if (converting) {
        stopFlag = true;
        if (EndEncoder)
            EndEncoder();
    }
    closeDeferred = true;
    return CloseAnswer::Defer;
}
