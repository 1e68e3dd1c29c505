#include "media/ImageList.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "imaging/TFullDib.h"
#include "media/CurrentInputs.h"
#include "media/MediaFileTable.h"
#include "media/MediaHost.h"
#include "media/MediaMessages.h"
#include "platform/InputFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

/// True for a line that names no image: empty, or spaces and tabs only.
bool IsBlank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

/// Reads one line of a text file like a text-mode reader, a CR LF read as LF, without its
/// line end; at most keep bytes are kept, length counts them all. False at the end.
bool ReadLine(FILE* file, std::string& line, std::size_t keep, std::size_t& length)
{
    line.clear();
    length = 0;
    bool any = false;
    for (int c; (c = std::getc(file)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next == '\n')
                break;
            if (next != EOF)
                std::ungetc(next, file);
        }
        if (line.size() < keep)
            line.push_back(static_cast<char>(c));
        ++length;
    }
    return any;
}

/// Where the last search of a list file ended: the frame it found and the file position after
/// its line.
struct ListPlace {
    FILE* file = nullptr;
    std::string list;
    int32_t frame = -1;
    long position = -1;
    ListEntry entry;
};

ListPlace lastPlace;

} // namespace

ListRead ReadListEntry(const MediaFileRecord& record, ListEntry& entry)
{
    constexpr std::size_t kLongest = kMaxPathSize - 1;
    std::size_t length = 0;
    do {
        if (!ReadLine(record.listFile, entry.name, kLongest + 1, length))
            return ListRead::kEnd;
        ++entry.line;
    } while (length <= kLongest && IsBlank(entry.name));
    const bool asWritten = entry.name.find('/') != std::string::npos;
    const std::string folder = asWritten ? std::string() : std::string(record.listFolder);
    entry.path = folder + entry.name;
    entry.pathLength = folder.size() + length;
    return entry.pathLength > kLongest ? ListRead::kTooLong : ListRead::kName;
}

bool FindListEntry(const MediaFileRecord& record, int32_t frame, ListEntry& entry, ListRead& found)
{
    if (!record.listFile)
        return false;
    // The file and the path together, and the position, tell a file that is still where the
    // last search left it from one opened since at the same address or read by another reader.
    const bool goOn = lastPlace.frame >= 0 && frame >= lastPlace.frame && lastPlace.file == record.listFile
        && lastPlace.list == record.inputPath && std::ftell(record.listFile) == lastPlace.position;
    int32_t next = 0;
    if (goOn) {
        entry = lastPlace.entry;
        found = ListRead::kName;
        next = lastPlace.frame + 1;
    } else {
        if (std::fseek(record.listFile, 0, SEEK_SET) != 0)
            return false;
        entry = ListEntry{};
        found = ListRead::kEnd;
    }
    for (int32_t i = next; i <= frame; ++i) {
        found = ReadListEntry(record, entry);
        if (found != ListRead::kName)
            break;
    }
    lastPlace.frame = -1;
    if (found == ListRead::kName)
        lastPlace = {record.listFile, record.inputPath, frame, std::ftell(record.listFile), entry};
    return true;
}

std::string ListLineMessage(const MediaFileRecord& record, int32_t line, const std::string& text)
{
    return ShortenedPath(record.inputPath) + ", line " + std::to_string(line) + ": " + text;
}

std::string ListReadFailure(const MediaFileRecord& record, ListRead found, const ListEntry& entry, int32_t frame)
{
    const std::string list = ShortenedPath(record.inputPath);
    if (found == ListRead::kTooLong)
        return FormatMessage(kListLineTooLongFormat, list.c_str(), entry.line, entry.pathLength, kMaxPathSize - 1);
    return FormatMessage(kListTooShortFormat, list.c_str(), frame);
}

bool OpenImageList(const char* path)
{
    if (inputCount >= kMaxInputs) {
        ShowMaxInputsMessage(kImageListCaption);
        return false;
    }
    // The record keeps the path; a cut one would name another file, or none.
    if (!CheckPathFits(path, kImageListCaption))
        return false;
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

    auto fail = [&](const std::string& text) {
        ShowMessage(text.c_str(), kImageListCaption);
        CloseListFile(index);
        return false;
    };
    ListEntry entry;
    ListRead found = ReadListEntry(record, entry);
    if (found == ListRead::kEnd) {
        ShowPathMessage("Error reading first file name from file list %s.", record.inputPath, kImageListCaption);
        CloseListFile(index);
        return false;
    }
    if (found == ListRead::kTooLong)
        return fail(ListReadFailure(record, found, entry, 0));
    TFullDib& frameBuffer = CurrentMediaHost().FrameBuffer();
    if (!frameBuffer.Load(entry.path.c_str()))
        return fail(frameBuffer.ErrorText);
    // Every line is checked now, so that a job never meets a path it would have to cut.
    int64_t frames = 1;
    while ((found = ReadListEntry(record, entry)) == ListRead::kName)
        ++frames;
    if (found == ListRead::kTooLong)
        return fail(ListReadFailure(record, found, entry, static_cast<int32_t>(frames)));
    if (frames > INT32_MAX)
        return fail(ListLineMessage(record, entry.line, "the list names more images than an input can hold."));
    if (std::fseek(record.listFile, 0, SEEK_SET) != 0) {
        ShowPathMessage("Could not seek beginning of file %s.", record.inputPath, kImageListCaption);
        CloseListFile(index);
        return false;
    }

    const auto count = static_cast<int32_t>(frames);
    record.bitsPerPixel = frameBuffer.SourceBitsPerPixel;
    record.firstFrame = record.selStartFrame = 0;
    record.lastFrame = record.selEndFrame = count - 1;
    record.frameCount = record.outputFrameCount = count;
    if (!batchMode && joinedAudioRate != 0) {
        record.bytesPerSample = 4;
        record.samplesPerFrame = joinedSecondarySize / 4;
        record.sampleCount = SilentSampleCount(count, record.samplesPerFrame);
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
