// The Convert command: one job over the whole timeline (joined mode) or one job
// per input (batch mode), and the two callbacks the encoder module calls back.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/AudioConvert.h"
#include "convert/Timeline.h"
#include "convert/VideoSupply.h"
#include "imaging/TFullDib.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "platform/FileNameParts.h"
#include "media/MediaMessages.h"
#include "platform/SameFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

/// Characters of the split edit that are read.
constexpr std::size_t kSplitEditChars = 9;

double StandardFrameRate(bool pal)
{
    return pal ? kPalFrameRate : kNtscFrameRate;
}

/// Adds the images an image list names, each line resolved as the frame supply resolves it.
void AddListImages(int index, SameFileSet& reads)
{
    // A copy of the record reads the list on a file of its own, leaving the input's position alone.
    MediaFileRecord list = MediaFileTable[index];
    list.listFile = std::fopen(list.inputPath, "rt");
    if (!list.listFile)
        return;
    ListEntry entry;
    ListRead found;
    while ((found = ReadListEntry(list, entry)) != ListRead::kEnd)
        if (found == ListRead::kName)
            reads.Add(entry.path.c_str(), entry.path);
    std::fclose(list.listFile);
}

/// The part of path before its last part, with its '/'; empty for a name without a folder.
std::string FolderPrefix(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// Finds a file that writing output would replace among reads: output itself, and when
/// split every piece name_N.ext, existing (found in the folder, compared by identity) or
/// not yet there (compared by resolved path). Fills written and read and returns true on a clash.
bool FindWriteClash(const std::string& output, bool split, const SameFileSet& reads, std::string& written,
                    std::string& read)
{
    if (const std::string* label = reads.Find(output.c_str())) {
        written = output;
        read = *label;
        return true;
    }
    if (!split)
        return false;
    const std::string prefix = FolderPrefix(output);
    const std::string targetName = output.substr(prefix.size());
    // The piece count is known only at the end, so every name of the pattern counts.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(prefix.empty() ? "." : prefix, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!IsSplitPieceName(name, targetName))
            continue;
        if (const std::string* label = reads.Find((prefix + name).c_str())) {
            written = prefix + name;
            read = *label;
            return true;
        }
    }
    const std::string resolvedFolder = FolderPrefix(ResolvedFilePath(output.c_str()));
    for (const auto& [resolved, label] : reads.Missing()) {
        if (!resolvedFolder.empty() && FolderPrefix(resolved) == resolvedFolder
            && IsSplitPieceName(resolved.substr(resolvedFolder.size()), targetName)) {
            written = prefix + resolved.substr(resolvedFolder.size());
            read = label;
            return true;
        }
    }
    return false;
}

} // namespace

TMainWindow* mainDialog = nullptr;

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

void TMainWindow::FillJobSettings(int slot, int firstInput)
{
    ReadSplitEdit(true);
    job.splitSizeMB = splitCheck.IsChecked() ? splitSizeMB : 0;
    job.outputType = outputType[slot];
    job.isPal = isPal ? 1 : 0;
    job.displayAspect = ChooseDisplayAspect(aspectChoice, job.outputType, MediaFileTable[firstInput]);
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

bool TMainWindow::SoundUsable(int index, bool report)
{
    const MediaFileRecord& record = MediaFileTable[index];
    // Every rate is brought to 44100 Hz; only a layout the conversion does not know is refused.
    if (record.hasAudio && record.audioFormat.nSamplesPerSec > 0 && SampleFrameBytes(record.audioFormat) > 0)
        return true;
    if (!report)
        return false;
    if (!record.hasAudio) {
        ::ShowMessage(FormatMessage(kNoSoundSkippedFormat, record.inputPath).c_str(), kConvertCaption);
    } else {
        const std::string rate = std::to_string(record.audioFormat.nSamplesPerSec);
        const std::string channels = std::to_string(record.audioFormat.nChannels);
        const std::string bits = std::to_string(record.audioFormat.wBitsPerSample);
        ::ShowMessage(FormatMessage(kSoundLayoutSkippedFormat, record.inputPath, rate.c_str(), channels.c_str(),
                                    bits.c_str())
                          .c_str(),
                      kConvertCaption);
    }
    return false;
}

bool TMainWindow::OutputsAreSafe()
{
    // What the job reads, labelled with the name to show.
    SameFileSet reads;
    for (int i = 0; i < inputCount; ++i) {
        reads.Add(MediaFileTable[i].inputPath, MediaFileTable[i].inputPath);
        if (!MediaFileTable[i].isMediaFile)
            AddListImages(i, reads);
    }
    if (!projectPath.empty())
        reads.Add(projectPath.c_str(), projectPath);
    const bool split = splitCheck.IsChecked();
    std::string written;
    std::string read;
    if (!batchMode) {
        if (FindWriteClash(outputFile, split, reads, written, read)) {
            ::ShowMessage(FormatMessage(kOverwriteInputMessage, written.c_str(), read.c_str()).c_str(),
                          kConvertCaption);
            return false;
        }
        // The disc image must replace neither what the job reads nor the output it is made of.
        reads.Add(outputFile, outputFile);
        return DiscImagesAreSafe(outputFile, outputType[selectedInput], split, reads);
    }
    SameFileSet outputs;
    for (int i = 0; i < inputCount; ++i) {
        if (!SoundUsable(i, false))
            continue;
        const char* output = MediaFileTable[i].outputPath;
        if (FindWriteClash(output, split, reads, written, read)) {
            ::ShowMessage(FormatMessage(kOverwriteInputMessage, written.c_str(), read.c_str()).c_str(),
                          kConvertCaption);
            return false;
        }
        // Pieces of two outputs meet only when the outputs do: name_N.ext never ends in _N_M.ext.
        if (const std::string* other = outputs.Find(output)) {
            ::ShowMessage(FormatMessage(kSharedOutputFormat, other->c_str(), MediaFileTable[i].inputPath, output).c_str(),
                          kConvertCaption);
            return false;
        }
        outputs.Add(output, MediaFileTable[i].inputPath);
    }
    // The disc image must replace neither what the jobs read nor the outputs it is made of.
    for (int i = 0; i < inputCount; ++i)
        if (SoundUsable(i, false))
            reads.Add(MediaFileTable[i].outputPath, MediaFileTable[i].outputPath);
    for (int i = 0; i < inputCount; ++i)
        if (SoundUsable(i, false))
            return DiscImagesAreSafe(discImageName.empty() ? MediaFileTable[i].outputPath : discImageName,
                                     outputType[i], split, reads);
    return true;
}

bool TMainWindow::DiscImagesAreSafe(const std::string& named, int type, bool split, const SameFileSet& taken)
{
    if (!discImage)
        return true;
    std::string written;
    std::string read;
    const std::string base = WithoutExtension(named);
    for (const char* extension : type == kOutputDvd ? std::vector<const char*>{".iso"}
                                                    : std::vector<const char*>{".cue", ".bin"}) {
        if (FindWriteClash(base + extension, split, taken, written, read)) {
            ::ShowMessage(FormatMessage(kOverwriteInputMessage, written.c_str(), read.c_str()).c_str(),
                          kConvertCaption);
            return false;
        }
    }
    return true;
}

bool TMainWindow::RunJob(const char* outputName)
{
    EncoderOption(frameWindowHandle);
    job.outputFileName = outputName;
    // The module asks for the audio first: meanwhile the first pictures are decoded.
    PrepareVideoSupply(jobPlan, videoCursor, readState, job.frameWidth, job.frameHeight,
                       static_cast<unsigned>(job.firstFrameNumber));
    // A joined disc has a chapter where each input starts; the encoder puts an I-picture
    // there for the chapter to start on.
    if (discImage && !batchMode && EncoderChapters != nullptr) {
        const std::vector<int64_t> starts = InputStartFrames(jobPlan);
        // The job record's frame numbers are 32-bit, and FillJobRange refused longer jobs.
        const std::vector<int32_t> chapters(starts.begin(), starts.end());
        EncoderChapters(chapters.data(), static_cast<int>(chapters.size()));
    }
    int result = StartEncoder(&job);
    // The last frame may still be shown in a stream's memory, which outlives no job.
    frameBuffer->ReturnSurface();
    ResetAudioCursor(audioCursor);
    jobResults.push_back(result);
    // What the job wrote, as the module tells it: a split job's pieces are never looked for
    // on disk, where an earlier run's may lie.
    std::vector<std::string> written;
    if (result == kEncoderCompleted) {
        if (job.splitSizeMB <= 0)
            written.push_back(outputName);
        else
            for (int piece = 1, count = EncoderFilesWritten ? EncoderFilesWritten() : 0; piece <= count; ++piece)
                written.push_back(SplitPieceName(outputName, piece));
    }
    jobFiles.resize(jobResults.size());
    jobFiles.back() = std::move(written);
    jobAspects.resize(jobResults.size());
    jobAspects.back() = JobIsWidescreen(job) ? "16:9" : "4:3";
    // A disc's titles share one display aspect: the first job's.
    if (jobResults.size() == 1)
        discAspect = JobIsWidescreen(job) ? "16:9" : "4:3";
    return result == kEncoderCompleted;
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
    jobResults.clear();
    jobAspects.clear();
    jobFiles.clear();
    if (!batchMode) {
        // The edit may hold more than the name buffer: such a name is refused, not cut.
        const std::string name = outputEdit.GetText();
        if (!CheckPathFits(name.c_str(), kConvertCaption))
            return;
        std::memcpy(outputFile, name.c_str(), name.size() + 1);
    }
    // Every file the jobs will write, and the disc the formats allow, is checked before the
    // first job starts.
    if (!OutputsAreSafe() || !DiscPlanAllowed())
        return;
    discNotice.clear();
    discImagesMade = false;
    readState = MediaReadState{};
    int rememberedFrame = currentFrame;
    // Busy from the first job to the end of the disc image: the callbacks and the authoring
    // pump the window's messages, and no command may change the job meanwhile.
    converting = true;
    SetBusy(true);
    if (batchMode)
        ConvertBatch();
    else
        ConvertJoined();
    if (discImage)
        MakeDiscImages();
    converting = false;
    SetBusy(false);
    currentFrame = rememberedFrame;
    if (inputCount > 0 && AddressFrame() && MediaFileTable[currentInput].isMediaFile) {
        ReleaseStreams(currentInput);
        OpenFullStreams(currentInput);
    }
}

void TMainWindow::ConvertJoined()
{
    jobsPlanned = 1;
    FillJobSettings(selectedInput, 0);
    outputFrameRate = StandardFrameRate(isPal);
    jobPlan = BuildJobPlan(outputFrameRate, -1);
    jobPlan.displayAspect = job.displayAspect;
    if (!FillJobRange(outputWidth, outputHeight, true))
        return;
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
        // Each input's sound is judged on its own: one without is named and left out.
        if (!SoundUsable(i, true)) {
            jobResults.push_back(kJobSkipped);
            currentInput = i + 1;
            continue;
        }
        if (!OpenInput(i)) {
            stopFlag = true;
            break;
        }
        const MediaFileRecord& record = MediaFileTable[i];
        FillJobSettings(i, i);
        outputFrameRate = StandardFrameRate(isPal);
        jobPlan = BuildJobPlan(outputFrameRate, i);
        jobPlan.displayAspect = job.displayAspect;
        // VCD, SVCD and DVD allow only the standard frame sizes, whatever size the input has.
        int width = StandardFrameWidth(outputType[i]);
        int height = StandardFrameHeight(outputType[i], isPal);
        if (width == 0) {
            width = record.targetWidth;
            height = record.targetHeight;
        }
        stopFlag = !FillJobRange(width, height, true) || !RunJob(MediaFileTable[i].outputPath);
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
