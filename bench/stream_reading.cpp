// What reading an input costs beyond its pictures: the memory a job's reads hold
// as the input gets longer, and how long the preview panes wait for a picture.
//
// Memory: inputs of 20 s, 1 h and 3 h (64 x 48 H.264 with AAC sound, made by
// ffmpeg once and repeated by stream copy, in MP4 and in Matroska). For each,
// a child process does what a job does with an input (its sound read to the
// end on a stream of its own, which is then closed, then every picture on a
// stream opened only then) and reports its peak resident memory (VmHWM); with
// a path to quenbar-cli it also converts the input to a PAL DVD and reports
// that process's peak. QUENBAR_BENCH_BEFORE names another quenbar-cli (an
// earlier build) whose conversions alternate with it, so that a change is
// measured before and after in one run.
//
// Seeking: a 1920 x 1080 H.264 clip with 153-frame groups of pictures. Each
// case moves the preview reader from one frame to another, as before (decoding
// forward unless the frame lies 48 frames or more ahead or behind, converting
// every picture on the way, as VideoTiming::Next does) and now (PreviewReader:
// a step past a key frame seeks, only the frame asked for is converted); the
// two alternate, medians count. Then a far frame is asked for on the reader's
// thread while the calling thread goes on with 1-ms events, counting them and
// noting the longest gap between two.
//
// The machine may be shared: every figure is a median of alternating runs,
// and the process is best pinned (taskset -c 0,1).
//
//   bench_stream_reading [runs] [path to quenbar-cli] [--long] [--memory]
//     (--long: also the 3-hour inputs; --memory: the memory figures only)
#include "platform/MediaSource.h"
#include "platform/MediaStream.h"
#include "platform/PreviewReader.h"
#include "platform/VideoTiming.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Run(const std::vector<std::string>& argv)
{
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long PeakKb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            std::sscanf(line + 6, "%ld", &kb);
    if (status)
        std::fclose(status);
    return kb;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// The reads of a job on path, in this process (started for them alone); its peak in kB.
long JobReads(const std::string& path)
{
    {
        // The sound first, as the encoder asks for it; its reader is gone before the picture's opens.
        MediaStream sound;
        AudioData data;
        std::vector<uint8_t> block(16384);
        AudioSample* audio = nullptr;
        WaveFormat format;
        if (!MediaSucceeded(sound.OpenFile(path.c_str(), kPrimaryAudio))
            || !MediaSucceeded(sound.GetAudioFormat(&format))
            || !MediaSucceeded(data.SetBuffer(static_cast<uint32_t>(block.size()), block.data()))
            || !MediaSucceeded(data.SetFormat(format)) || !MediaSucceeded(sound.CreateAudioSample(&data, &audio))
            || !MediaSucceeded(sound.SetRunning()))
            return -1;
        while (audio->Update() == S_OK && data.ActualBytes() > 0) {
        }
        delete audio;
    }
    MediaStream picture;
    VideoSample* video = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!MediaSucceeded(picture.OpenFile(path.c_str(), kPrimaryVideo))
        || !MediaSucceeded(picture.GetPictureSize(&width, &height)))
        return -1;
    VideoSurface surface(width, height);
    if (!MediaSucceeded(picture.CreateVideoSample(&surface, &video)) || !MediaSucceeded(picture.SetRunning())
        || !MediaSucceeded(picture.DecodeAhead()))
        return -1;
    for (;;) {
        MediaResult result = video->Update();
        while (result == MS_S_PENDING)
            result = video->CompletionStatus(COMPSTAT_WAIT, 1000);
        if (result != S_OK)
            break;
    }
    delete video;
    return PeakKb();
}

/// The peak in kB of this program started afresh for the reads of a job on path.
long JobReadsPeak(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        execl("/proc/self/exe", "bench_stream_reading", "--job-reads", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char text[64] = {};
    const ssize_t got = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return got > 0 ? std::atol(text) : -1;
}

/// A converting child's peak in kB (its own, from wait4).
long ConvertPeak(const std::string& cli, const std::string& input, const std::string& output)
{
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(cli.c_str(), cli.c_str(), "convert", "--type", "dvd", "--pal", "--output", output.c_str(), input.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void MemoryFigures(const std::string& folder, int runs, const std::string& cli, bool threeHours)
{
    const char* before = std::getenv("QUENBAR_BENCH_BEFORE");
    const std::string earlier = cli.empty() || before == nullptr ? "" : before;
    const char* conversions = cli.empty()         ? ""
                              : earlier.empty() ? " and of a PAL DVD conversion"
                                                : " and of a PAL DVD conversion (before -> now)";
    std::printf("\nPeak memory (VmHWM, MiB) of a job's reads%s, by input length\n", conversions);
    for (const char* container : {"mp4", "mkv"}) {
        const std::string base = folder + "/base." + container;
        if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48:r=25", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=48000", "-t", "20", "-c:v", "libx264", "-preset", "ultrafast",
                 "-g", "12", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-ac", "2", base})
            != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", base.c_str());
            return;
        }
        struct Length {
            const char* label;
            int loops;
        };
        std::vector<Length> lengths = {{"20 s", 0}, {"1 h", 179}};
        if (threeHours)
            lengths.push_back({"3 h", 539});
        for (const Length& length : lengths) {
            std::string input = base;
            if (length.loops > 0) {
                input = folder + "/" + std::to_string(length.loops) + "." + container;
                if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", std::to_string(length.loops), "-i",
                         base, "-c", "copy", input})
                    != 0)
                    return;
            }
            std::vector<double> reads;
            std::vector<double> converts;
            std::vector<double> earlierConverts;
            for (int run = 0; run < runs; ++run) {
                reads.push_back(JobReadsPeak(input) / 1024.0);
                if (!earlier.empty())
                    earlierConverts.push_back(ConvertPeak(earlier, input, folder + "/out.mpg") / 1024.0);
                if (!cli.empty())
                    converts.push_back(ConvertPeak(cli, input, folder + "/out.mpg") / 1024.0);
            }
            std::printf("  %-4s %-5s reads %7.1f", container, length.label, Median(reads));
            if (!earlier.empty())
                std::printf("   conversion %7.1f -> %7.1f", Median(earlierConverts), Median(converts));
            else if (!cli.empty())
                std::printf("   conversion %7.1f", Median(converts));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

/// Moves from frame from to frame to as the reader did before: decoding forward with every
/// picture converted unless the frame is 48 or more ahead or behind, else seeking.
double BeforeStep(const std::string& path, const MediaLayout& layout, int from, int to)
{
    VideoTiming video;
    video.Open(path.c_str(), layout);
    const int pitch = (layout.displayWidth * 4 + 63) & ~63;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * layout.displayHeight);
    auto reach = [&](int held, int frame) {
        int next = held + 1;
        if (held < 0 || frame < next || frame - next >= 48) {
            if (!video.SeekTo(frame)) {
                video.Rewind();
                next = 0;
            } else {
                next = frame;
            }
        }
        for (; next <= frame; ++next)
            video.Next(pixels.data(), pitch);
    };
    reach(-1, from);
    const auto start = Clock::now();
    reach(from, to);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double AfterStep(const std::string& path, int from, int to)
{
    PreviewReader reader;
    SurfaceDesc picture;
    reader.Open(path);
    reader.ReadFrame(from, picture);
    const auto start = Clock::now();
    reader.ReadFrame(to, picture);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SeekFigures(const std::string& folder, int runs)
{
    const std::string clip = folder + "/hd.mp4";
    std::printf("\nmaking a 12 s 1920x1080 H.264 clip with 153-frame groups of pictures...\n");
    if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25", "-t", "12",
             "-c:v", "libx264", "-preset", "veryfast", "-g", "153", "-keyint_min", "153", "-sc_threshold", "0",
             "-pix_fmt", "yuv420p", clip})
        != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return;
    }
    MediaLayout layout;
    if (!FindMediaLayout(clip.c_str(), layout))
        return;
    struct Step {
        const char* label;
        int from;
        int to;
    };
    const Step steps[] = {
        {"far: 0 -> 152 (end of the group)", 0, 152},
        {"forward 40 past a key frame: 120 -> 160", 120, 160},
        {"forward 40 within a group: 10 -> 50", 10, 50},
        {"next frame: 50 -> 51", 50, 51},
        {"back: 200 -> 190", 200, 190},
    };
    std::printf("Preview step latency on 1080p (ms, median of %d alternating runs)\n", runs);
    std::printf("  %-42s %8s %8s\n", "", "before", "now");
    for (const Step& step : steps) {
        std::vector<double> before;
        std::vector<double> after;
        for (int run = 0; run < runs; ++run) {
            before.push_back(BeforeStep(clip, layout, step.from, step.to));
            after.push_back(AfterStep(clip, step.from, step.to));
        }
        std::printf("  %-42s %8.1f %8.1f\n", step.label, Median(before), Median(after));
        std::fflush(stdout);
    }

    // The window's side while a far frame is read on the reader's thread.
    std::vector<double> answers;
    std::vector<double> gaps;
    std::vector<double> events;
    for (int run = 0; run < runs; ++run) {
        PreviewReader reader;
        const auto start = Clock::now();
        reader.Request(clip, 0);
        reader.WaitIdle();
        PreviewPicture picture;
        reader.TakePicture(picture);
        const auto asked = Clock::now();
        reader.Request(clip, 152);
        auto last = Clock::now();
        double longest = std::chrono::duration<double, std::milli>(last - asked).count();
        int handled = 0;
        while (!reader.TakePicture(picture)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++handled;
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        gaps.push_back(longest);
        events.push_back(handled);
        (void)start;
    }
    std::printf("  a far frame on the reader's thread: answered after %.1f ms; meanwhile the calling thread\n"
                "  handled %.0f 1-ms events, the longest gap between two %.1f ms\n",
                Median(answers), Median(events), Median(gaps));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--job-reads") == 0) {
        std::printf("%ld\n", JobReads(argv[2]));
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string cli = argc > 2 && argv[2][0] != '-' ? argv[2] : "";
    bool threeHours = false;
    bool seeks = true;
    for (int i = 1; i < argc; ++i) {
        threeHours = threeHours || std::strcmp(argv[i], "--long") == 0;
        seeks = seeks && std::strcmp(argv[i], "--memory") != 0;
    }
    char pattern[] = "/tmp/quenbar-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    if (seeks)
        SeekFigures(folder, runs);
    MemoryFigures(folder, runs, cli, threeHours);
    Run({"rm", "-rf", folder});
    return 0;
}
