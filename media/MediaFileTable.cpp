/*
 * Holds the input table with its globals and converts single records to and from the fixed byte
 * image of a project file. Writer and reader address the image by the same literal offsets, so a
 * field moved in one has to move in the other. Numbers go through byte-wise little-endian helpers,
 * which makes the image independent of the host's byte order and struct layout. Pointers are not
 * stored: their slots stay zero, and a record read back has null handles and buffers.
 */
#include "media/MediaFileTable.h"


#include <cstdlib>
#include <cstring>
#include <iterator>

MediaFileRecord MediaFileTable[kMaxInputs];
int32_t inputCount = 0;
int32_t selectedInput = -1;
int32_t currentInput = -1;
int32_t outputWidth = 0;
int32_t outputHeight = 0;
int32_t joinedAudioRate = 0;
int32_t joinedSecondarySize = 0;
uint8_t* joinedSecondaryBuffer = nullptr;
bool readAborted = false;
int32_t audioInputCount = 0;
int32_t currentFrame = -1;

void ClearMediaFileTable()
{
    // Pointers are overwritten, not freed, so open inputs have to be closed first, as
    // CloseAllInputs does.
    std::memset(static_cast<void*>(MediaFileTable), 0, sizeof MediaFileTable);
    inputCount = 0;
    selectedInput = -1;
    currentInput = -1;
    outputWidth = 0;
    outputHeight = 0;
    joinedAudioRate = 0;
    joinedSecondarySize = 0;
    joinedSecondaryBuffer = nullptr;
    readAborted = false;
    audioInputCount = 0;
    currentFrame = -1;
}

// Sums the inputs before index, without index itself. With output counts 100, 50 and 30, index 2
// gives 150; index 0 gives 0, and an index past the end gives the total of 180.
int64_t FirstTimelineFrameOf(int index)
{
    int64_t frame = 0;
    for (int i = 0; i < index && i < inputCount; ++i)
        frame += MediaFileTable[i].outputFrameCount;
    return frame;
}

namespace {

// The surface description the probe requests for a video input.
constexpr uint32_t kSurfaceDescSize = 108;
constexpr uint32_t kSurfaceDescFlags = 0x1007;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kPixelFormatRgb = 0x40;
constexpr uint32_t kSurfaceCaps = 0x840;

// Stores values at byte offsets of a caller's buffer, which must hold kRecordImageSize bytes.
// Offsets are not checked, so each offset plus its size has to stay within that.
class ImageWriter {
public:
    // Clearing first makes every gap and handle slot that is not written come out as 0.
    explicit ImageWriter(uint8_t* image) : image(image) { std::memset(image, 0, kRecordImageSize); }
    void Bytes(int offset, const void* data, size_t size) { std::memcpy(image + offset, data, size); }
    void U8(int offset, uint8_t value) { image[offset] = value; }
    void U16(int offset, uint16_t value) { Little(offset, value, 2); }
    void U32(int offset, uint32_t value) { Little(offset, value, 4); }
    void I32(int offset, int32_t value) { Little(offset, static_cast<uint32_t>(value), 4); }
    void I64(int offset, int64_t value) { Little(offset, static_cast<uint64_t>(value), 8); }
    void F64(int offset, double value)
    {
        uint64_t bits;
        // Copies the bit pattern; a cast would convert the number and lose its fraction.
        std::memcpy(&bits, &value, sizeof bits);
        Little(offset, bits, 8);
    }

private:
    // Puts the lowest byte first: 0x1007 written with size 4 becomes 07 10 00 00.
    void Little(int offset, uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    uint8_t* image;
};

// Counterpart of ImageWriter with the same offsets and byte order; it only borrows the buffer.
class ImageReader {
public:
    explicit ImageReader(const uint8_t* image) : image(image) {}
    void Bytes(int offset, void* data, size_t size) const { std::memcpy(data, image + offset, size); }
    // Tests the byte instead of copying it into a bool, which may only hold 0 or 1; any non-zero
    // byte counts as true.
    bool Bool(int offset) const { return image[offset] != 0; }
    uint16_t U16(int offset) const { return static_cast<uint16_t>(Little(offset, 2)); }
    uint32_t U32(int offset) const { return static_cast<uint32_t>(Little(offset, 4)); }
    int32_t I32(int offset) const { return static_cast<int32_t>(U32(offset)); }
    int64_t I64(int offset) const { return static_cast<int64_t>(Little(offset, 8)); }
    double F64(int offset) const
    {
        const uint64_t bits = Little(offset, 8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    // Each byte is widened to 64 bits before the shift, since shifting a plain int by 32 or more
    // is undefined.
    uint64_t Little(int offset, int size) const
    {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= static_cast<uint64_t>(image[offset + i]) << (8 * i);
        return value;
    }
    const uint8_t* image;
};

} // namespace

// Fills the image field by field at fixed offsets. Changing an offset or the order of the integers
// changes the file format, and ReadRecordImage has to follow.
void WriteRecordImage(const MediaFileRecord& r, uint8_t image[kRecordImageSize])
{
    ImageWriter w(image);
    w.Bytes(0, r.inputPath, kMaxPathSize);
    w.Bytes(260, r.outputPath, kMaxPathSize);
    w.Bytes(520, r.listFolder, kMaxPathSize);
    // 780 to 819: stream object handles, meaningless in a file.
    if (r.isMediaFile) {
        // These description fields are constants that ReadRecordImage does not read back; for an
        // image list they stay 0.
        w.U32(820, kSurfaceDescSize);
        w.U32(824, kSurfaceDescFlags);
        w.U32(892, kPixelFormatSize);
        w.U32(896, kPixelFormatRgb);
        w.U32(904, 32);
        w.U32(908, 0xFF0000);
        w.U32(912, 0xFF00);
        w.U32(916, 0xFF);
        w.U32(924, kSurfaceCaps);
    }
    // Written for both kinds of input, since a list keeps its first image's size here. Height
    // comes before width.
    w.U32(828, r.surfaceDesc.dwHeight);
    w.U32(832, r.surfaceDesc.dwWidth);
    w.U16(928, r.audioFormat.wFormatTag);
    w.U16(930, r.audioFormat.nChannels);
    w.U32(932, r.audioFormat.nSamplesPerSec);
    w.U32(936, r.audioFormat.nAvgBytesPerSec);
    w.U16(940, r.audioFormat.nBlockAlign);
    w.U16(942, r.audioFormat.wBitsPerSample);
    w.U16(944, r.audioFormat.cbSize);
    // 948: list file handle.
    w.U8(952, r.hasAudio);
    w.U8(953, r.isMediaFile);
    w.U8(954, r.deinterlace);
    w.U8(955, r.flipVertical);
    w.U8(956, r.scaleAsIs);
    w.U8(957, r.scaleKeepAspect);
    w.U8(958, r.scaleStretch);
    // The position in this array fixes the offset: entry k lies at 960 + 4 * k, so
    // outputFrameCount, entry 12, is at 1008. The 21 entries end at byte 1043, and 1044 to 1047
    // stay 0 before frameRate. The array in ReadRecordImage must keep the same order.
    const int32_t ints[] = {r.cropLeft, r.cropTop, r.cropWidth, r.cropHeight, r.selStartFrame, r.selEndFrame,
                            r.firstFrame, r.lastFrame, r.frameRepeat, r.selStartSample, r.previewFrame,
                            r.frameCount, r.outputFrameCount, r.bitsPerPixel, r.sampleCount, r.samplesPerFrame,
                            r.selSampleCount, r.bytesPerSample, r.audioBufferSize, r.targetWidth, r.targetHeight};
    for (size_t k = 0; k < std::size(ints); ++k)
        w.I32(960 + 4 * static_cast<int>(k), ints[k]);
    w.F64(1048, r.frameRate);
    // 1056: audio buffer handle.
    w.I64(1064, r.timePerFrame);
    w.I64(1072, r.duration);
    w.F64(1080, r.sampleTime);
    w.I32(1088, r.batchAudioRate);
    w.I32(1092, r.secondaryBufferSize);
    // 1096: secondary buffer handle.
}

bool ReadRecordImage(const uint8_t image[kRecordImageSize], MediaFileRecord& r)
{
    // Whatever r pointed to is forgotten, not freed, so r must not own streams or buffers on
    // entry.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    const ImageReader in(image);
    in.Bytes(0, r.inputPath, kMaxPathSize);
    in.Bytes(260, r.outputPath, kMaxPathSize);
    in.Bytes(520, r.listFolder, kMaxPathSize);
    r.surfaceDesc.dwHeight = in.U32(828);
    r.surfaceDesc.dwWidth = in.U32(832);
    r.audioFormat.wFormatTag = in.U16(928);
    r.audioFormat.nChannels = in.U16(930);
    r.audioFormat.nSamplesPerSec = in.U32(932);
    r.audioFormat.nAvgBytesPerSec = in.U32(936);
    r.audioFormat.nBlockAlign = in.U16(940);
    r.audioFormat.wBitsPerSample = in.U16(942);
    r.audioFormat.cbSize = in.U16(944);
    r.hasAudio = in.Bool(952);
    r.isMediaFile = in.Bool(953);
    r.deinterlace = in.Bool(954);
    r.flipVertical = in.Bool(955);
    r.scaleAsIs = in.Bool(956);
    r.scaleKeepAspect = in.Bool(957);
    r.scaleStretch = in.Bool(958);
    // Pointers in the order of the writer's array, so that entry k is read from the offset it was
    // written to.
    int32_t* ints[] = {&r.cropLeft, &r.cropTop, &r.cropWidth, &r.cropHeight, &r.selStartFrame, &r.selEndFrame,
                       &r.firstFrame, &r.lastFrame, &r.frameRepeat, &r.selStartSample, &r.previewFrame,
                       &r.frameCount, &r.outputFrameCount, &r.bitsPerPixel, &r.sampleCount, &r.samplesPerFrame,
                       &r.selSampleCount, &r.bytesPerSample, &r.audioBufferSize, &r.targetWidth, &r.targetHeight};
    for (size_t k = 0; k < std::size(ints); ++k)
        *ints[k] = in.I32(960 + 4 * static_cast<int>(k));
    r.frameRate = in.F64(1048);
    r.timePerFrame = in.I64(1064);
    r.duration = in.I64(1072);
    r.sampleTime = in.F64(1080);
    r.batchAudioRate = in.I32(1088);
    // The size comes back while secondaryBuffer is null, so a non-zero size does not mean that a
    // buffer exists. The same holds for audioBufferSize and audioBuffer.
    r.secondaryBufferSize = in.I32(1092);
    // Only the input path is read back from a project; the others are kept terminated.
    const bool terminated = std::memchr(r.inputPath, '\0', kMaxPathSize) != nullptr;
    // Runs after the terminator test above; done earlier, it would put a null at byte 259 and the
    // test could not fail.
    for (char* path : {r.inputPath, r.outputPath, r.listFolder})
        path[kMaxPathSize - 1] = '\0';
    return terminated;
}
