// quenbar-cli convert against `ffmpeg -target` on the same sources, in one run:
// a 720 x 576 25 fps H.264 clip with AAC audio to PAL DVD, and a 640 x 480
// 29.97 fps clip to NTSC VCD, at the same video bit rates. Prints wall time,
// peak memory and PSNR against the source of every output.
//
//   bench_convert [seconds]     (default 60)
//
// Each conversion runs in a child process so that its peak memory is its own,
// twice, and the faster run counts, since the machine is shared.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    long peakKb = 0;
};

/// Runs argv (stdout and stderr into logFile) and measures it.
ChildRun Measure(const std::vector<std::string>& argv, const std::string& logFile)
{
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

ChildRun Fastest(const std::vector<std::string>& argv, const std::string& logFile)
{
    ChildRun best;
    for (int round = 0; round < 2; ++round) {
        ChildRun run = Measure(argv, logFile);
        if (!run.ok)
            return run;
        if (round == 0 || run.seconds < best.seconds)
            best = run;
    }
    return best;
}

/// Average PSNR of output against source, the source scaled to the output's size and both
/// timed from their first frame.
double Psnr(const std::string& output, const std::string& source, int width, int height, const std::string& log)
{
    std::string graph = "[0:v]setpts=PTS-STARTPTS,format=yuv420p[a];[1:v]setpts=PTS-STARTPTS,scale="
        + std::to_string(width) + ":" + std::to_string(height) + ",format=yuv420p[b];[a][b]psnr";
    Measure({"ffmpeg", "-nostdin", "-v", "info", "-i", output, "-i", source, "-lavfi", graph, "-f", "null", "-"}, log);
    FILE* in = std::fopen(log.c_str(), "r");
    double psnr = 0.0;
    char line[2048];
    while (in && std::fgets(line, sizeof line, in)) {
        if (const char* at = std::strstr(line, "average:"))
            psnr = std::atof(at + 8);
    }
    if (in)
        std::fclose(in);
    return psnr;
}

struct Target {
    const char* label;
    const char* size;
    const char* rate;
    std::vector<std::string> ourOptions;
    const char* ffmpegTarget;
    const char* videoBitRate;
    int width;
    int height;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string seconds = argc > 1 ? argv[1] : "60";
    char pattern[] = "/tmp/bench-convert-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::string cli = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quenbar-cli").string();
    const std::string log = folder + "/log.txt";

    const Target targets[] = {
        {"PAL DVD", "720x576", "25", {"--type", "dvd", "--pal"}, "pal-dvd", "6000000", 720, 576},
        {"NTSC VCD", "640x480", "30000/1001", {"--type", "vcd", "--ntsc"}, "ntsc-vcd", "1150000", 352, 240},
    };
    bool allOk = true;
    std::printf("%-9s %-22s %9s %9s %9s\n", "output", "converter", "wall s", "peak MB", "PSNR dB");
    for (const Target& target : targets) {
        const std::string source = folder + "/source-" + target.ffmpegTarget + ".mp4";
        // Moving grain keeps the rate control busy, as real footage would.
        ChildRun made = Measure({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 std::string("testsrc2=size=") + target.size + ":rate=" + target.rate
                                     + ",noise=alls=6:allf=t",
                                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", seconds,
                                 "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", "-b:a", "192k", "-ac", "2", source},
                                log);
        if (!made.ok) {
            std::fprintf(stderr, "cannot make the %s source (see %s)\n", target.label, log.c_str());
            return 1;
        }
        const std::string ours = folder + "/quenbar-" + target.ffmpegTarget + ".mpg";
        const std::string theirs = folder + "/ffmpeg-" + target.ffmpegTarget + ".mpg";
        std::vector<std::string> ourCommand = {cli, "convert"};
        ourCommand.insert(ourCommand.end(), target.ourOptions.begin(), target.ourOptions.end());
        ourCommand.insert(ourCommand.end(), {"--output", ours, source});
        ChildRun quenbar = Fastest(ourCommand, folder + "/quenbar.log");
        ChildRun ffmpeg = Fastest({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-target",
                                   target.ffmpegTarget, "-b:v", target.videoBitRate, theirs},
                                  folder + "/ffmpeg.log");
        if (!quenbar.ok || !ffmpeg.ok) {
            std::fprintf(stderr, "%s: a conversion failed (quenbar-cli %d, ffmpeg %d); logs in %s\n", target.label,
                         quenbar.ok, ffmpeg.ok, folder.c_str());
            allOk = false;
            continue;
        }
        double ourPsnr = Psnr(ours, source, target.width, target.height, log);
        double theirPsnr = Psnr(theirs, source, target.width, target.height, log);
        std::printf("%-9s %-22s %9.2f %9.1f %9.3f\n", target.label, "quenbar-cli convert", quenbar.seconds,
                    quenbar.peakKb / 1024.0, ourPsnr);
        std::printf("%-9s %-22s %9.2f %9.1f %9.3f\n", target.label,
                    (std::string("ffmpeg -target ") + target.ffmpegTarget).c_str(), ffmpeg.seconds,
                    ffmpeg.peakKb / 1024.0, theirPsnr);
        std::printf("%-9s wall-time ratio %.3f (target <= 1.0), peak %.1f MB (target < 250), PSNR %+.3f dB "
                    "(target >= 0)\n",
                    target.label, quenbar.seconds / ffmpeg.seconds, quenbar.peakKb / 1024.0, ourPsnr - theirPsnr);
        std::fflush(stdout);
    }
    if (allOk) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return allOk ? 0 : 1;
}
