/*
 * Takes inputs out of the table and reopens those still needed for frame supply. Removal closes
 * the chosen record together with the selected and the current one, shifts the later records down,
 * and then opens the survivors under their new numbers. Closing has to come before the shift,
 * because streams and buffers are reached through the record's slot. Video files and image lists
 * take separate open and close paths, chosen by isMediaFile.
 */
#include "media/InputLifecycle.h"

#include "app/AppState.h"
#include "media/CurrentInputs.h"
#include "media/ListFile.h"
#include "media/MediaFileTable.h"
#include "media/MediaHost.h"
#include "media/MediaOpen.h"
#include "media/StreamSession.h"

#include <cstdlib>
#include <cstring>

void CloseAllInputs()
{
    while (inputCount > 0) {
        const int index = inputCount - 1;
        if (MediaFileTable[index].isMediaFile)
            CloseMediaInput(index);
        else
            CloseListFile(index);
        // The record owns its secondary buffer; nothing else frees it at teardown.
        std::free(MediaFileTable[index].secondaryBuffer);
        MediaFileTable[index].secondaryBuffer = nullptr;
        // Lowered last, so the record still counts as in use while it is being closed.
        inputCount = index;
    }
    std::free(joinedSecondaryBuffer);
    joinedSecondaryBuffer = nullptr;
    joinedAudioRate = 0;
}

bool OpenInput(int index)
{
    if (MediaFileTable[index].isMediaFile)
        return ProbeMediaFile(index);
    return OpenListFile(index);
}

namespace {

/// Closes an input and, in batch mode, frees the secondary audio buffer it owns.
void CloseAndFreeSecondary(int index)
{
    CloseInput(index);
    // RemoveInput calls this before it lowers inputCount, so the last record passes the range test
    // too.
    if (batchMode && index >= 0 && index < inputCount) {
        std::free(MediaFileTable[index].secondaryBuffer);
        // RemoveInput may pass the same index up to three times; the null makes a repeated free
        // harmless.
        MediaFileTable[index].secondaryBuffer = nullptr;
    }
}

} // namespace

void RemoveInput(int index)
{
    if (index < 0 || index >= inputCount)
        return;
    IMediaHost& host = CurrentMediaHost();
    // Counted here because the shift below overwrites the record and its hasAudio flag.
    if (MediaFileTable[index].hasAudio)
        --audioInputCount;
    CloseAndFreeSecondary(index);
    CloseAndFreeSecondary(selectedInput);
    CloseAndFreeSecondary(currentInput);

    // With 4 inputs and index 1, records 2 and 3 move to 1 and 2; for the last index the size is
    // 0.
    std::memmove(static_cast<void*>(&MediaFileTable[index]), &MediaFileTable[index + 1],
                 sizeof(MediaFileRecord) * static_cast<size_t>(inputCount - 1 - index));
    // The last slot may still repeat the pointers of the record moved down from it; zeroing leaves
    // them one owner.
    std::memset(static_cast<void*>(&MediaFileTable[inputCount - 1]), 0, sizeof(MediaFileRecord));
    host.DeleteInputLine(index);
    --inputCount;

    if (inputCount == 0) {
        host.ClearInputList();
        selectedInput = -1;
        currentInput = -1;
        host.ClearOutputFileName();
        outputWidth = 0;
        outputHeight = 0;
    } else {
        // The selection keeps its number, so it may now name the input that followed.
        if (selectedInput > inputCount - 1)
            --selectedInput;
        if (!OpenInput(selectedInput)) {
            host.PostRemoveCommand();
            return;
        }
        if (batchMode) {
            currentInput = selectedInput;
            currentFrame = 0;
        } else {
            if (currentInput > inputCount - 1)
                --currentInput;
            currentFrame = FramePosition(FirstTimelineFrameOf(currentInput));
            // When both numbers are equal, the input was already opened above.
            if (currentInput != selectedInput && !OpenInput(currentInput)) {
                host.PostRemoveCommand();
                return;
            }
        }
    }
    host.RefreshSettings();
    host.RefreshTotals();
    // The joined buffer serves all inputs, so it is freed only when none with audio remains.
    if (audioInputCount == 0 && !batchMode) {
        joinedAudioRate = 0;
        std::free(joinedSecondaryBuffer);
        joinedSecondaryBuffer = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Project-file image of a record.
