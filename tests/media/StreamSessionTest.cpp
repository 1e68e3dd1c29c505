// Reading frames and audio blocks from real files, checked against what the
// ffmpeg tool decodes from the same files.
#include "MediaTestSupport.h"

#include "app/AppState.h"
#include "media/MediaFileTable.h"
#include "media/MediaOpen.h"
#include "media/StreamSession.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Each test gets its own read state, and adds its files so that input 0 is the one that the
// helpers look at.
class StreamSessionTest : public MediaTableTest {
protected:
    /// The surface of input 0 as tightly packed rows, as ffmpeg writes them.
    std::vector<uint8_t> SurfacePixels()
    {
        VideoSurface* surface = MediaFileTable[0].videoSurface;
        SurfaceDesc desc;
        EXPECT_EQ(surface->Lock(&desc), S_OK);
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < desc.dwHeight; ++y) {
            // Rows are found through the pitch, which may be larger than the visible row. The
            // signed cast keeps the product from being computed as unsigned 32-bit, which would go
            // wrong for a negative pitch.
            const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
            // Only the visible part is copied: a row 320 pixels wide gives 1280 bytes, and any
            // padding after it is dropped.
            pixels.insert(pixels.end(), row, row + desc.dwWidth * 4);
        }
        EXPECT_EQ(surface->Unlock(), S_OK);
        return pixels;
    }

    /// Index of the reference frame the surface shows; -1 when none matches.
    int ShownFrame(const std::vector<std::vector<uint8_t>>& reference)
    {
        // The comparison is exact, and the first match wins, so two equal reference frames would
        // both be reported as the earlier one. The clips used with it need pictures that all
        // differ.
        const std::vector<uint8_t> pixels = SurfacePixels();
        for (size_t i = 0; i < reference.size(); ++i) {
            if (reference[i] == pixels)
                return static_cast<int>(i);
        }
        return -1;
    }

    /// Every block of input 0's audio, joined, as the audio data object reports its bytes.
    std::string ReadAllAudio(MediaReadState& state)
    {
        std::string audio;
        // The bound ends the test if the reader never reports an end.
        for (int block = 0; block < 100000; ++block) {
            EXPECT_EQ(ReadAudioBlock(0, state), kAudioReadOk);
            const MediaFileRecord& r = MediaFileTable[0];
            // The end is a successful read with zero bytes, not an error code, so the result alone
            // cannot end the loop.
            const uint32_t bytes = r.audioData->ActualBytes();
            if (bytes == 0)
                break;
            // Has to happen before the next read, which puts its block into the same buffer.
            audio.append(reinterpret_cast<const char*>(r.audioBuffer), bytes);
        }
        return audio;
    }

    // Carries the read counters and the rate step from one call to the next. With zeroed counters
    // the next read starts at the beginning of the file.
    MediaReadState state;
};

TEST_F(StreamSessionTest, EveryFrameIsWhatFfmpegDecodesAndTheLastOneRepeats)
{
    const std::string& path = SharedMediaFiles().aviStereo;
    ASSERT_TRUE(AddMedia(path));
    const auto reference = ReferenceFrames(path, 320, 240);
    ASSERT_EQ(static_cast<int>(reference.size()), MediaFileTable[0].frameCount);
    for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
        // Compared inside ASSERT_TRUE so that a failure prints the frame number and not the pixel
        // vectors.
        ASSERT_TRUE(SurfacePixels() == reference[i]) << "frame " << i;
    }
    for (int extra = 0; extra < 3; ++extra) {
        EXPECT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
        EXPECT_TRUE(SurfacePixels() == reference.back());
    }
    // Repeats at the end count as reads too, so the counter runs past the number of frames in the
    // file.
    EXPECT_EQ(state.videoFramesRead, static_cast<int>(reference.size()) + 3);
    EXPECT_FALSE(readAborted);
}

// One conversion: the clip, the step, the source frame expected on the surface after each call,
// and the counter at the end.
struct RateCase {
    const char* name;
    std::string MediaFiles::*file;
    // One minus source rate divided by output rate. Zero means no conversion, a positive step
    // repeats frames and a negative one skips them.
    double rateStep;
    std::vector<int> shown;
    int framesRead;
};

class FrameRateConversion : public StreamSessionTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateConversion, RepeatsAndSkipsSourceFrames)
{
    const RateCase& c = GetParam();
    const std::string path = SharedMediaFiles().*c.file;
    ASSERT_TRUE(AddMedia(path));
    const auto reference = ReferenceFrames(path, 64, 48);
    // The expected sequences are written for clips of 20 frames, with 19 as the last index.
    ASSERT_EQ(reference.size(), 20u);
    state.rateStep = c.rateStep;
    std::vector<int> shown;
    // The expected list also sets the number of calls, so a longer list tests further into the
    // clip.
    for (size_t call = 0; call < c.shown.size(); ++call) {
        ASSERT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
        shown.push_back(ShownFrame(reference));
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(state.videoFramesRead, c.framesRead);
}

// From 25 to 29.97 the step is about 0.166, so roughly every sixth call needs no new frame: 14
// calls with 2 repeats read 12 frames. From 30 to 25 the step is -0.2, and 14 calls with 2
// discarded frames, 5 and 11, read 16. At the same rate, the two extra calls after frame 19 repeat
// it and are counted, which makes 22.
INSTANTIATE_TEST_SUITE_P(
    Rates, FrameRateConversion,
    ::testing::Values(
        RateCase{"SameRate", &MediaFiles::counter25, 0.0,
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19, 19}, 22},
        RateCase{"From25To29_97", &MediaFiles::counter25, 1.0 - 25.0 / 29.97,
                 {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 10, 11}, 12},
        RateCase{"From30To25", &MediaFiles::counter30, 1.0 - 30.0 / 25.0,
                 // The discarded frame is decoded over the one just shown, which is thereby dropped.
                 {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15}, 16}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST_F(StreamSessionTest, AZeroedCounterStartsAgainAtTheFirstFrame)
{
    const std::string& path = SharedMediaFiles().counter25;
    ASSERT_TRUE(AddMedia(path));
    const auto reference = ReferenceFrames(path, 64, 48);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
    EXPECT_EQ(ShownFrame(reference), 6);
    // Nothing is closed or reopened here by the test; clearing the state alone must make the next
    // read go back to frame 0.
    state = MediaReadState{};
    ASSERT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
    EXPECT_EQ(ShownFrame(reference), 0);
    ASSERT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
    EXPECT_EQ(ShownFrame(reference), 1);
}

// A clip that is made, opened and then perhaps cut short, with the result expected once its
// pictures run out.
struct EndCase {
    const char* name;
    /// ffmpeg's inputs and codecs for a 4 s clip.
    std::vector<std::string> make;
    // Also picks the container, since ffmpeg derives the format from the file name.
    const char* extension;
    /// The share of its bytes the file keeps after it was opened; 1: all.
    double kept;
    /// The result of the reads past the pictures' end.
    int pastTheEnd;
};

// GoogleTest finds this by the argument's namespace and prints the case name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

// Both lavfi sources run without end, so the length comes from -t. It stands after the inputs and
// therefore limits the output: 4 s at 25 frames a second are 100 pictures.
const std::vector<std::string> kFourSeconds = {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25", "-f", "lavfi", "-i",
                                               "sine=r=44100", "-t", "4"};

// Takes the first list by value, so the shared kFourSeconds stays as it is when codecs are
// appended.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class PicturesEnd : public StreamSessionTest, public ::testing::WithParamInterface<EndCase> {};

// Reads past the last picture repeat it, unless the file has lost pictures since it was
// opened: then the read says so, and where the pictures stopped.
TEST_P(PicturesEnd, EarlyOnlyWhenTheFileLostPicturesSinceItWasOpened)
{
    const EndCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File(std::string("clip.") + c.extension);
    MakeMedia(path, c.make);
    ASSERT_TRUE(AddMedia(path));
    // Read before the file is cut, so it is the count the input promised when it was opened.
    const int frames = MediaFileTable[0].frameCount;
    // Cuts the file from its end behind the back of the open input. A share of 1.0 leaves the size
    // unchanged, so whole files take the same path.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(std::filesystem::file_size(path) * c.kept));
    int result = kVideoReadOk;
    int read = 0;
    // Goes three reads past the promised count, or stops at the first result that is not ok. That
    // last read is counted as well: a whole clip of 100 frames ends with 103.
    for (; read < frames + 3 && result == kVideoReadOk; ++read)
        result = ReadVideoFrame(0, state);
    EXPECT_EQ(result, c.pastTheEnd) << "read " << read << " of " << frames;
    if (c.pastTheEnd == kVideoReadEndedEarly) {
        // About 40 % of 4 s, where the surface shows the last picture the file still holds.
        EXPECT_GT(VideoEndOf(0), 5'000'000);
        // In units of 100 ns, 40 % of 4 s is 16,000,000. The limits of 0.5 s and 3 s are wide
        // because bytes are not spread evenly over the pictures.
        EXPECT_LT(VideoEndOf(0), 30'000'000);
        EXPECT_LT(read, frames);
    } else {
        EXPECT_EQ(read, frames + 3);
    }
}

// The first two cases lose pictures after opening and must say so. The last one has pictures for 2
// s and sound for 4 s from the start, so nothing was lost and its last picture is simply repeated.
INSTANTIATE_TEST_SUITE_P(
    Files, PicturesEnd,
    ::testing::Values(
        // Read for its length when opened again, it is shorter than when it was first opened.
        EndCase{"MatroskaCut", Joined(kFourSeconds, {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}), "mkv", 0.4,
                kVideoReadEndedEarly},
        // Its index still promises four seconds.
        EndCase{"Mp4IndexAtTheStartCut",
                Joined(kFourSeconds, {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"}), "mp4", 0.4,
                kVideoReadEndedEarly},
        EndCase{"Whole", Joined(kFourSeconds, {"-c:v", "libx264", "-c:a", "aac"}), "mp4", 1.0, kVideoReadOk},
        EndCase{"PictureEndsBeforeTheSound",
                {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-f", "lavfi", "-i", "sine=r=44100:d=4", "-c:v",
                 "mpeg4", "-c:a", "pcm_s16le"},
                "mkv", 1.0, kVideoReadOk}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// One kind of audio track, with the ffmpeg arguments that produce the same bytes as the reader.
struct AudioCase {
    const char* name;
    std::string MediaFiles::*file;
    /// How ffmpeg must write the same audio: raw format and channel count.
    const char* rawFormat;
    const char* channels;
};

class AudioBlocks : public StreamSessionTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(AudioBlocks, JoinedBlocksAreTheDecodedTrack)
{
    const AudioCase& c = GetParam();
    const std::string path = SharedMediaFiles().*c.file;
    ASSERT_TRUE(AddMedia(path));
    // The raw formats have no header and "-" sends them to standard output, so the captured text
    // is exactly the sample data.
    const ProgramResult expected = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vn", "-ac",
                                               c.channels, "-f", c.rawFormat, "-"});
    ASSERT_EQ(expected.exitCode, 0);
    // The read that found the end is counted too. With a buffer of 7056 bytes, 100000 bytes of
    // audio would take 15 blocks, the last one partly filled, and one empty read: 16.
    const std::string audio = ReadAllAudio(state);
    EXPECT_EQ(audio.size(), expected.out.size());
    EXPECT_TRUE(audio == expected.out);
    // Blocks are whole: one video frame of sample frames each, until the end.
    EXPECT_EQ(state.audioBlocksRead,
              static_cast<int>((audio.size() + MediaFileTable[0].audioBufferSize - 1) / MediaFileTable[0].audioBufferSize)
                  + 1);
    // Reading on after the end stays harmless: it succeeds again and reports no bytes.
    EXPECT_EQ(ReadAudioBlock(0, state), kAudioReadOk);
    EXPECT_EQ(MediaFileTable[0].audioData->ActualBytes(), 0u);
}

// The 8-bit track is compared as unsigned bytes and the others as 16-bit samples; six channels
// must come out in the same stereo mix that ffmpeg makes.
INSTANTIATE_TEST_SUITE_P(
    Tracks, AudioBlocks,
    ::testing::Values(AudioCase{"Pcm16Stereo", &MediaFiles::aviStereo, "s16le", "2"},
                      AudioCase{"Pcm8Mono", &MediaFiles::aviMono8, "u8", "1"},
                      AudioCase{"Aac", &MediaFiles::mp4, "s16le", "2"},
                      AudioCase{"SixChannelsMixedDown", &MediaFiles::sixChannels, "s16le", "2"}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

TEST_F(StreamSessionTest, AudioAfterVideoRebuildsTheStreamsForAudioOnly)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    ASSERT_EQ(ReadVideoFrame(0, state), kVideoReadOk);
    // The first audio read rebuilds the streams without the picture, so a surface pointer taken
    // before this call must not be used after it.
    ASSERT_EQ(ReadAudioBlock(0, state), kAudioReadOk);
    const MediaFileRecord& r = MediaFileTable[0];
    EXPECT_EQ(r.videoSample, nullptr);
    EXPECT_EQ(r.videoSurface, nullptr);
    EXPECT_NE(r.audioSample, nullptr);
    // The first block is a full one; only the block at the end of a track may be shorter.
    EXPECT_EQ(r.audioData->ActualBytes(), static_cast<uint32_t>(r.audioBufferSize));
}

TEST_F(StreamSessionTest, ReleasingTwiceIsHarmlessAndFullStreamsComeBack)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    // Kept to show who owns the buffer: releasing the streams leaves it in place for the next
    // opening, and only closing the input frees it and clears the pointer.
    uint8_t* buffer = MediaFileTable[0].audioBuffer;
    ReleaseStreams(0);
    ReleaseStreams(0);
    // A reference into the table, so the checks below see each change to the record without
    // fetching it again.
    const MediaFileRecord& r = MediaFileTable[0];
    EXPECT_EQ(r.multiMediaStream, nullptr);
    EXPECT_EQ(r.videoSample, nullptr);
    EXPECT_EQ(r.audioData, nullptr);
    EXPECT_EQ(r.audioBuffer, buffer);
    ASSERT_TRUE(OpenFullStreams(0)) << log.All();
    EXPECT_NE(r.videoSample, nullptr);
    EXPECT_NE(r.audioSample, nullptr);
    EXPECT_TRUE(r.hasAudio);
    CloseMediaInput(0);
    CloseMediaInput(0);
    EXPECT_EQ(r.audioBuffer, nullptr);
    EXPECT_EQ(r.multiMediaStream, nullptr);
}

TEST_F(StreamSessionTest, OpeningForOnePurposeBuildsOnlyThatPart)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().mp4));
    const MediaFileRecord& r = MediaFileTable[0];
    // The streams are released before each opening, so a null member shows that the part was not
    // built, and a non-null one is not left over.
    ReleaseStreams(0);
    ASSERT_TRUE(OpenVideoStreams(0));
    EXPECT_NE(r.videoSample, nullptr);
    EXPECT_EQ(r.audioSample, nullptr);
    ReleaseStreams(0);
    ASSERT_TRUE(OpenAudioStreams(0));
    EXPECT_EQ(r.videoSample, nullptr);
    EXPECT_NE(r.audioSample, nullptr);
    ReleaseStreams(0);
    // A file without audio rebuilds its full streams with video only, silently.
    ASSERT_TRUE(AddMedia(SharedMediaFiles().mkvSilent));
    // Adding the clip may have logged something; only messages from the rebuild count here.
    log.entries.clear();
    ReleaseStreams(1);
    EXPECT_TRUE(OpenFullStreams(1));
    EXPECT_EQ(MediaFileTable[1].audioSample, nullptr);
    EXPECT_TRUE(log.entries.empty()) << log.All();
}

TEST_F(StreamSessionTest, AFailedRebuildEndsTheReadInsteadOfUsingMissingObjects)
{
    TempFolder folder;
    const std::string copy = folder.File("gone.avi");
    // The test deletes its file, so it works on a copy and leaves the shared clip for the others.
    std::filesystem::copy_file(SharedMediaFiles().aviStereo, copy);
    ASSERT_TRUE(AddMedia(copy));
    std::filesystem::remove(copy);

    // The state is still zero, so this first read has to open the file again by its path, and
    // fails there.
    EXPECT_NE(ReadVideoFrame(0, state), kVideoReadOk);
    EXPECT_TRUE(log.Has("Could not open " + copy + ": opening the file: No such file or directory.", "Error"))
        << log.All();
    // A counter above zero makes this look like a later read, one that would go on with existing
    // streams. They are missing after the failed rebuild, so the read must return an error and not
    // touch them.
    state.videoFramesRead = 1;
    EXPECT_NE(ReadVideoFrame(0, state), kVideoReadOk);
    EXPECT_NE(ReadAudioBlock(0, state), kAudioReadOk);
    // The same for sound: first as a fresh start, then in the middle of a track.
    state.audioBlocksRead = 1;
    EXPECT_NE(ReadAudioBlock(0, state), kAudioReadOk);
}

TEST_F(StreamSessionTest, AudioWithoutItsBufferCannotBeRebuilt)
{
    ASSERT_TRUE(AddMedia(SharedMediaFiles().aviStereo));
    MediaFileRecord& r = MediaFileTable[0];
    ReleaseStreams(0);
    // Releasing the streams keeps the buffer, so the test frees it by hand. The pointer is cleared
    // afterwards so that closing the input later does not free it a second time.
    std::free(r.audioBuffer);
    r.audioBuffer = nullptr;
    // The rebuild needs a buffer to hand to the audio data object; without one the read fails and
    // a warning names the step.
    EXPECT_EQ(ReadAudioBlock(0, state), kAudioReadFailed);
    EXPECT_TRUE(log.Has("SetBuffer", "Warning")) << log.All();
}

} // namespace
