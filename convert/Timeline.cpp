/*
 * Finds which input and source frame the current output frame stands for, by walking the inputs'
 * output frame counts in table order. AddressFrame acts on the answer, changing the shared
 * position and opening or closing inputs, while FrameInCurrentInput only asks.
 */
#include "convert/Timeline.h"

#include "app/AppState.h"
#include "media/InputLifecycle.h"

int32_t sourceFrame = 0;
int64_t totalFrames = 0;
int64_t totalAudioSamples = 0;

int32_t ToSourceFrame(uint32_t offset, const MediaFileRecord& record)
{
    // A repeat of 0 or less counts as 1, which avoids a division by zero. With a repeat of 2 and a
    // selection from frame 10, offset 5 gives 5 / 2 + 10 = 12.
    const uint32_t repeat = record.frameRepeat > 0 ? static_cast<uint32_t>(record.frameRepeat) : 1;
    return static_cast<int32_t>(offset / repeat) + record.selStartFrame;
}

namespace {

/// The input whose output frames hold timeline frame (0 <= frame < totalFrames), and the
/// frame's offset among them. Inputs without output frames hold none.
int InputOfFrame(int32_t frame, int32_t& offset)
{
    int index = 0;
    offset = frame;
    // Runs one input too far, and the lines below step back. With counts 100 and 50, frame 120
    // goes to 20, then -30; adding 50 back gives input 1, offset 20.
    while (offset >= 0 && index < inputCount)
        offset -= MediaFileTable[index++].outputFrameCount;
    --index;
    offset += MediaFileTable[index].outputFrameCount;
    return index;
}

} // namespace

bool AddressFrame()
{
    const bool haveCurrent = currentInput >= 0 && currentInput < inputCount;
    const int64_t limit = batchMode ? (haveCurrent ? MediaFileTable[currentInput].outputFrameCount : 0) : totalFrames;
    // An empty timeline has nothing to address: frame 0, source 0, inputs untouched.
    if (limit <= 0 || inputCount <= 0) {
        currentFrame = 0;
        sourceFrame = haveCurrent ? MediaFileTable[currentInput].selStartFrame : 0;
        return true;
    }
    if (currentFrame < 0)
        currentFrame = 0;
    else if (currentFrame >= limit)
        currentFrame = FramePosition(limit - 1);
    sourceFrame = currentFrame;

    if (batchMode) {
        sourceFrame = ToSourceFrame(static_cast<uint32_t>(sourceFrame), MediaFileTable[currentInput]);
        return true;
    }
    const int index = InputOfFrame(currentFrame, sourceFrame);
    if (index != currentInput) {
        // The selected input is left open when the position moves away, so it is not opened again
        // on return.
        if (currentInput != selectedInput)
            CloseInput(currentInput);
        currentInput = index;
        if (index != selectedInput && !OpenInput(index)) {
            RemoveInput(index);
            return false;
        }
    }
    sourceFrame = ToSourceFrame(static_cast<uint32_t>(sourceFrame), MediaFileTable[currentInput]);
    return true;
}

bool FrameInCurrentInput()
{
    if (currentInput < 0 || currentInput >= inputCount)
        return false;
    if (batchMode || totalFrames <= 0)
        return true;
    // Clamps a copy as AddressFrame would, leaving currentFrame itself alone.
    const int32_t frame = currentFrame < 0 ? 0 : currentFrame >= totalFrames ? FramePosition(totalFrames - 1) : currentFrame;
    int32_t offset = 0;
    return InputOfFrame(frame, offset) == currentInput;
}
