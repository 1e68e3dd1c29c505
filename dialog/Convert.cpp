// The Convert command: the request the window's controls and inputs make, carried
// out by the runner, and the window given back where it was.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/Timeline.h"
#include "dialog/MenuPreview.h"
#include "media/MediaMessages.h"
#include "media/StreamSession.h"
#include "platform/FileNameParts.h"
#include "platform/PreviewReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

/// Characters of the split edit that are read.
constexpr std::size_t kSplitEditChars = 9;

} // namespace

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

ConvertRequest TMainWindow::MakeConvertRequest()
{
    ReadSplitEdit(true);
    return RequestOfControls();
}

ConvertRequest TMainWindow::RequestOfControls() const
{
    ConvertRequest request;
    request.batch = batchMode;
    request.selectedInput = selectedInput;
    request.outputTypes.assign(std::begin(outputType), std::end(outputType));
    request.pal = isPal;
    request.split = splitCheck.IsChecked();
    request.splitSizeMB = request.split ? splitSizeMB : 0;
    request.aspect = aspectChoice;
    request.outputFile = outputFile;
    request.frameWidth = outputWidth;
    request.frameHeight = outputHeight;
    request.projectPath = projectPath;
    request.disc.make = discImage;
    request.disc.menu = WindowMenuSettings();
    request.fit = DiscSizeOfKey(discSize);
    request.size = PictureSizeOfKey(pictureSize);
    // Each input's tracks as its list has them (an input not listed gives all it has).
    AddTrackChoices(inputTracks, request.audio, request.subtitles);
    return request;
}

void TMainWindow::Convert()
{
    if (selectedInput == -1) {
        ::ShowMessage(kNoInputMessage, kConvertCaption);
        return;
    }
    if (!audioUsable) {
        // Every input lacks sound; the message names the first, and how many more there are.
        std::string inputs = MediaFileTable[0].inputPath;
        if (inputCount > 1)
            inputs += " and " + std::to_string(inputCount - 1) + (inputCount == 2 ? " other input" : " other inputs");
        ::ShowMessage(FormatMessage(kNoAudioFileFormat, inputs.c_str()).c_str(), kConvertCaption);
        return;
    }
    // The callbacks pump messages, so a second Convert can arrive during a job.
    if (converting)
        return;
    lastResult = JobResult{};
    jobResults.clear();
    if (!batchMode) {
        // The edit may hold more than the name buffer: such a name is refused, not cut.
        const std::string name = outputEdit.GetText();
        if (!CheckPathFits(name.c_str(), kConvertCaption))
            return;
        std::memcpy(outputFile, name.c_str(), name.size() + 1);
    }
    const ConvertRequest request = MakeConvertRequest();
    // The window asks before it writes over what is there, once the request has passed every
    // check; quenbar-cli is told what to write.
    runner->replaceExisting = [](const std::vector<std::string>& existing) {
        const std::string question =
            existing.size() == 1
                ? FormatMessage(kReplaceOutputFormat, existing.front().c_str())
                : FormatMessage(kReplaceOutputsFormat, existing.front().c_str(), static_cast<int>(existing.size()) - 1);
        return AskYesNo(question.c_str(), kReplaceOutputCaption);
    };
    int rememberedFrame = currentFrame;
    cancelToken.Reset();
    runner->frameWindow = frameWindowHandle;
    // Busy from the first job to the end of the disc image: the callbacks and the authoring
    // pump the window's messages, and no command may change the job meanwhile.
    converting = true;
    SetBusy(true);
    // The panes' readers let go of their files while the job reads them, so that no input is
    // held by more than the job's one reader; the next picture a pane asks for opens it again.
    if (sourceReader)
        sourceReader->Close();
    if (outputReader)
        outputReader->Close();
    lastResult = runner->Run(request, cancelToken, discProgress);
    // What the request stopped is over; the window reads its inputs again.
    cancelToken.Reset();
    converting = false;
    SetBusy(false);
    jobResults = lastResult.Codes();
    jobsPlanned = lastResult.jobsPlanned;
    discImagesMade = lastResult.discImagesMade;
    discNotice = lastResult.discNotice;
    if (lastResult.refused)
        return;
    currentFrame = rememberedFrame;
    if (inputCount > 0 && AddressFrame() && MediaFileTable[currentInput].isMediaFile) {
        ReleaseStreams(currentInput);
        OpenFullStreams(currentInput);
    }
}
