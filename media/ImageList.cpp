#include "media/ImageList.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "imaging/TFullDib.h"
#include "media/MediaFileTable.h"
#include "media/MediaHost.h"
#include "media/MediaMessages.h"
#include "platform/InputFile.h"

#include <cerrno>
#include <cstring>
#include <string>

bool ReadListLine(FILE* file, char line[kListLineSize])
{
    int length = 0;
    while (length < kListLineSize - 1) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        line[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[length] = '\0';
    return length > 0;
}

void ResolveListImagePath(int index, const char* line, char* path, int pathSize)
{
    const size_t nameLength = std::strcspn(line, "\n");
    const char* folder = std::strchr(line, '/') && std::strchr(line, '/') < line + nameLength
                             ? ""
                             : MediaFileTable[index].listFolder;
    std::snprintf(path, static_cast<size_t>(pathSize), "%s%.*s", folder, static_cast<int>(nameLength), line);
}

bool OpenListFile(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (record.listFile)
        return true;
    record.listFile = OpenInputFile(record.inputPath, "r");
    if (!record.listFile && errno == EINVAL) {
        ShowPathMessage((std::string("%s: ") + kNotRegularFile).c_str(), record.inputPath, kImageListCaption);
        return false;
    }
    if (!record.listFile) {
        ShowPathMessage("Could not open file list %s.", record.inputPath, kImageListCaption);
        return false;
    }
    return true;
}

void CloseListFile(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (record.listFile) {
        std::fclose(record.listFile);
        record.listFile = nullptr;
    }
}

bool OpenImageList(const char* path)
{
    if (inputCount >= kMaxInputs) {
        ShowMaxInputsMessage(kImageListCaption);
        return false;
    }
    const int index = inputCount;
    MediaFileRecord& record = MediaFileTable[index];
    // A failed open may have left counts in the free slot.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    std::snprintf(record.inputPath, sizeof record.inputPath, "%s", path);
    if (!OpenListFile(index))
        return false;
    const char* lastSlash = std::strrchr(record.inputPath, '/');
    const size_t folderLength = lastSlash ? static_cast<size_t>(lastSlash - record.inputPath + 1) : 0;
    std::memcpy(record.listFolder, record.inputPath, folderLength);
    record.listFolder[folderLength] = '\0';

    char line[kListLineSize];
    if (!ReadListLine(record.listFile, line)) {
        ShowPathMessage("Error reading first file name from file list %s.", record.inputPath, kImageListCaption);
        CloseListFile(index);
        return false;
    }
    char imagePath[2 * kMaxPathSize];
    ResolveListImagePath(index, line, imagePath, sizeof imagePath);
    TFullDib& frameBuffer = CurrentMediaHost().FrameBuffer();
    if (!frameBuffer.Load(imagePath)) {
        ShowMessage(frameBuffer.ErrorText, kImageListCaption);
        CloseListFile(index);
        return false;
    }
    int32_t frames = 1;
    while (ReadListLine(record.listFile, line))
        ++frames;
    if (std::fseek(record.listFile, 0, SEEK_SET) != 0) {
        ShowPathMessage("Could not seek beginning of file %s.", record.inputPath, kImageListCaption);
        CloseListFile(index);
        return false;
    }

    record.bitsPerPixel = frameBuffer.SourceBitsPerPixel;
    record.firstFrame = record.selStartFrame = 0;
    record.lastFrame = record.selEndFrame = frames - 1;
    record.frameCount = record.outputFrameCount = frames;
    if (!batchMode && joinedAudioRate != 0) {
        record.bytesPerSample = 4;
        record.samplesPerFrame = joinedSecondarySize / 4;
        record.sampleCount = frames * record.samplesPerFrame;
    }
    record.selStartSample = 0;
    record.selSampleCount = record.sampleCount;
    record.previewFrame = 0;
    record.frameRepeat = 1;
    record.scaleKeepAspect = true;
    record.surfaceDesc.dwWidth = static_cast<uint32_t>(frameBuffer.Width);
    record.surfaceDesc.dwHeight = static_cast<uint32_t>(frameBuffer.Height);
    record.frameRate = 1.0;
    if (batchMode) {
        record.targetWidth = frameBuffer.Width;
        record.targetHeight = frameBuffer.Height;
    } else if (outputWidth == 0 || outputHeight == 0) {
        outputWidth = frameBuffer.Width;
        outputHeight = frameBuffer.Height;
    }
    SelectNewInput(index);
    record.isMediaFile = false;
    return true;
}
