/*
 * Closes an input by its kind, media file or list file, and replaces the selected and current
 * inputs, closing the old one only where the index changes.
 */
#include "media/CurrentInputs.h"

#include "media/ListFile.h"
#include "media/MediaFileTable.h"
#include "media/StreamSession.h"

void CloseInput(int index)
{
    if (index < 0 || index >= inputCount)
        return;
    if (MediaFileTable[index].isMediaFile)
        CloseMediaInput(index);
    else
        CloseListFile(index);
}

void SelectNewInput(int index)
{
    if (selectedInput != index) {
        CloseInput(selectedInput);
        selectedInput = index;
    }
    if (currentInput != index) {
        CloseInput(currentInput);
        currentInput = index;
    }
}
