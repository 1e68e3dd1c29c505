// The project-file image of a record: every field at its offset, little-endian,
// handles written as zero, and read back to the same settings.
#include "media/MediaFileTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the record that the three tests below share. The numbers fit together as they would for a
// real clip, and they include a negative crop, a duration wider than 32 bits and two doubles, so
// that truncation or a wrong sign in the image shows.
MediaFileRecord SampleRecord()
{
    MediaFileRecord r;
    // Members not set below, padding and the path tails after their terminators are zero from here
    // on. The image test relies on that when it compares whole 260-byte paths. The cast to void*
    // marks the bytewise clearing of a class object as intended.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::strcpy(r.inputPath, "/clips/holiday.avi");
    std::strcpy(r.outputPath, "/clips/holiday_new.mpg");
    std::strcpy(r.listFolder, "/lists/");
    // Handles that must never reach the file.
    r.multiMediaStream = reinterpret_cast<MediaStream*>(0x1111);
    r.videoSample = reinterpret_cast<VideoSample*>(0x2222);
    r.videoSurface = reinterpret_cast<VideoSurface*>(0x3333);
    r.audioSample = reinterpret_cast<AudioSample*>(0x4444);
    r.audioData = reinterpret_cast<AudioData*>(0x5555);
    r.listFile = reinterpret_cast<FILE*>(0x6666);
    r.audioBuffer = reinterpret_cast<uint8_t*>(0x7777);
    r.secondaryBuffer = reinterpret_cast<uint8_t*>(0x8888);
    r.surfaceDesc.dwWidth = 720;
    r.surfaceDesc.dwHeight = 576;
    // 720 pixels of 4 bytes each. The expected table holds no 2880, because the pitch is not
    // stored: offset 836 must be zero.
    r.surfaceDesc.lPitch = 2880;
    // The format is consistent in itself: 2 channels of 16 bits make blocks of 4 bytes, and 44100
    // blocks a second make 176400 bytes.
    r.audioFormat = {1, 2, 44100, 176400, 4, 16, 0};
    r.hasAudio = true;
    r.isMediaFile = true;
    r.deinterlace = true;
    r.flipVertical = false;
    r.scaleAsIs = false;
    r.scaleKeepAspect = true;
    r.scaleStretch = false;
    r.cropLeft = 8;
    r.cropTop = -3;
    r.cropWidth = 704;
    r.cropHeight = 560;
    r.selStartFrame = 10;
    r.selEndFrame = 249;
    r.firstFrame = 0;
    r.lastFrame = 299;
    // Frames 10 to 249 are 240 frames with both ends counted, and shown three times each they give
    // the 720 output frames below.
    r.frameRepeat = 3;
    r.selStartSample = 17640;
    r.previewFrame = 12;
    r.frameCount = 300;
    r.outputFrameCount = 720;
    r.bitsPerPixel = 32;
    r.sampleCount = 529200;
    // One frame's share of sound, from which the other audio values follow: 300 frames hold 529200
    // samples, the selection starts at 10 * 1764 = 17640 and spans 240 * 1764 = 423360, and a
    // buffer takes 1764 * 4 = 7056 bytes.
    r.samplesPerFrame = 1764;
    r.selSampleCount = 423360;
    r.bytesPerSample = 4;
    r.audioBufferSize = 7056;
    r.targetWidth = 352;
    r.targetHeight = 288;
    r.frameRate = 29.970029970029969;
    r.timePerFrame = 333667;
    // Needs more than 32 bits, so a writer or reader that handled only the low half would fail.
    r.duration = 0x123456789ALL;
    r.sampleTime = 226.75736961451247;
    r.batchAudioRate = 44100;
    r.secondaryBufferSize = 7056;
    return r;
}

// Puts the bytes together lowest first, whatever the byte order of the machine. Each byte is
// widened before the shift, since shifting an int by 32 or more is undefined. The result is never
// sign-extended: FD FF FF FF gives 0xFFFFFFFD. The size may be at most 8.
uint64_t Little(const uint8_t* image, int offset, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(image[offset + i]) << (8 * i);
    return value;
}

// Gives the exact bit pattern of a double, so that it can stand in the integer table and be
// compared without a tolerance.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One expected number in the image; value is unsigned, so negative settings are listed in two's
// complement at their own width.
struct Field {
    int offset;
    int size;
    uint64_t value;
};

TEST(RecordImage, EveryFieldAtItsOffset)
{
    const MediaFileRecord r = SampleRecord();
    uint8_t image[kRecordImageSize];
    // A byte the writer leaves out stays 0xCD and fails the check instead of passing as a zero by
    // chance.
    std::memset(image, 0xCD, sizeof image);
    WriteRecordImage(r, image);

    // All 260 bytes are compared, so the zeros behind the string must be in the image too.
    EXPECT_EQ(std::memcmp(image, r.inputPath, 260), 0);
    EXPECT_EQ(std::memcmp(image + 260, r.outputPath, 260), 0);
    EXPECT_EQ(std::memcmp(image + 520, r.listFolder, 260), 0);
    // Together with the paths above and the loop over 840 to 891 below, these entries cover bytes
    // 0 to 1103 without a gap. Add an entry here for any field that takes over one of the zero
    // places.
    const Field fields[] = {
        // Stream object handles.
        {780, 4, 0}, {784, 4, 0}, {788, 4, 0}, {792, 4, 0}, {796, 4, 0},
        {800, 4, 0}, {804, 4, 0}, {808, 4, 0}, {812, 4, 0}, {816, 4, 0},
        // The surface description the probe requests, with the picture size.
        {820, 4, 108}, {824, 4, 0x1007}, {828, 4, 576}, {832, 4, 720}, {836, 4, 0}, {856, 4, 0},
        {892, 4, 32}, {896, 4, 0x40}, {900, 4, 0}, {904, 4, 32}, {908, 4, 0xFF0000}, {912, 4, 0xFF00},
        {916, 4, 0xFF}, {920, 4, 0}, {924, 4, 0x840},
        // Wave format.
        {928, 2, 1}, {930, 2, 2}, {932, 4, 44100}, {936, 4, 176400}, {940, 2, 4}, {942, 2, 16}, {944, 2, 0},
        {946, 2, 0}, {948, 4, 0},
        {952, 1, 1}, {953, 1, 1}, {954, 1, 1}, {955, 1, 0}, {956, 1, 0}, {957, 1, 1}, {958, 1, 0}, {959, 1, 0},
        {960, 4, 8}, {964, 4, 0xFFFFFFFD}, {968, 4, 704}, {972, 4, 560}, {976, 4, 10}, {980, 4, 249},
        {984, 4, 0}, {988, 4, 299}, {992, 4, 3}, {996, 4, 17640}, {1000, 4, 12}, {1004, 4, 300},
        {1008, 4, 720}, {1012, 4, 32}, {1016, 4, 529200}, {1020, 4, 1764}, {1024, 4, 423360}, {1028, 4, 4},
        {1032, 4, 7056}, {1036, 4, 352}, {1040, 4, 288}, {1044, 4, 0},
        {1048, 8, Bits(29.970029970029969)}, {1056, 4, 0}, {1060, 4, 0}, {1064, 8, 333667},
        {1072, 8, 0x123456789AULL}, {1080, 8, Bits(226.75736961451247)}, {1088, 4, 44100}, {1092, 4, 7056},
        {1096, 4, 0}, {1100, 4, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(Little(image, f.offset, f.size), f.value) << "offset " << f.offset;
    // Everything of the surface description not listed above is zero.
    for (int offset = 840; offset < 892; ++offset)
        EXPECT_EQ(image[offset], 0) << "offset " << offset;
    EXPECT_EQ(image[900], 0);
}

TEST(RecordImage, ImageListsStoreOnlyTheImageSizeInTheSurfaceDescription)
{
    MediaFileRecord r = SampleRecord();
    r.isMediaFile = false;
    uint8_t image[kRecordImageSize];
    WriteRecordImage(r, image);
    // Of the 108 bytes of the surface description, only the eight with height and width, 828 to
    // 835, may differ from zero.
    for (int offset = 820; offset < 928; ++offset) {
        if (offset >= 828 && offset < 836)
            continue;
        EXPECT_EQ(image[offset], 0) << "offset " << offset;
    }
    EXPECT_EQ(Little(image, 828, 4), 576u);
    EXPECT_EQ(Little(image, 832, 4), 720u);
}

TEST(RecordImage, ReadsBackTheSettingsWithoutHandles)
{
    const MediaFileRecord r = SampleRecord();
    uint8_t image[kRecordImageSize];
    WriteRecordImage(r, image);
    MediaFileRecord back;
    // Fills the target with non-null rubbish, so the null handles below prove that reading clears
    // them and does not just leave them alone.
    std::memset(static_cast<void*>(&back), 0xAB, sizeof back);
    ReadRecordImage(image, back);

    EXPECT_STREQ(back.inputPath, r.inputPath);
    EXPECT_STREQ(back.outputPath, r.outputPath);
    EXPECT_STREQ(back.listFolder, r.listFolder);
    EXPECT_EQ(back.multiMediaStream, nullptr);
    EXPECT_EQ(back.videoSample, nullptr);
    EXPECT_EQ(back.videoSurface, nullptr);
    EXPECT_EQ(back.audioSample, nullptr);
    EXPECT_EQ(back.audioData, nullptr);
    EXPECT_EQ(back.listFile, nullptr);
    EXPECT_EQ(back.audioBuffer, nullptr);
    EXPECT_EQ(back.secondaryBuffer, nullptr);
    EXPECT_EQ(back.width(), 720);
    EXPECT_EQ(back.height(), 576);
    EXPECT_EQ(back.audioFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(back.audioFormat.nBlockAlign, 4);
    EXPECT_TRUE(back.deinterlace);
    EXPECT_TRUE(back.scaleKeepAspect);
    EXPECT_FALSE(back.scaleStretch);
    EXPECT_EQ(back.cropTop, -3);
    EXPECT_EQ(back.frameRepeat, 3);
    EXPECT_EQ(back.outputFrameCount, 720);
    EXPECT_EQ(back.targetHeight, 288);
    EXPECT_EQ(back.frameRate, r.frameRate);
    EXPECT_EQ(back.timePerFrame, r.timePerFrame);
    EXPECT_EQ(back.duration, r.duration);
    EXPECT_EQ(back.sampleTime, r.sampleTime);
    EXPECT_EQ(back.secondaryBufferSize, 7056);

    // Writing the record once more compares every byte, which also covers fields not named above,
    // such as selEndFrame or cropWidth.
    uint8_t again[kRecordImageSize];
    WriteRecordImage(back, again);
    EXPECT_EQ(std::memcmp(image, again, kRecordImageSize), 0);
}

} // namespace
