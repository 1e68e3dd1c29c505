// The source pane's right-button popup with its two marking items.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

bool TMainWindow::RightButton(int x, int y)
{
    if (playing)
        return false;
    if (x < sourcePane.left || x >= sourcePane.right || y < sourcePane.top || y >= sourcePane.bottom)
        return false;
    // Press and release both arrive here: the second of the pair shows the popup.
    if (!rightClickArmed) {
        rightClickArmed = true;
        return false;
    }
    rightClickArmed = false;
    return inputCount > 0;
}
