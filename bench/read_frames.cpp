// Reads every frame of a 60 s H.264 720x576 clip through ReadVideoFrame with a
// lock and unlock per frame, and times ffmpeg decoding the same clip to 32-bit
// BGR0 into the null muxer. Prints both times and their ratio (ours / ffmpeg's).
#include "app/UserPrompt.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"
#include "media/MediaOpen.h"
#include "media/StreamSession.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Returns the exit code, or -1 if the child was ended by a signal. execvp searches PATH, so a bare
// "ffmpeg" is enough.
int Run(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp failed. _exit leaves the stdio buffers inherited from the parent
        // unflushed, so pending text is not printed twice.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Processor time (user and system) of this process or of its finished children.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // Whole seconds and microseconds are added separately: 1 s user and 0 s system with 600000 and
    // 700000 microseconds give 2.3.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// Reads all frames of input 0; returns the number read, or -1 on a failed read.
int ReadAllFrames()
{
    // Kept outside the loop, so that one state is carried through all the reads.
    MediaReadState state;
    const int frames = MediaFileTable[0].frameCount;
    uint64_t checksum = 0;
    for (int i = 0; i < frames; ++i) {
        if (ReadVideoFrame(0, state) != kVideoReadOk)
            return -1;
        SurfaceDesc desc;
        if (!MediaSucceeded(MediaFileTable[0].videoSurface->Lock(&desc)))
            return -1;
        // Reads one byte of the top row, at a place that moves with the frame: 720 pixels make
        // 2880 bytes, so frame 1 reads byte 4099 - 2880 = 1219. Printing the sum keeps these reads
        // from being optimised away.
        checksum += static_cast<const uint8_t*>(desc.lpSurface)[(i * 4099) % (desc.dwWidth * 4)];
        // Every lock is released before the next frame is read into the surface.
        MediaFileTable[0].videoSurface->Unlock();
    }
    std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(checksum));
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/quenbar-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // A clip named on the command line is used as it is; otherwise one is made in the temporary
    // folder.
    const std::string clip = argc > 1 ? argv[1] : folder + "/clip.mp4";
    if (argc <= 1) {
        std::printf("making a 60 s 720x576 H.264 clip...\n");
        if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=720x576:r=25", "-t", "60",
                 "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", clip})
            != 0) {
            std::fprintf(stderr, "ffmpeg could not make the clip\n");
            return 1;
        }
    }

    // The children's total only grows and already contains the making of the clip. Subtracting
    // this value leaves the decode alone.
    const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    auto start = std::chrono::steady_clock::now();
    // The null muxer discards the frames, so ffmpeg's time covers reading, decoding and conversion
    // but no writing of output.
    if (Run({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-pix_fmt", "bgr0", "-f", "null", "-"}) != 0) {
        std::fprintf(stderr, "ffmpeg could not decode the clip\n");
        return 1;
    }
    const double ffmpegSeconds = Seconds(start);
    // The child's time is included only because Run has already waited for it.
    const double ffmpegCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;

    ClearMediaFileTable();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    start = std::chrono::steady_clock::now();
    if (!OpenMediaFile(clip.c_str()))
        return 1;
    // Counted only after the open has succeeded.
    ++inputCount;
    const double openSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    const int frames = ReadAllFrames();
    const double readSeconds = Seconds(start);
    // Taken before the inputs are closed, so it covers opening and reading but not the clean-up.
    const double ourCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    CloseAllInputs();
    // Removes only the temporary folder; a clip given by the user lies outside it and stays.
    std::filesystem::remove_all(folder);
    // Checked after the clean-up, so a failed read leaves no input open and no folder behind.
    if (frames < 0) {
        std::fprintf(stderr, "a frame read failed\n");
        return 1;
    }
    std::printf("frames read:            %d\n", frames);
    std::printf("open and probe:         %.3f s\n", openSeconds);
    std::printf("ReadVideoFrame + lock:  %.3f s (%.1f frames/s)\n", readSeconds, frames / readSeconds);
    std::printf("ffmpeg -pix_fmt bgr0:   %.3f s\n", ffmpegSeconds);
    std::printf("processor time:         ours %.3f s, ffmpeg %.3f s\n", ourCpu, ffmpegCpu);
    // Opening is added to our wall time because ffmpeg's figure also includes its start and its
    // opening of the clip. Below 1 means ours is faster.
    std::printf("ratio (ours / ffmpeg):  %.3f wall, %.3f processor\n", (openSeconds + readSeconds) / ffmpegSeconds,
                ourCpu / ffmpegCpu);
    return 0;
}
