// The batch mode check box (1188): joined or batch, kept in the profile.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

void TMainWindow::BatchClicked()
{
    // The mode is fixed into each record when it is opened (batch inputs get their
    // own audio buffer and output name, joined inputs share the joined audio), so it
    // changes only while the table is empty; the box is disabled otherwise.
    if (inputCount > 0 || converting) {
        batchCheck.SetChecked(batchMode);
        return;
    }
    batchMode = batchCheck.IsChecked();
}
