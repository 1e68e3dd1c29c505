/*
 * Makes test media with ffmpeg, reads their properties back through ffprobe and decodes reference
 * pictures to compare against. The shared files are produced by a maker function registered with a
 * fixture set, and SharedMediaFiles later derives the same paths from that set's folder. Both
 * sides take their names from MediaFilesIn, so a new shared file needs a member, a name there and
 * a MakeMedia call in the maker.
 */
#include "MediaTestSupport.h"

#include "support/SharedFixtures.h"

#include "app/AppState.h"
#include "media/MediaFileTable.h"
#include "media/MediaOpen.h"
#include "platform/ColourConversion.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

// Empty lines inside the text are kept, but a final line feed adds none: "a\n\nb\n" gives "a", ""
// and "b", and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void MakeMedia(const std::string& path, const std::vector<std::string>& arguments)
{
    // With -nostdin ffmpeg does not take input from the test's terminal, and -y lets it replace an
    // existing file without asking. The output path must come last, after the options that apply
    // to it.
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(path);
    const ProgramResult made = RunProgram(command);
    // A failed ASSERT leaves only this function; the calling code runs on unless it checks for the
    // failure itself.
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

namespace {

/// "2.020000" seconds in 100-nanosecond units, without going through a double.
int64_t SecondsToUnits(const std::string& seconds)
{
    const size_t dot = seconds.find('.');
    int64_t whole = std::stoll(seconds.substr(0, dot));
    std::string fraction = dot == std::string::npos ? "" : seconds.substr(dot + 1);
    // Padding or cutting to seven digits turns the fraction into 100-nanosecond units: "2.020000"
    // gives "0200000", so the result is 20,000,000 + 200,000 = 20,200,000.
    fraction.resize(7, '0');
    return whole * 10'000'000 + std::stoll(fraction);
}

int64_t RateToTimePerFrame(const std::string& rate)
{
    const size_t slash = rate.find('/');
    const int64_t num = std::stoll(rate.substr(0, slash));
    const int64_t den = slash == std::string::npos ? 1 : std::stoll(rate.substr(slash + 1));
    // Multiplying before dividing keeps the precision, and the remainder is dropped: "30000/1001"
    // gives 333,666 units and "25/1" gives 400,000. A rate of "0/0" gives 0 instead of dividing by
    // zero.
    return num > 0 && den > 0 ? 10'000'000 * den / num : 0;
}

} // namespace

ProbedFacts ProbeFacts(const std::string& path)
{
    // One run of ffprobe: "key=value" lines, a [STREAM] section per stream, then [FORMAT].
    const std::string out = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                        "stream=codec_type,width,height,avg_frame_rate,sample_rate,channels,"
                                        "sample_fmt:format=duration",
                                        path})
                                .out;
    std::vector<std::map<std::string, std::string>> sections;
    for (const std::string& line : SplitLines(out)) {
        // Closing tags also begin with a bracket, so they must be caught before the next test.
        // Otherwise each would start an empty section, which would be taken for the format and
        // fail on its missing duration.
        if (line.rfind("[/", 0) == 0)
            continue;
        if (line.rfind("[", 0) == 0) {
            sections.emplace_back();
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos && !sections.empty())
            sections.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    ProbedFacts facts;
    bool videoSeen = false;
    for (auto& section : sections) {
        // Only stream sections carry a codec_type, so a section without one is the format with the
        // duration.
        if (!section.count("codec_type")) {
            facts.duration = SecondsToUnits(section["duration"]);
        } else if (section["codec_type"] == "video" && !videoSeen) {
            // Just the first video and the first audio stream count; later ones of the same kind
            // are passed over.
            videoSeen = true;
            facts.width = std::stoi(section["width"]);
            facts.height = std::stoi(section["height"]);
            facts.timePerFrame = RateToTimePerFrame(section["avg_frame_rate"]);
        } else if (section["codec_type"] == "audio" && !facts.hasAudio) {
            facts.hasAudio = true;
            facts.sampleRate = std::stoi(section["sample_rate"]);
            facts.channels = std::stoi(section["channels"]);
            // Matching the prefix covers both the packed format u8 and the planar u8p. Any other
            // format, floating point included, is reported as 16 bits.
            facts.bits = section["sample_fmt"].rfind("u8", 0) == 0 ? 8 : 16;
        }
    }
    return facts;
}

namespace {

/// Sets the duration stored in a Matroska file's segment information (milliseconds).
void SetMatroskaDuration(const std::string& path, double milliseconds)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The pattern is the element's two-byte ID followed by its length byte for eight bytes, so the
    // value itself begins three bytes after the match.
    const size_t at = bytes.find("\x44\x89\x88");
    ASSERT_NE(at, std::string::npos) << "no 8-byte duration element";
    uint64_t bits;
    std::memcpy(&bits, &milliseconds, sizeof bits);
    // Matroska stores the number with its highest byte first: i = 0 writes bits 56 to 63 and i = 7
    // the lowest eight. The element keeps its length, so nothing after it in the file moves.
    for (int i = 0; i < 8; ++i)
        bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// The names of the fixture files in their folder.
MediaFiles MediaFilesIn(const std::string& folder)
{
    // Only builds paths and does not touch the disk, so it serves equally before the files are
    // made and afterwards.
    MediaFiles files;
    files.folder = folder;
    files.aviStereo = folder + "/stereo.avi";
    files.aviMono8 = folder + "/mono8.avi";
    files.mp4 = folder + "/h264.mp4";
    files.mkvSilent = folder + "/silent.mkv";
    files.sixChannels = folder + "/six.mkv";
    files.shorterThanFrame = folder + "/short.mkv";
    files.counter25 = folder + "/ramp25.mkv";
    files.counter30 = folder + "/ramp30.mkv";
    return files;
}

bool MakeSharedMediaFiles(const std::string& folder)
{
    const MediaFiles files = MediaFilesIn(folder);
    MakeMedia(files.aviStereo, {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25", "-f", "lavfi", "-i",
                                "sine=f=440:r=44100", "-t", "2", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    MakeMedia(files.aviMono8, {"-f", "lavfi", "-i", "testsrc2=s=176x144:r=25", "-f", "lavfi", "-i",
                               "sine=f=440:r=22050", "-t", "1", "-ac", "1", "-c:v", "mpeg4", "-c:a", "pcm_u8"});
    MakeMedia(files.mp4, {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30000/1001", "-f", "lavfi", "-i",
                          "sine=f=440:r=48000", "-t", "2", "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac"});
    MakeMedia(files.mkvSilent, {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25", "-t", "1", "-c:v", "ffv1"});
    MakeMedia(files.sixChannels, {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25", "-f", "lavfi", "-i",
                                  "sine=f=440:r=48000", "-t", "1", "-ac", "6", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    MakeMedia(files.shorterThanFrame, {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25", "-f", "lavfi", "-i",
                                       "sine=r=44100", "-t", "0.04", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    // At 25 frames a second the single frame lasts 40 ms; the container is changed to claim 20 ms,
    // half of that.
    SetMatroskaDuration(files.shorterThanFrame, 20.0);
    // N is the frame number, so luma climbs by 8 per picture, from 16 to 168 at frame 19, without
    // clipping. FFV1 is lossless, which lets a test tell from the grey level which frame it got.
    const std::string ramp = "nullsrc=s=64x48:r=25,geq=lum='16+8*N':cb=128:cr=128,format=yuv420p";
    MakeMedia(files.counter25, {"-f", "lavfi", "-i", ramp, "-frames:v", "20", "-c:v", "ffv1"});
    MakeMedia(files.counter30, {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=30,geq=lum='16+8*N':cb=128:cr=128,format=yuv420p",
                                "-frames:v", "20", "-c:v", "ffv1"});
    return true;
}

const SharedFixtureSet kSharedMediaFiles("media-files", MakeSharedMediaFiles);

} // namespace

const MediaFiles& SharedMediaFiles()
{
    // The folder is asked for on the first call and not at program start, and the paths are then
    // kept for the rest of the run.
    static const MediaFiles files = MediaFilesIn(kSharedMediaFiles.Folder());
    return files;
}

std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& path, int width, int height)
{
    // ffmpeg decodes; the 4:2:0 pictures become pixels through the program's exact conversion,
    // which its own tests hold against a double-precision model.
    const ProgramResult decoded = RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"});
    std::vector<std::vector<uint8_t>> frames;
    // Chroma planes have half the size, rounded up, so an odd width of 5 still gets 3 chroma
    // samples per row.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * chromaHeight;
    const size_t pictureBytes = lumaBytes + 2 * chromaBytes;
    // The planes follow each other without padding, luma first and then the two chroma planes: a
    // 320x240 picture takes 76,800 + 2 * 19,200 = 115,200 bytes. An incomplete picture at the end
    // is left out, and empty output gives no frames.
    for (size_t at = 0; at + pictureBytes <= decoded.out.size(); at += pictureBytes) {
        const uint8_t* y = reinterpret_cast<const uint8_t*>(decoded.out.data()) + at;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        ConvertYuv420ToBgrx(y, width, y + lumaBytes, chromaWidth, y + lumaBytes + chromaBytes, chromaWidth, width,
                            height, pixels.data(), width * 4, ColourMatrix::Bt601, ColourRange::Limited);
        frames.push_back(std::move(pixels));
    }
    return frames;
}

bool MediaTableTest::AddMedia(const std::string& path)
{
    // On failure inputCount stays as it was, so a test can check that a refused file was not
    // counted.
    if (!OpenMediaFile(path.c_str()))
        return false;
    ++inputCount;
    return true;
}
