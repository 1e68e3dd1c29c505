// The encoder module against `ffmpeg -target pal-dvd` on the same raw frames
// and tone: wall time, peak memory and PSNR of each, in one run.
//
//   bench_encoder [seconds]          (default 60)
//   bench_encoder seconds module     only the module, in this process (for a profiler)
//
// The frames come from ffmpeg's testsrc2 with a little moving grain, so the
// rate control has to spend the whole bit rate. Both encoders read the same
// files from the page cache; each runs in a child process so that its peak
// memory is its own, and each runs twice with the faster run counted, since
// the machine is shared.
#include "convert/EncodeJob.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrameRate = 25;
constexpr int kSampleRate = 44100;
// Four bytes a pixel (bgr0): 720 x 576 x 4 = 1,658,880 bytes a frame, so the default 60 s take
// about 2.5 GB under /tmp.
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 4;
// Samples per channel during one frame: 44100 / 25 = 1764 with no remainder.
constexpr int kAudioBlock = kSampleRate / kFrameRate;
// Passed to ffmpeg only; RunModule sets no bit rate in its job.
constexpr const char* kVideoBitRate = "6000000";

/// Wall time and peak resident memory of one child process.
struct ChildRun {
    // Stays false, with the figures at zero, when the fork or the wait fails.
    bool ok = false;
    double seconds = 0;
    // User plus system time; it can exceed the wall time when the encoder uses several threads.
    double cpuSeconds = 0;
    // Linux reports ru_maxrss in kilobytes; the table divides by 1024.
    long peakKb = 0;
};

/// Forks, runs body in the child (its result is the exit code) and measures it.
template <typename Body>
ChildRun MeasureChild(Body body)
{
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // _exit skips the stdio flush, so text still buffered by the parent at the fork is not printed
    // a second time by the child.
    if (child == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child, whereas RUSAGE_CHILDREN would give the largest
    // peak of all the children so far.
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child killed by a signal counts as failed too, as it has no exit code.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Replaces the calling process, so it belongs in a forked child; it returns, with 127, only when
// the program could not be started.
int Exec(const std::vector<std::string>& argv, const char* outputFile = nullptr)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Redirects stderr, not stdout, because ffmpeg writes its log there.
    if (outputFile != nullptr) {
        const int fd = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    execvp(args[0], args.data());
    return 127;
}

/// Runs a program and waits for it.
bool Run(const std::vector<std::string>& argv, const char* outputFile = nullptr)
{
    return MeasureChild([&] { return Exec(argv, outputFile); }).ok;
}

// The child's callbacks read the prepared files one frame or block at a time.
int frameFile = -1;
// Read through the descriptor's own offset, so a second encode needs the file opened anew, as
// RunModule does.
int audioFile = -1;
// One buffer for all frames: the pointer ReadFrame hands out holds its picture only until the next
// call.
std::vector<uint8_t> frame(kFrameBytes);
std::vector<int16_t> block(static_cast<size_t>(kAudioBlock) * 2);

int ReadFrame(unsigned number, int* stride, uint8_t** pixels)
{
    // The offset comes from the frame number, so frames may be asked for in any order or twice;
    // frame 2 starts at byte 3,317,760. A short read, as past the end, reports kFrameRead.
    if (pread(frameFile, frame.data(), kFrameBytes, static_cast<off_t>(number) * kFrameBytes) !=
        static_cast<ssize_t>(kFrameBytes))
        return kFrameRead;
    *stride = kWidth * 4;
    *pixels = frame.data();
    return kFrameOk;
}

int ReadAudio(int, int* sampleCount, int* byteCount, int16_t** buffer)
{
    // Ignores the requested number and delivers the next block in file order. A full block is 1764
    // x 2 x 2 = 7056 bytes; dividing by 4 counts left-right pairs, and the last block may be
    // shorter.
    const ssize_t got = read(audioFile, block.data(), block.size() * 2);
    if (got <= 0)
        return kAudioNoBlock;
    *sampleCount = static_cast<int>(got / 4);
    *byteCount = *sampleCount * 4;
    *buffer = block.data();
    return kAudioOk;
}

int RunModule(const std::string& modulePath, const std::string& frames, const std::string& tone,
              const std::string& output, int frameCount)
{
    // RTLD_NOW resolves the module's symbols here, so a missing one fails the load instead of
    // ending the encode midway.
    void* module = dlopen(modulePath.c_str(), RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto init = reinterpret_cast<EncoderInitFn>(dlsym(module, "EncoderInit"));
    auto start = reinterpret_cast<StartEncoderFn>(dlsym(module, "StartEncoder"));
    frameFile = open(frames.c_str(), O_RDONLY);
    audioFile = open(tone.c_str(), O_RDONLY);
    // The order matters: both pointers are checked before init is called through one of them.
    if (init == nullptr || start == nullptr || init() != 0 || frameFile < 0 || audioFile < 0)
        return 1;
    // Value-initialised, so fields not set below are zero.
    EncodeJob job{};
    job.videoEnabled = 1;
    job.frameWidth = kWidth;
    job.frameHeight = kHeight;
    // Inclusive and counted from 0: 60 s are 1500 frames, the last being 1499.
    job.lastFrameNumber = frameCount - 1;
    job.audioEnabled = 1;
    // Dividing first is exact because main passes whole seconds of frames: 1500 / 25 x 44100 - 1 =
    // 2,645,999.
    job.lastSampleNumber = frameCount / kFrameRate * kSampleRate - 1;
    job.sampleRate = kSampleRate;
    job.stereo = 1;
    job.bitsPerSample = 16;
    job.outputFileName = output.c_str();
    job.videoCallback = ReadFrame;
    job.audioCallback = ReadAudio;
    job.isPal = 1;
    job.outputType = kOutputDvd;
    return start(&job) == kEncoderCompleted ? 0 : 1;
}

/// PSNR of the decoded output against the frames, both as 4:2:0 Y'CbCr.
double Psnr(const std::string& output, const std::string& frames, const std::string& log)
{
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // The raw input has no header, so its format, size and rate must stand before its -i. Its rows
    // are stored bottom first, hence the vflip on that side only. The psnr filter logs its summary
    // at info level, so a quieter -v would leave nothing to parse.
    Run({"ffmpeg", "-nostdin", "-v", "info", "-i", output, "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size, "-r",
         std::to_string(kFrameRate), "-i", frames, "-lavfi",
         "[0:v]format=yuv420p[a];[1:v]vflip,format=yuv420p[b];[a][b]psnr", "-f", "null", "-"},
        log.c_str());
    FILE* in = std::fopen(log.c_str(), "r");
    double psnr = 0;
    char line[1024];
    // The last match wins, and the 8 skips "average:", so "average:38.42" gives 38.42. A log
    // without that text gives 0.
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr)
        if (const char* at = std::strstr(line, "average:"))
            psnr = std::atof(at + 8);
    if (in != nullptr)
        std::fclose(in);
    return psnr;
}

std::string ModulePath()
{
    // Looks beside the running executable, so the working directory does not matter.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / kEncoderModuleName).string();
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int frameCount = seconds * kFrameRate;
    // An array, not a pointer to a literal, since mkdtemp writes the final name into it.
    char pattern[] = "/tmp/bench-encoder-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    const std::string frames = folder + "/frames.bgr0";
    const std::string tone = folder + "/tone.s16";
    const std::string ours = folder + "/module.mpg";
    const std::string theirs = folder + "/ffmpeg.mpg";
    const std::string log = folder + "/log.txt";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string duration = std::to_string(seconds);

    // Rows bottom first, as the program delivers them.
    std::printf("preparing %d s of %s frames at %d fps in %s\n", seconds, size.c_str(), kFrameRate, folder.c_str());
    if (!Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=size=" + size + ":rate=" + std::to_string(kFrameRate) + ":duration=" + duration +
                  ",noise=alls=8:allf=t,vflip",
              "-pix_fmt", "bgr0", "-f", "rawvideo", frames}) ||
        !Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=" + duration, "-ac", "2", "-f", "s16le", tone})) {
        std::fprintf(stderr, "cannot prepare the source files\n");
        return 1;
    }

    // Returns an exit code, so it serves both as a body for MeasureChild and as a direct call in
    // this process.
    auto runModule = [&] { return RunModule(ModulePath(), frames, tone, ours, frameCount); };
    if (argc > 2 && std::strcmp(argv[2], "module") == 0) {
        const int result = runModule();
        std::filesystem::remove_all(folder);
        return result;
    }
    // Only for use inside MeasureChild, since Exec does not come back on success. The vflip turns
    // the stored rows upright before encoding.
    auto runFfmpeg = [&] {
        return Exec({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size,
                     "-r", std::to_string(kFrameRate), "-i", frames, "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                     tone, "-vf", "vflip", "-target", "pal-dvd", "-b:v", kVideoBitRate, theirs});
    };
    ChildRun module;
    ChildRun ffmpeg;
    for (int round = 0; round < 2; ++round) {
        const ChildRun m = MeasureChild(runModule);
        const ChildRun f = MeasureChild(runFfmpeg);
        if (!m.ok || !f.ok) {
            std::fprintf(stderr, "an encode failed (module %d, ffmpeg %d)\n", m.ok, f.ok);
            return 1;
        }
        std::printf("round %d: module %.2f s (cpu %.2f s), ffmpeg %.2f s (cpu %.2f s)\n", round + 1, m.seconds,
                    m.cpuSeconds, f.seconds, f.cpuSeconds);
        // Round 0 is always taken, as no run could beat the initial 0 seconds. The whole record is
        // copied, so CPU time and peak memory belong to the same run as the wall time.
        if (round == 0 || m.seconds < module.seconds)
            module = m;
        if (round == 0 || f.seconds < ffmpeg.seconds)
            ffmpeg = f;
    }
    // Both rounds write to the same paths, so PSNR and size describe the files left after the
    // second, whichever round was faster.
    const double modulePsnr = Psnr(ours, frames, log);
    const double ffmpegPsnr = Psnr(theirs, frames, log);

    std::printf("\n%-22s %10s %12s %10s %12s\n", "encoder", "wall s", "peak MB", "PSNR dB", "size MB");
    std::printf("%-22s %10.2f %12.1f %10.3f %12.2f\n", "rendrel.so", module.seconds, module.peakKb / 1024.0,
                modulePsnr, std::filesystem::file_size(ours) / 1048576.0);
    std::printf("%-22s %10.2f %12.1f %10.3f %12.2f\n", "ffmpeg -target pal-dvd", ffmpeg.seconds,
                ffmpeg.peakKb / 1024.0, ffmpegPsnr, std::filesystem::file_size(theirs) / 1048576.0);
    // Below 1 the module is faster: 30 s against 40 s gives 0.750.
    std::printf("wall-time ratio module/ffmpeg: %.3f (target <= 1.0)\n", module.seconds / ffmpeg.seconds);
    std::printf("PSNR difference module-ffmpeg: %+.3f dB (target >= 0)\n", modulePsnr - ffmpegPsnr);
    std::printf("module peak memory: %.1f MB (target < 200)\n", module.peakKb / 1024.0);

    // With an error_code, remove_all reports a failure without throwing, so a failed cleanup does
    // not spoil a finished measurement.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
