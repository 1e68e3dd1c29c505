/*
 * Supplies the encoder tests with pictures, sound and job records, and loads the module they
 * exercise. MakeJob resets the shared source record and puts SyntheticFrame and SyntheticAudio
 * into the job, so a test sets its triggers through Source() after MakeJob and before starting.
 * The callbacks count their requests in that record and hand out pointers into two static buffers
 * that the next request of the same kind overwrites. Because this state belongs to the whole
 * process, jobs have to run one after another.
 */
#include "encoder/EncoderHarness.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace encodertest {

namespace {

SyntheticSource source;
std::vector<uint8_t> picture;
std::vector<int16_t> tone;
long long toneSamples = 0;

// Seven-segment patterns of the digits 0-9: bits a..g.
constexpr uint8_t kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// Clips to the picture, so a rectangle may hang over an edge: x0 = -5 with w = 20 fills columns 0
// to 14. The buffer must already have the size the source record gives.
void FillRect(int x0, int y0, int w, int h, uint8_t value)
{
    // y counts from the top of the picture; rows are stored bottom row first.
    for (int y = std::max(0, y0); y < std::min(source.height, y0 + h); ++y) {
        uint8_t* row = picture.data() + static_cast<size_t>(source.height - 1 - y) * source.width * 4;
        for (int x = std::max(0, x0); x < std::min(source.width, x0 + w); ++x)
            row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = value;
    }
}

// The glyph is size wide and twice size tall. digit indexes the pattern table directly, so it has
// to be 0 to 9.
void DrawDigit(int digit, int x, int y, int size)
{
    const int t = std::max(2, size / 5);
    const uint8_t bits = kSegments[digit];
    // Listed in the bit order a to g. With size 48, t is 9 and the top bar is 30 wide; digit 1 is
    // 0x06, bits 1 and 2, which draws just the two right-hand bars.
    const struct { int x, y, w, h; } segments[7] = {
        {t, 0, size - 2 * t, t},             {size - t, t, t, size - t},      {size - t, size, t, size - t},
        {t, 2 * size - t, size - 2 * t, t},  {0, size, t, size - t},          {0, t, t, size - t},
        {t, size - t / 2, size - 2 * t, t}};
    for (int s = 0; s < 7; ++s)
        if (bits & (1 << s))
            FillRect(x + segments[s].x, y + segments[s].y, segments[s].w, segments[s].h, 255);
}

} // namespace

EncoderModule& LoadEncoderModule()
{
    // A failed load is kept as well, so later calls report the same error instead of trying again.
    static EncoderModule module = [] {
        EncoderModule loaded;
        const std::string path = std::string(QUENBAR_BUILD_DIR) + "/" + kEncoderModuleName;
        // RTLD_NOW makes an unresolved function fail here, with a message, rather than in the
        // middle of a job.
        loaded.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (loaded.handle == nullptr) {
            loaded.error = dlerror();
            return loaded;
        }
        loaded.init = reinterpret_cast<EncoderInitFn>(dlsym(loaded.handle, "EncoderInit"));
        loaded.option = reinterpret_cast<EncoderOptionFn>(dlsym(loaded.handle, "EncoderOption"));
        loaded.start = reinterpret_cast<StartEncoderFn>(dlsym(loaded.handle, "StartEncoder"));
        loaded.show = reinterpret_cast<EncoderShowFn>(dlsym(loaded.handle, "EncoderShow"));
        loaded.end = reinterpret_cast<EndEncoderFn>(dlsym(loaded.handle, "EndEncoder"));
        if (!loaded.init || !loaded.option || !loaded.start || !loaded.show || !loaded.end)
            loaded.error = "an entry point is missing";
        return loaded;
    }();
    return module;
}

SyntheticSource& Source()
{
    return source;
}

int SyntheticFrame(unsigned frameNumber, int* stride, uint8_t** pixels)
{
    if (source.videoRequests == 0)
        source.nextFrame = 0;
    ++source.videoRequests;
    // The expectation then follows the number received, so one gap counts once: requests 0, 1, 3,
    // 4 add one.
    if (static_cast<long>(frameNumber) != source.nextFrame)
        ++source.framesOutOfOrder;
    source.nextFrame = static_cast<long>(frameNumber) + 1;
    // The request carries on after this call and can still deliver its picture.
    if (static_cast<long>(frameNumber) == source.endEncoderAtFrame)
        LoadEncoderModule().end();
    if (static_cast<long>(frameNumber) == source.nestedStartAtFrame) {
        EncodeJob nested{};
        source.nestedStartResult = LoadEncoderModule().start(&nested);
    }
    // SIGKILL cannot be caught, so no handler or destructor gets to clean up.
    if (static_cast<long>(frameNumber) == source.killAtFrame)
        raise(SIGKILL);
    // Returns before stride and pixels are set.
    if (static_cast<long>(frameNumber) == source.failAtFrame)
        return source.videoFailure;
    if (static_cast<long>(frameNumber) == source.unusableAtFrame) {
        *stride = source.width * 4;
        *pixels = nullptr;
        return kFrameOk;
    }

    const int w = source.width;
    const int h = source.height;
    picture.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = picture.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x) {
            // A texture drifting right, so the coder has real work on every picture.
            const unsigned u = static_cast<unsigned>(x + 3 * frameNumber) / 8;
            const unsigned v = static_cast<unsigned>(y) / 8;
            const unsigned hash = (u * 2654435761u) ^ (v * 40503u);
            // This channel stays within 64 to 127 and the two gradients within 40 to 167, so the
            // bands and digits at 0 and 255 stand out.
            row[x * 4] = static_cast<uint8_t>(64 + (hash >> 24) / 4);
            row[x * 4 + 1] = static_cast<uint8_t>(40 + (x * 128) / w);
            row[x * 4 + 2] = static_cast<uint8_t>(40 + (y * 128) / h);
        }
    }
    FillRect(0, 0, w, h / 8, 255);
    FillRect(0, h - h / 8, w, h / 8, 0);
    const int size = h / 6;
    const std::string digits = std::to_string(frameNumber);
    // Each digit advances one and a half sizes, so half the number's width is three quarters of a
    // size per digit. At width 352 and size 48, two digits start at 176 - 72 = 104.
    int x = w / 2 - static_cast<int>(digits.size()) * size * 3 / 4;
    for (char c : digits) {
        DrawDigit(c - '0', x, h / 2 - size, size);
        x += size * 3 / 2;
    }
    *stride = w * 4;
    *pixels = picture.data();
    return kFrameOk;
}

int SyntheticAudio(int, int* sampleCount, int* byteCount, int16_t** buffer)
{
    const long request = source.audioRequests++;
    if (source.videoRequests > 0)
        ++source.audioAfterVideo;
    if (request == source.endEncoderAtAudioBlock)
        LoadEncoderModule().end();
    if (request == source.failAtAudioBlock)
        return source.audioFailure;
    // The program's blocks follow the input's frames; vary them to cover odd sizes.
    static const int kBlockSizes[] = {1764, 1470, 3001, 17};
    const int count = kBlockSizes[request % 4];
    tone.resize(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        // Counting from toneSamples carries the phase across blocks, so the sine has no jump where
        // two blocks meet.
        const auto value =
            static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(toneSamples + i) / 44100.0));
        tone[2 * i] = tone[2 * i + 1] = value;
    }
    toneSamples += count;
    *sampleCount = count;
    *byteCount = request == source.unusableAtAudioBlock ? count : count * 4;
    *buffer = tone.data();
    return kAudioOk;
}

EncodeJob MakeJob(int outputType, bool pal, int width, int height, int frames, const std::string& output)
{
    static std::vector<std::string> names;  // outputFileName must outlive the job
    names.push_back(output);
    EncodeJob job{};
    job.videoEnabled = 1;
    job.frameWidth = width;
    job.frameHeight = height;
    job.firstFrameNumber = 0;
    // Both ranges include their last number: 10 frames run from 0 to 9.
    job.lastFrameNumber = frames - 1;
    job.firstSampleNumber = 0;
    // Ten PAL frames last 17640 samples, so the last is 17639. The 1001 factor would overflow 32
    // bits from 49 frames on, hence the 64-bit product.
    job.lastSampleNumber = static_cast<int32_t>(static_cast<long long>(frames) * 44100 * (pal ? 1 : 1001) /
                                                (pal ? 25 : 30000)) - 1;
    job.audioEnabled = 1;
    job.sampleRate = 44100;
    job.stereo = 1;
    job.bitsPerSample = 16;
    job.outputFileName = names.back().c_str();
    job.videoCallback = SyntheticFrame;
    job.audioCallback = SyntheticAudio;
    job.isPal = pal ? 1 : 0;
    job.outputType = outputType;
    job.splitSizeMB = 0;
    source = SyntheticSource{};
    source.width = width;
    source.height = height;
    // Assigning a new SyntheticSource does not rewind the tone; this does.
    toneSamples = 0;
    return job;
}

// Matches substrings and case, so ERROR counts and error does not.
std::vector<std::string> ProblemLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.find("WARN") != std::string::npos || line.find("ERR") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces existing content; the temporary stream closes at the end of the statement, so the data
// is written out before the return.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Gives -1 when the size cannot be read, which keeps a missing file apart from an empty one.
long long FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

} // namespace encodertest
