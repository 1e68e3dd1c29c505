#include "media/MediaOpen.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "media/CurrentInputs.h"
#include "media/MediaFileTable.h"
#include "media/MediaHost.h"
#include "media/MediaMessages.h"
#include "media/StreamSession.h"
#include "platform/ComponentOptions.h"
#include "platform/InputFile.h"
#include "platform/MediaFailure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr const char* kOpenErrorCaption = "open file error";
constexpr const char* kOpenWarningCaption = "open file warning";
constexpr const char* kTooMuchSoundFormat = "%s lasts %s: more sound than an input can hold (at most %s).";
constexpr const char* kTooManyFramesFormat = "%s lasts %s: more frames than an input can hold (at most %s).";

/// True when the three characters after the file name's last '.' are "avi" or "AVI".
bool HasAviExtension(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash : path, '.');
    if (!dot)
        return false;
    return std::strncmp(dot + 1, "avi", 3) == 0 || std::strncmp(dot + 1, "AVI", 3) == 0;
}

/// Rate of the secondary buffer: 22050 counts at its double.
int32_t OutputAudioRate(uint32_t rate)
{
    return rate == 22050 ? 44100 : static_cast<int32_t>(rate);
}

int32_t SecondaryBufferSize(const MediaFileRecord& record)
{
    return record.samplesPerFrame * (record.audioFormat.nSamplesPerSec == 22050 ? 8 : 4);
}

/// Gives an input without audio the silent timeline of the joined output.
void ApplySilentInputRule(MediaFileRecord& record)
{
    const int32_t perFrame = joinedSecondarySize / 4;
    record.bytesPerSample = 4;
    record.samplesPerFrame = perFrame;
    record.sampleCount = SilentSampleCount(record.frameCount, perFrame);
    record.selSampleCount = SilentSampleCount(record.outputFrameCount, perFrame);
    record.selStartSample = SilentSampleCount(record.selStartFrame, perFrame);
}

/// Reserves the secondary audio buffer of the new input (batch) or of the joined output.
void ReserveSecondaryBuffer(MediaFileRecord& record, int index)
{
    constexpr const char* kNoMemory = "Could not get memory for secondary audio buffer.";
    if (batchMode) {
        record.batchAudioRate = OutputAudioRate(record.audioFormat.nSamplesPerSec);
        record.secondaryBufferSize = SecondaryBufferSize(record);
        record.secondaryBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(record.secondaryBufferSize)));
        if (!record.secondaryBuffer) {
            ShowMessage(kNoMemory, kOpenWarningCaption);
            record.hasAudio = false;
        }
        return;
    }
    if (joinedAudioRate != 0)
        return;
    joinedAudioRate = OutputAudioRate(record.audioFormat.nSamplesPerSec);
    if (joinedSecondaryBuffer)
        return;
    joinedSecondarySize = SecondaryBufferSize(record);
    joinedSecondaryBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(joinedSecondarySize)));
    if (!joinedSecondaryBuffer) {
        ShowMessage(kNoMemory, kOpenWarningCaption);
        record.hasAudio = false;
        return;
    }
    for (int i = 0; i < inputCount; ++i) {
        if (i != index && !MediaFileTable[i].hasAudio)
            ApplySilentInputRule(MediaFileTable[i]);
    }
}

/// Refuses an input whose length does not fit a count of the record, naming the file, its
/// length and the longest that fits.
void ShowCountTooLarge(const MediaFileRecord& record, const char* format, double longestSeconds)
{
    const std::string shown = ShortenedPath(record.inputPath);
    const std::string length = FormatClockTime(static_cast<double>(record.duration) * 1e-7);
    const std::string longest = FormatClockTime(longestSeconds);
    ShowMessage(FormatMessage(format, shown.c_str(), length.c_str(), longest.c_str()).c_str(), kOpenErrorCaption);
}

/// Names the codec whose decoder is missing and the Debian package that brings it, then
/// opens the help page on missing decoders.
void RecommendDecoder(const char* path, const char* caption)
{
    const std::string codec = LastMissingDecoder();
    std::string text = std::string(path) + ": ";
    if (!codec.empty())
        text += "no decoder for its " + codec + " stream is installed. ";
    else
        text += "its video cannot be decoded (no decoder for it is installed, or it has no video). ";
    text += kDecoderPackageAdvice;
    ShowMessage(text.c_str(), caption);
    CurrentMediaHost().OpenDownloadPage(kDecoderHelpPage);
}

/// Builds the audio objects of a probed input; any failure only gives up the audio.
/// Builds the audio objects of a probed input; a failure only gives up the audio, except
/// for a sound longer than the record can count, which refuses the input (false).
bool ProbeAudio(MediaFileRecord& record)
{
    if (!MediaSucceeded(record.multiMediaStream->GetAudioFormat(&record.audioFormat))) {
        ShowMessage("Do not get audio format", "Error");
        return true;
    }
    if (record.audioFormat.wFormatTag != kWaveFormatPcm) {
        ShowMessage("Does not support audio format.", "Warning");
        return true;
    }
    record.audioData = new (std::nothrow) AudioData;
    if (!record.audioData) {
        ShowMessage("CoCreateInstance IAudioData", "Warning");
        return true;
    }
    const WaveFormat& format = record.audioFormat;
    record.sampleTime = static_cast<double>(kUnitsPerSecond) / format.nSamplesPerSec;
    const double samples = std::floor(static_cast<double>(record.duration) * 1e-7 * format.nSamplesPerSec);
    // The record counts samples in 32 bits: a longer sound is refused, never wrapped.
    if (samples > static_cast<double>(INT32_MAX)) {
        ShowCountTooLarge(record, kTooMuchSoundFormat, INT32_MAX / static_cast<double>(format.nSamplesPerSec));
        return false;
    }
    record.sampleCount = static_cast<int32_t>(samples);
    record.samplesPerFrame = static_cast<int32_t>(std::ceil(format.nSamplesPerSec / record.frameRate));
    record.bytesPerSample = 1;
    if (format.nChannels == 2)
        record.bytesPerSample *= 2;
    if (format.wBitsPerSample == 16)
        record.bytesPerSample *= 2;
    record.audioBufferSize = record.samplesPerFrame * record.bytesPerSample;

    std::free(record.audioBuffer);
    record.audioBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(record.audioBufferSize)));
    if (!record.audioBuffer) {
        ShowMessage("Does not create an audio buffer", "Warning");
        return true;
    }
    if (!MediaSucceeded(record.audioData->SetBuffer(static_cast<uint32_t>(record.audioBufferSize), record.audioBuffer))) {
        ShowMessage("does not set the audio buffer in IAudioData", "Warning");
        return true;
    }
    if (!MediaSucceeded(record.audioData->SetFormat(record.audioFormat))) {
        ShowMessage("pAudData->SetFormat", "Warning");
        return true;
    }
    if (!MediaSucceeded(record.multiMediaStream->CreateAudioSample(record.audioData, &record.audioSample))) {
        ShowMessage("pAudMStream->CreateSample", "Warning");
        return true;
    }
    record.hasAudio = true;
    return true;
}

} // namespace

bool ProbeWithFilterGraph(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    return ProbeMediaTiming(record.inputPath, &record.duration, &record.timePerFrame);
}

bool ProbeMediaFile(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    record.timePerFrame = 0;
    record.duration = 0;
    ProbeWithFilterGraph(index);
    PumpMessages();
    if (readAborted)
        return false;
    record.hasAudio = false;

    auto* stream = new (std::nothrow) MediaStream;
    if (!stream) {
        ShowMessage("CoCreateInstance CLSID_AMMultiMediaStream", "Error");
        return false;
    }
    if (!MediaSucceeded(stream->OpenFile(record.inputPath, kPrimaryVideo | kPrimaryAudio))) {
        // One box naming the file and what went wrong, in the library's words (no decodable
        // frames, an unknown format...), or the decoder to install.
        if (!LastMissingDecoder().empty())
            RecommendDecoder(record.inputPath, kOpenErrorCaption);
        else
            ShowPathMessage("Could not open %s.", record.inputPath, "Error", LastMediaFailure());
        delete stream;
        return false;
    }
    PumpMessages();
    if (readAborted) {
        delete stream;
        return false;
    }
    if (editFilters) {
        // The components that read the file, with their options, before anything is read.
        std::unique_ptr<IComponentChain> chain = GetComponentChain(*stream);
        if (!chain)
            ShowMessage(kNoFilterGraphMessage, appTitle);
        else
            CurrentMediaHost().RunFilterDialog(*chain);
    }
    record.multiMediaStream = stream;

    if (record.timePerFrame == 0) {
        if (!MediaSucceeded(stream->GetTimePerFrame(&record.timePerFrame))) {
            RecommendDecoder(record.inputPath, "Error");
            return false;
        }
        if (record.timePerFrame == 0 && HasAviExtension(record.inputPath) && !ProbeAviHeader(index)) {
            RecommendDecoder(record.inputPath, kOpenErrorCaption);
            return false;
        }
    }
    // Without a time per frame neither the frame count nor the rate can be known.
    if (record.timePerFrame <= 0) {
        ShowPathMessage("Could not find the frame rate of %s.", record.inputPath, kOpenErrorCaption);
        return false;
    }
    if (record.duration == 0 && !MediaSucceeded(stream->GetDuration(&record.duration))) {
        ShowMessage("pMMStream->GetDuration", "Error");
        return false;
    }
    record.bitsPerPixel = 32;
    record.firstFrame = 0;
    const int64_t frames = record.duration / record.timePerFrame;
    // Frame numbers are 32-bit in the record: a longer input is refused, never wrapped.
    if (frames > INT32_MAX) {
        ShowCountTooLarge(record, kTooManyFramesFormat,
                          INT32_MAX * static_cast<double>(record.timePerFrame) * 1e-7);
        return false;
    }
    record.lastFrame = static_cast<int32_t>(frames - 1);
    record.frameRate = static_cast<double>(kUnitsPerSecond) / static_cast<double>(record.timePerFrame);

    record.surfaceDesc = SurfaceDesc{};
    uint32_t width = 0;
    uint32_t height = 0;
    if (!MediaSucceeded(stream->GetVideoSize(&width, &height))) {
        ShowMessage("pDDMStream->GetFormat", "Error");
        return false;
    }
    if (width == 0 || height == 0) {
        ShowMessage("Could not get width and height of the video", "Error");
        return false;
    }
    record.surfaceDesc.dwWidth = width;
    record.surfaceDesc.dwHeight = height;

    record.videoSurface = new (std::nothrow) VideoSurface(width, height);
    if (!record.videoSurface) {
        ShowMessage("CreateSurface", "Error");
        return false;
    }
    if (!MediaSucceeded(stream->CreateVideoSample(record.videoSurface, &record.videoSample))) {
        ShowMessage("CreateSample", "Error");
        return false;
    }
    if (!ProbeAudio(record))
        return false;
    if (!MediaSucceeded(stream->SetRunning())) {
        ShowMessage("pMMStream->SetState", "Error");
        return false;
    }
    return true;
}

bool OpenMediaFile(const char* path)
{
    if (inputCount >= kMaxInputs) {
        ShowMaxInputsMessage(kOpenErrorCaption);
        return false;
    }
    // The record keeps the path; a cut one would name another file, or none.
    if (!CheckPathFits(path, kOpenErrorCaption))
        return false;
    // A FIFO or a device would hold the open until someone writes to it.
    if (IsRefusedInputKind(path)) {
        ShowPathMessage((std::string("%s: ") + kNotRegularFile).c_str(), path, kOpenErrorCaption);
        return false;
    }
    const int index = inputCount;
    MediaFileRecord& record = MediaFileTable[index];
    // A failed open may have left counts in the free slot; a silent input would inherit them.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    std::snprintf(record.inputPath, sizeof record.inputPath, "%s", path);
    record.deinterlace = false;
    record.flipVertical = false;
    readAborted = false;

    IMediaHost& host = CurrentMediaHost();
    host.EnableMainWindow(false);
    if (!ProbeMediaFile(index)) {
        CloseMediaInput(index);
        host.EnableMainWindow(true);
        return false;
    }
    record.frameCount = record.lastFrame + 1;
    record.selStartFrame = record.firstFrame;
    record.selEndFrame = record.lastFrame;
    record.outputFrameCount = record.lastFrame + 1;
    record.previewFrame = record.firstFrame;
    record.frameRepeat = 1;
    // A video keeps its shape: stretching distorts every picture whose shape is not the
    // disc's, and one of the disc's own shape fills the frame exactly as a stretch would.
    record.scaleKeepAspect = true;
    record.scaleAsIs = false;
    record.scaleStretch = false;
    record.cropLeft = record.cropTop = record.cropWidth = record.cropHeight = 0;

    if (batchMode) {
        record.targetWidth = record.width();
        record.targetHeight = record.height();
    } else if (outputWidth == 0 || outputHeight == 0) {
        outputWidth = record.width();
        outputHeight = record.height();
    }
    if (record.hasAudio && record.lastFrame < 0) {
        ShowMessage("Could not find last sample in audio stream, not using audio", kOpenWarningCaption);
        record.hasAudio = false;
    }
    if (record.hasAudio) {
        record.selSampleCount = record.sampleCount;
        record.selStartSample = 0;
        ReserveSecondaryBuffer(record, index);
    }
    SelectNewInput(index);
    if (record.hasAudio)
        ++audioInputCount;
    record.isMediaFile = true;
    host.EnableMainWindow(true);
    return true;
}
