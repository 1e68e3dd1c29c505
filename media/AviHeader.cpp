/*
 * Gets an AVI file's frame duration without a decoder. ReadAviVideoRate checks the RIFF signature,
 * loads the header list into memory and has FindVideoStreamHeader walk its chunks. ProbeAviHeader
 * turns each failure status into a message for the user, and on success stores the duration in the
 * input's record. Sizes found in the file are checked against the bytes actually read before data
 * is taken from them.
 */
#include "media/AviHeader.h"

#include "app/UserPrompt.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"
#include "media/MediaOpen.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kAviCaption = "open AVI error";
/// The header list is small; a larger one means a damaged file, not a reason to allocate.
constexpr uint32_t kMaxHeaderListSize = 16 * 1024 * 1024;
/// dwScale and dwRate follow fccType, fccHandler, dwFlags, wPriority, wLanguage, dwInitialFrames.
constexpr uint32_t kScaleOffset = 20;
constexpr uint32_t kRateOffset = 24;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

uint32_t Le32(const uint8_t* p)
{
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsTag(const uint8_t* p, const char* tag)
{
    return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

bool ReadExactly(FILE* file, void* data, size_t size)
{
    return std::fread(data, 1, size, file) == size;
}

/// Walks the chunks of one list body (after its type) looking for the first video stream header.
AviHeaderStatus FindVideoStreamHeader(const std::string& body, size_t start, size_t end, uint32_t* scale,
                                      uint32_t* rate)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    size_t at = start;
    while (at + 8 <= end) {
        const uint8_t* chunk = bytes + at;
        const uint32_t size = Le32(chunk + 4);
        const size_t dataStart = at + 8;
        // A chunk that claims more than is left is cut at the end of the data. Comparing with the
        // remainder avoids a sum that could wrap.
        const size_t dataEnd = size > end - dataStart ? end : dataStart + size;
        if (IsTag(chunk, "LIST") && dataEnd - dataStart >= 4 && IsTag(bytes + dataStart, "strl")) {
            // Each stream list begins with its stream header.
            const size_t header = dataStart + 4;
            // Twelve bytes cover the tag, the size and the stream type; a list of another type,
            // such as audio, is passed over.
            if (header + 12 <= dataEnd && IsTag(bytes + header, "strh") && IsTag(bytes + header + 8, "vids")) {
                const uint32_t headerSize = Le32(bytes + header + 4);
                const size_t fields = header + 8;
                // Both the claimed size and the bytes present must reach the end of dwRate, 28
                // bytes into the fields.
                if (headerSize < kRateOffset + 4 || fields + kRateOffset + 4 > dataEnd)
                    return AviHeaderStatus::kNoStreamInfo;
                *scale = Le32(bytes + fields + kScaleOffset);
                *rate = Le32(bytes + fields + kRateOffset);
                return AviHeaderStatus::kOk;
            }
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at = dataStart + size + (size & 1);
        // Where size_t has 32 bits a huge size can wrap the position, which would send the walk
        // backwards.
        if (at < dataStart)
            break;
    }
    return AviHeaderStatus::kNoVideoStream;
}

} // namespace

// Writes scale and rate only when it returns kOk.
AviHeaderStatus ReadAviVideoRate(const char* path, uint32_t* scale, uint32_t* rate)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return AviHeaderStatus::kNotAvi;
    uint8_t riff[12];
    if (!ReadExactly(file.get(), riff, sizeof riff) || !IsTag(riff, "RIFF") || !IsTag(riff + 8, "AVI "))
        return AviHeaderStatus::kNotAvi;
    // The header list 'hdrl' is the first list of the file.
    uint8_t chunk[12];
    if (!ReadExactly(file.get(), chunk, sizeof chunk) || !IsTag(chunk, "LIST") || !IsTag(chunk + 8, "hdrl"))
        return AviHeaderStatus::kNotAvi;
    const uint32_t listSize = Le32(chunk + 4);
    // The size includes the four bytes of the list type, already read; a smaller value would make
    // the subtraction below wrap.
    if (listSize < 4 || listSize > kMaxHeaderListSize)
        return AviHeaderStatus::kNotAvi;
    std::string body(listSize - 4, '\0');
    // A short read is accepted: the search stops at the bytes that arrived, so a cut file still
    // works if its video header is there.
    const size_t got = std::fread(body.data(), 1, body.size(), file.get());
    return FindVideoStreamHeader(body, 0, got, scale, rate);
}

bool ProbeAviHeader(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    uint32_t scale = 0;
    uint32_t rate = 0;
    switch (ReadAviVideoRate(record.inputPath, &scale, &rate)) {
    case AviHeaderStatus::kNotAvi:
        ShowPathMessage("Could not open %s.", record.inputPath, kAviCaption);
        return false;
    case AviHeaderStatus::kNoVideoStream:
        ShowPathMessage("%s does not contain any supported video streams", record.inputPath, kAviCaption);
        return false;
    case AviHeaderStatus::kNoStreamInfo:
        ShowPathMessage("Could not get video stream info from %s.", record.inputPath, kAviCaption);
        return false;
    case AviHeaderStatus::kOk:
        break;
    }
    // A zero rate or scale gives no frame duration at all.
    if (scale == 0 || rate == 0) {
        ShowPathMessage("The video stream of %s has no frame rate.", record.inputPath, kAviCaption);
        return false;
    }
    const double framesPerSecond = static_cast<double>(rate) / static_cast<double>(scale);
    // The duration is in units of 100 nanoseconds, rounded down: rate 30000 and scale 1001 give
    // about 29.97 frames per second and 333666.
    record.timePerFrame = static_cast<int64_t>(10'000'000.0 / framesPerSecond);
    return true;
}
