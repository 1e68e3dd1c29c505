// The Convert command: one job over the whole timeline (joined mode) or one job
// per input (batch mode), and the two callbacks the encoder module calls back.
#include "ui/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/Timeline.h"
#include "convert/VideoSupply.h"
#include "imaging/TFullDib.h"
#include "media/MediaMessages.h"
#include "platform/SameFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// Characters of the split edit that are read.
constexpr std::size_t kSplitEditChars = 9;

double StandardFrameRate(bool pal)
{
    return pal ? kPalFrameRate : kNtscFrameRate;
}

} // namespace

int VideoFrameCallback(unsigned frameNumber, int* stride, uint8_t** pixels)
{
    TMainWindow& dialog = *mainDialog;
    return SupplyVideoFrame(dialog.jobPlan, dialog.videoCursor, dialog.readState, *dialog.frameBuffer,
                            dialog.job.frameWidth, dialog.job.frameHeight, frameNumber, stride, pixels);
}

int AudioSampleCallback(int, int* sampleCount, int* byteCount, int16_t** buffer)
{
    TMainWindow& dialog = *mainDialog;
    return SupplyAudioBlock(dialog.jobPlan, dialog.audioCursor, sampleCount, byteCount, buffer);
}

void TMainWindow::ReadSplitEdit(bool clampNegative)
{
    std::string text = splitEdit.GetText(kSplitEditChars);
    const char* start = text.c_str();
    char* end = nullptr;
    long value = std::strtol(start, &end, 10);
    if (end == start)
        return;
    if (clampNegative && value < 0)
        value = 0;
    splitSizeMB = static_cast<int>(value);
}

void TMainWindow::FillJobSettings(int slot)
{
    ReadSplitEdit(true);
    job.splitSizeMB = splitCheck.IsChecked() ? splitSizeMB : 0;
    job.outputType = outputType[slot];
    job.isPal = isPal ? 1 : 0;
}

bool TMainWindow::FillJobRange(int width, int height, bool audio)
{
    // The job record numbers frames and samples in 32 bits; a longer job is refused
    // rather than wrapped (it would lose its sound, or its end).
    const std::string tooLong = JobTooLongMessage(jobPlan, audio);
    if (!tooLong.empty()) {
        ::ShowMessage(tooLong.c_str(), kConvertCaption);
        jobResults.push_back(0);
        return false;
    }
    job.videoEnabled = 1;
    job.frameWidth = width;
    job.frameHeight = height;
    job.firstFrameNumber = 0;
    job.lastFrameNumber = static_cast<int32_t>(jobPlan.totalFrames - 1);
    job.audioEnabled = audio ? 1 : 0;
    if (audio) {
        job.sampleRate = kJobSampleRate;
        job.stereo = 1;
        job.bitsPerSample = 16;
        job.firstSampleNumber = 0;
        job.lastSampleNumber = static_cast<int32_t>(jobPlan.totalSamples - 1);
    }
    ResetVideoCursor(videoCursor);
    ResetAudioCursor(audioCursor);
    return true;
}

bool TMainWindow::OutputOverwritesInput(const char* outputName)
{
    for (int i = 0; i < inputCount; ++i) {
        if (IsSameFile(outputName, MediaFileTable[i].inputPath)) {
            std::string text(std::strlen(kOverwriteInputMessage) + std::strlen(outputName) + std::strlen(MediaFileTable[i].inputPath) + 1, '\0');
            std::snprintf(text.data(), text.size(), kOverwriteInputMessage, outputName, MediaFileTable[i].inputPath);
            ::ShowMessage(text.c_str(), kConvertCaption);
            return true;
        }
    }
    return false;
}

bool TMainWindow::RunJob(const char* outputName)
{
    if (OutputOverwritesInput(outputName)) {
        jobResults.push_back(0);
        return false;
    }
    EncoderOption(frameWindowHandle);
    job.outputFileName = outputName;
    converting = true;
    // The module asks for the audio first: meanwhile the first pictures are decoded.
    PrepareVideoSupply(jobPlan, videoCursor, readState, job.frameWidth, job.frameHeight,
                       static_cast<unsigned>(job.firstFrameNumber));
    int result = StartEncoder(&job);
    converting = false;
    ResetAudioCursor(audioCursor);
    jobResults.push_back(result);
    return result == kEncoderCompleted;
}

void TMainWindow::Convert()
{
    if (selectedInput == -1) {
        ::ShowMessage(kNoInputMessage, kConvertCaption);
        return;
    }
    if (!audioUsable) {
        ::ShowMessage(kNoAudioMessage, kConvertCaption);
        return;
    }
    // The callbacks pump messages, so a second Convert can arrive during a job.
    if (converting)
        return;
    readState = MediaReadState{};
    jobResults.clear();
    int rememberedFrame = currentFrame;
    if (batchMode)
        ConvertBatch();
    else
        ConvertJoined();
    converting = false;
    currentFrame = rememberedFrame;
    if (inputCount > 0 && AddressFrame() && MediaFileTable[currentInput].isMediaFile) {
        ReleaseStreams(currentInput);
        OpenFullStreams(currentInput);
    }
}

void TMainWindow::ConvertJoined()
{
    jobsPlanned = 1;
    FillJobSettings(selectedInput);
    outputFrameRate = StandardFrameRate(isPal);
    jobPlan = BuildJobPlan(outputFrameRate, -1);
    if (!FillJobRange(outputWidth, outputHeight, true))
        return;
    // The edit may hold more than the name buffer: such a name is refused, not cut.
    const std::string& name = outputEdit.GetText();
    if (!CheckPathFits(name.c_str(), kConvertCaption)) {
        jobResults.push_back(0);
        return;
    }
    std::memcpy(outputFile, name.c_str(), name.size() + 1);
    RunJob(outputFile);
}

void TMainWindow::ConvertBatch()
{
    jobsPlanned = inputCount;
    int startInput = currentInput;
    // Every job opens its input afresh, so none may be open when the batch starts.
    CloseInput(currentInput);
    if (selectedInput != startInput)
        CloseInput(selectedInput);
    currentInput = 0;
    stopFlag = false;
    while (currentInput < inputCount && !stopFlag) {
        int i = currentInput;
        if (!OpenInput(i)) {
            stopFlag = true;
            break;
        }
        const MediaFileRecord& record = MediaFileTable[i];
        FillJobSettings(i);
        outputFrameRate = StandardFrameRate(isPal);
        jobPlan = BuildJobPlan(outputFrameRate, i);
        // VCD, SVCD and DVD allow only the standard frame sizes, whatever size the input has.
        int width = StandardFrameWidth(outputType[i]);
        int height = StandardFrameHeight(outputType[i], isPal);
        if (width == 0) {
            width = record.targetWidth;
            height = record.targetHeight;
        }
        stopFlag = !FillJobRange(width, height, record.hasAudio) || !RunJob(MediaFileTable[i].outputPath);
        // Closed after its job, so a long batch holds one input at a time.
        CloseInput(i);
        currentInput = i + 1;
    }
    currentInput = std::min(startInput, inputCount - 1);
    currentFrame = 0;
    if (currentInput >= 0)
        OpenInput(currentInput);
    if (selectedInput >= 0 && selectedInput != currentInput)
        OpenInput(selectedInput);
}
