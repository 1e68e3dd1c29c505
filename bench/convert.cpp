// quenbar-cli convert against `ffmpeg -target` on the same sources, in one run,
// at the same video bit rate:
//
//   720 x 576 25 fps Mandelbrot zoom             -> PAL DVD (no scaling)
//   1280 x 720 29.97 fps zoom with film grain    -> NTSC DVD (720 x 480)
//   640 x 480 25 fps zoom with film grain        -> PAL VCD (352 x 288)
//   1920 x 1080 59.94 fps zoom with film grain,  -> NTSC DVD (720 x 480), as a phone
//     BT.709, 1.5 times as long (30 s)               films; ffmpeg is told to convert
//                                                    BT.709 to BT.601
//
// Sources are H.264 (CRF 18) with AAC audio made by ffmpeg. An opened video
// is stretched to the output frame, as ffmpeg -target does; a picture fitted
// inside the frame (pictureWidth x pictureHeight smaller than the frame) would
// give ffmpeg the same geometry (its default scaler, then the same black
// bars). For each output it
// prints the wall and processor time, the peak memory, the file size and the
// PSNR of the picture area (Y, U, V and their size-weighted average, as
// ffmpeg's psnr filter averages) against the source, or for scaled outputs
// against the source scaled to the picture size by area averaging with exact
// rounding, and by Lanczos (for an HD source also both with its colours
// converted from BT.709 to BT.601, as a player shows them). Each conversion runs in a child process so its
// peak memory is its own; the two converters alternate, and the median of the
// runs counts, since the machine may be shared.
//
// For the PAL DVD source it then sets our one and two passes beside ffmpeg's codings at the
// same rates (-target, -bf 2, -bf 2 -mbd 2 -trellis 1, and two passes of -target and of the
// last), and for the DVD sources it measures the rate below which 352-wide pictures come
// closer to the source than 720-wide ones.
//
//   bench_convert [seconds] [runs] [label]   (defaults 20 and 3; a label such as
//                                             HD60 runs only the sources it names)
//
// QUENBAR_BENCH_BEFORE names another quenbar-cli (an earlier build) that joins the
// alternation, and the peer table's with its fitted codings, so that a change is measured
// before and after in one run;
// QUENBAR_BENCH_FFMPEG adds options to ffmpeg's (such as "-bf 2"), split at spaces.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/DiscFit.h"
#include "convert/EncodeJob.h"

namespace {

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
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
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

/// A child whose standard output this process reads.
struct Reader {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Reader StartReader(const std::vector<std::string>& argv)
{
    Reader reader;
    int fds[2];
    // Close-on-exec: a later reader must not hold this pipe open, or this reader would
    // never see its pipe closed when it is stopped early, and would wait forever.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return reader;
    reader.pid = fork();
    if (reader.pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    reader.out = fdopen(fds[0], "rb");
    return reader;
}

void StopReader(Reader& reader)
{
    if (reader.out)
        std::fclose(reader.out);
    if (reader.pid > 0) {
        kill(reader.pid, SIGTERM);
        waitpid(reader.pid, nullptr, 0);
    }
}

/// Decodes file (with an optional filter graph) to raw 4:2:0 frames of width x height.
Reader Decode(const std::string& file, const std::string& filter)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-an"};
    if (!filter.empty())
        argv.insert(argv.end(), {"-vf", filter});
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    return StartReader(argv);
}

/// Picture-area PSNR of a sequence.
struct Quality {
    double y = 0, u = 0, v = 0, average = 0;
    long frames = 0;
};

double Psnr(double mse)
{
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

/// Compares the decoded outputs against the decoded references frame by
/// frame over luma rows [top, top + height) and the chroma rows they touch.
/// Returns one result per (output, reference) pair, outputs major.
std::vector<Quality> Compare(const std::vector<std::string>& outputs, const std::vector<std::string>& referenceFilters,
                             const std::string& source, int frameWidth, int frameHeight, int top, int height,
                             const std::vector<std::string>& outputFilters = {})
{
    const size_t lumaBytes = static_cast<size_t>(frameWidth) * frameHeight;
    const size_t chromaBytes = lumaBytes / 4;
    const size_t frameBytes = lumaBytes + 2 * chromaBytes;
    std::vector<Reader> readers;
    for (size_t o = 0; o < outputs.size(); ++o)
        readers.push_back(Decode(outputs[o], o < outputFilters.size() ? outputFilters[o] : ""));
    for (const std::string& filter : referenceFilters)
        readers.push_back(Decode(source, filter));
    std::vector<std::vector<uint8_t>> frames(readers.size(), std::vector<uint8_t>(frameBytes));
    const size_t pairs = outputs.size() * referenceFilters.size();
    std::vector<std::array<double, 3>> squares(pairs, {0, 0, 0});
    std::vector<std::array<double, 3>> counts(pairs, {0, 0, 0});
    long compared = 0;
    const int chromaWidth = frameWidth / 2;
    const int chromaTop = top / 2;
    const int chromaEnd = (top + height + 1) / 2;
    for (;;) {
        bool all = true;
        for (size_t r = 0; r < readers.size(); ++r)
            all = all && readers[r].out && std::fread(frames[r].data(), 1, frameBytes, readers[r].out) == frameBytes;
        if (!all)
            break;
        ++compared;
        for (size_t o = 0; o < outputs.size(); ++o) {
            for (size_t f = 0; f < referenceFilters.size(); ++f) {
                const uint8_t* a = frames[o].data();
                const uint8_t* b = frames[outputs.size() + f].data();
                auto& sq = squares[o * referenceFilters.size() + f];
                auto& n = counts[o * referenceFilters.size() + f];
                for (int y = top; y < top + height; ++y)
                    for (int x = 0; x < frameWidth; ++x) {
                        const double d = a[y * frameWidth + x] - b[y * frameWidth + x];
                        sq[0] += d * d;
                    }
                n[0] += static_cast<double>(height) * frameWidth;
                for (int plane = 1; plane < 3; ++plane) {
                    const size_t offset = lumaBytes + (plane - 1) * chromaBytes;
                    for (int y = chromaTop; y < chromaEnd; ++y)
                        for (int x = 0; x < chromaWidth; ++x) {
                            const size_t k = offset + static_cast<size_t>(y) * chromaWidth + x;
                            const double d = a[k] - b[k];
                            sq[plane] += d * d;
                        }
                    n[plane] += static_cast<double>(chromaEnd - chromaTop) * chromaWidth;
                }
            }
        }
    }
    for (Reader& reader : readers)
        StopReader(reader);
    std::vector<Quality> result(pairs);
    for (size_t p = 0; p < pairs; ++p) {
        const double my = squares[p][0] / counts[p][0];
        const double mu = squares[p][1] / counts[p][1];
        const double mv = squares[p][2] / counts[p][2];
        const double total = counts[p][0] + counts[p][1] + counts[p][2];
        result[p].y = Psnr(my);
        result[p].u = Psnr(mu);
        result[p].v = Psnr(mv);
        result[p].average = Psnr((squares[p][0] + squares[p][1] + squares[p][2]) / total);
        result[p].frames = compared;
    }
    return result;
}

long long FileSize(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Target {
    const char* label;
    const char* sourceSize;
    const char* sourceRate;
    bool grain;
    std::vector<std::string> ourOptions;
    const char* ffmpegTarget;
    const char* videoBitRate;
    int frameWidth, frameHeight;  ///< Output frame.
    int pictureWidth, pictureHeight;  ///< The fitted picture inside it.
    bool bt709 = false;  ///< The source declares BT.709; ffmpeg converts it to BT.601.
    double lengthFactor = 1.0;  ///< Source length in multiples of the seconds asked for.
};

struct Runs {
    std::vector<double> wall, cpu, peakMb;
    bool ok = true;
    void Add(const ChildRun& run)
    {
        ok = ok && run.ok;
        wall.push_back(run.seconds);
        cpu.push_back(run.cpuSeconds);
        peakMb.push_back(run.peakKb / 1024.0);
    }
};

void PrintQuality(const char* label, const char* converter, const char* reference, const Quality& q)
{
    std::printf("  %-9s %-24s vs %-8s PSNR Y %6.3f U %6.3f V %6.3f average %6.3f dB (%ld frames)\n", label, converter,
                reference, q.y, q.u, q.v, q.average, q.frames);
}


/// The module's MPEG-2 settings for a disc whose rate is chosen, as ffmpeg options: what the
/// width crossover is measured with.
const std::vector<std::string> kModuleOptions = {"-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-intra_vlc", "1",
                                                 "-qcomp", "0.6", "-bidir_refine", "0", "-trellis", "1",
                                                 "-maxrate", "9000k", "-minrate", "0", "-bufsize", "1835008"};

/// Where 352-wide DVD pictures, scaled back to 720 by bicubic as a player shows them, come
/// closer to the source (PSNR of Y) than 720-wide ones at the same video rate: each rate's
/// difference, and the rate where it changes sign, by linear interpolation (0 when it does not).
void MeasureWidthCrossover(const std::string& label, const std::string& folder, const std::string& source,
                           const std::string& rate, int frameHeight, int runs)
{
    (void)runs;
    const int kRates[] = {700, 800, 900, 1000, 1100, 1200, 1400, 1700, 2000};
    const std::string height = std::to_string(frameHeight);
    const std::string reference = rate + "scale=720:" + height + ":flags=area+accurate_rnd+full_chroma_int";
    double previousRate = 0, previousGain = 0, crossover = 0;
    std::printf("  %-9s width crossover (libavcodec MPEG-2 at the module's settings for a chosen rate; PSNR Y vs "
                "the source at 720 x %s)\n", label.c_str(), height.c_str());
    for (int kbps : kRates) {
        const std::string full = folder + "/width-full.m2v";
        const std::string half = folder + "/width-half.m2v";
        bool ok = true;
        for (const auto& [file, width] : {std::pair{full, "720"}, std::pair{half, "352"}}) {
            std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-an", "-vf",
                                                rate + "scale=" + width + ":" + height + ":flags=area"};
            command.insert(command.end(), kModuleOptions.begin(), kModuleOptions.end());
            command.insert(command.end(), {"-b:v", std::to_string(kbps) + "k", "-f", "mpeg2video", file});
            ok = ok && Measure(command, folder + "/width.log").ok;
        }
        if (!ok) {
            std::printf("  %-9s   %5d kbit/s: a coding failed (see %s/width.log)\n", label.c_str(), kbps, folder.c_str());
            return;
        }
        const std::vector<Quality> q = Compare({full, half}, {reference}, source, 720, frameHeight, 0, frameHeight,
                                               {"", "scale=720:" + height + ":flags=bicubic"});
        const double gain = q[1].y - q[0].y;
        std::printf("  %-9s   %5d kbit/s: 720 wide %6.3f dB, 352 wide %6.3f dB (%+.3f)\n", label.c_str(), kbps, q[0].y,
                    q[1].y, gain);
        if (crossover == 0 && previousRate > 0 && previousGain > 0 && gain <= 0)
            crossover = previousRate + (kbps - previousRate) * previousGain / (previousGain - gain);
        previousRate = kbps;
        previousGain = gain;
    }
    if (crossover > 0)
        std::printf("  %-9s   half width is closer below %.0f kbit/s (the program halves below %d)\n", label.c_str(),
                    crossover, kDvdHalfWidthBelowKbps);
    else
        std::printf("  %-9s   no crossover within the rates measured (the program halves below %d)\n", label.c_str(),
                    kDvdHalfWidthBelowKbps);
    std::fflush(stdout);
}

/// One converter of the peer table: a command per pass (each measured, their times added).
struct Peer {
    std::string name;
    std::vector<std::vector<std::string>> passes;
    std::string output;
};

/// Our one and two passes against ffmpeg's codings at the same rate on the unscaled PAL source:
/// one pass at the type's 6000 kbit/s, two passes at the rate a fitted disc of discMegabytes
/// chooses, every coding's processor time (both passes) and PSNR of Y, alternating runs, medians.
void ComparePeers(const std::string& folder, const std::string& cli, const std::string& source, double seconds,
                  int runs)
{
    // The smallest disc of whole megabytes whose fitted rate reaches 6000 kbit/s.
    int megabytes = 1;
    RatePlan plan;
    for (; megabytes < 100000; ++megabytes) {
        plan = FitRates(kOutputDvd, {seconds}, 1, DiscRoomOf({DiscSize::Kind::kMegabytes, megabytes}, kOutputDvd),
                        {}, PictureSize::kFull);
        if (!plan.tooLong && plan.videoKbps >= 6000)
            break;
    }
    const std::string fitted = std::to_string(plan.videoKbps) + "k";
    const std::string disc = std::to_string(megabytes);
    const auto ffmpeg = [&](const std::string& rate, std::vector<std::string> options, const std::string& output,
                            int pass) {
        std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-target",
                                            "pal-dvd", "-b:v", rate};
        command.insert(command.end(), options.begin(), options.end());
        if (pass != 0)
            command.insert(command.end(), {"-pass", std::to_string(pass), "-passlogfile", output + ".stats"});
        if (pass == 1)
            command.insert(command.end(), {"-an", "-f", "null", "/dev/null"});
        else
            command.push_back(output);
        return command;
    };
    const std::vector<std::string> bf2 = {"-bf", "2"};
    const std::vector<std::string> best = {"-bf", "2", "-mbd", "2", "-trellis", "1"};
    const auto twoPass = [&](const std::string& name, const std::vector<std::string>& options) {
        const std::string output = folder + "/peer-" + std::to_string(std::hash<std::string>{}(name)) + ".mpg";
        return Peer{name, {ffmpeg(fitted, options, output, 1), ffmpeg(fitted, options, output, 2)}, output};
    };
    const auto onePass = [&](const std::string& name, const std::vector<std::string>& options) {
        const std::string output = folder + "/peer-" + std::to_string(std::hash<std::string>{}(name)) + ".mpg";
        return Peer{name, {ffmpeg("6000k", options, output, 0)}, output};
    };
    const std::string ours1 = folder + "/ours-one.mpg";
    const std::string oursFitted1 = folder + "/ours-fitted-one.mpg";
    const std::string ours2 = folder + "/ours-two.mpg";
    std::vector<Peer> peers = {
        {"quenbar one pass", {{cli, "convert", "--type", "dvd", "--pal", "--output", ours1, source}}, ours1},
        onePass("ffmpeg -target", {}),
        onePass("ffmpeg -bf 2", bf2),
        onePass("ffmpeg -bf 2 -mbd 2 -trellis 1", best),
        {"quenbar fitted, one pass",
         {{cli, "convert", "--type", "dvd", "--pal", "--fit", disc, "--passes", "1", "--output", oursFitted1, source}},
         oursFitted1},
        {"quenbar fitted, two passes",
         {{cli, "convert", "--type", "dvd", "--pal", "--fit", disc, "--output", ours2, source}}, ours2},
        twoPass("ffmpeg -target two passes", {}),
        twoPass("ffmpeg -bf 2 -mbd 2 -trellis 1 two passes", best),
    };
    // The earlier build's fitted codings join the alternation, so that a change of the coding
    // options is measured before and after under the same load.
    if (const char* beforeCli = std::getenv("QUENBAR_BENCH_BEFORE")) {
        const std::string before1 = folder + "/before-fitted-one.mpg";
        const std::string before2 = folder + "/before-two.mpg";
        peers.push_back({"before: quenbar fitted, one pass",
                         {{beforeCli, "convert", "--type", "dvd", "--pal", "--fit", disc, "--passes", "1", "--output",
                           before1, source}},
                         before1});
        peers.push_back({"before: quenbar fitted, two passes",
                         {{beforeCli, "convert", "--type", "dvd", "--pal", "--fit", disc, "--output", before2, source}},
                         before2});
    }
    std::vector<std::vector<double>> cpu(peers.size()), wall(peers.size());
    bool ok = true;
    for (int round = 0; round < runs; ++round)
        for (size_t p = 0; p < peers.size(); ++p) {
            double c = 0, w = 0;
            for (const std::vector<std::string>& pass : peers[p].passes) {
                const ChildRun run = Measure(pass, folder + "/peer.log");
                ok = ok && run.ok;
                c += run.cpuSeconds;
                w += run.seconds;
            }
            cpu[p].push_back(c);
            wall[p].push_back(w);
        }
    if (!ok) {
        std::printf("  peers: a coding failed (see %s/peer.log)\n", folder.c_str());
        return;
    }
    std::vector<std::string> outputs;
    for (const Peer& peer : peers)
        outputs.push_back(peer.output);
    const std::vector<Quality> quality = Compare(outputs, {""}, source, 720, 576, 0, 576);
    std::printf("PAL DVD peers, %g s: one pass at 6000 kbit/s; fitted and two-pass at %d kbit/s (a disc of %d MB); "
                "processor time of all passes, median of %d alternating runs\n",
                seconds, plan.videoKbps, megabytes, runs);
    for (size_t p = 0; p < peers.size(); ++p)
        std::printf("  %-44s cpu %7.2f s  wall %7.2f s  size %10lld bytes  PSNR Y %6.3f dB\n", peers[p].name.c_str(),
                    Median(cpu[p]), Median(wall[p]), FileSize(peers[p].output), quality[p].y);
    std::printf("  two passes over one (fitted): processor time %.3f (target <= 1.6)\n", Median(cpu[5]) / Median(cpu[4]));
    if (peers.size() > 9)
        std::printf("  before: two passes over one (fitted): processor time %.3f\n", Median(cpu[9]) / Median(cpu[8]));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string seconds = argc > 1 ? argv[1] : "20";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    // The temporary folder the system names (TMPDIR), so that a busy /tmp can be avoided.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-convert-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::string folder = pattern;
    const std::string cli = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quenbar-cli").string();
    const std::string log = folder + "/log.txt";

    const Target targets[] = {
        {"PAL DVD", "720x576", "25", false, {"--type", "dvd", "--pal"}, "pal-dvd", "6000000", 720, 576, 720, 576},
        {"NTSC DVD", "1280x720", "30000/1001", true, {"--type", "dvd", "--ntsc"}, "ntsc-dvd", "6000000", 720, 480, 720,
         480},
        {"PAL VCD", "640x480", "25", true, {"--type", "vcd", "--pal"}, "pal-vcd", "1150000", 352, 288, 352, 288},
        {"HD60 DVD", "1920x1080", "60000/1001", true, {"--type", "dvd", "--ntsc"}, "ntsc-dvd", "6000000", 720, 480, 720,
         480, true, 1.5},
    };
    bool allOk = true;
    for (const Target& target : targets) {
        if (std::string(target.label).find(only) == std::string::npos)
            continue;
        const std::string name = std::string(target.ffmpegTarget) + (target.bt709 ? "-hd" : "");
        const std::string source = folder + "/source-" + name + ".mp4";
        std::string video = std::string("mandelbrot=size=") + target.sourceSize + ":rate=" + target.sourceRate;
        if (target.grain)
            video += ",noise=alls=10:allf=t";
        char lengthText[32];
        std::snprintf(lengthText, sizeof lengthText, "%g", std::atof(seconds.c_str()) * target.lengthFactor);
        const std::string length = lengthText;
        std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", video, "-f",
                                         "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", length, "-c:v",
                                         "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"};
        if (target.bt709)
            make.insert(make.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
        make.insert(make.end(), {"-c:a", "aac", "-b:a", "192k", "-ac", "2", source});
        ChildRun made = Measure(make, log);
        if (!made.ok) {
            std::fprintf(stderr, "cannot make the %s source (see %s)\n", target.label, log.c_str());
            return 1;
        }
        // The picture sits as the program centres it: the smaller half of the
        // surplus at the bottom of the frame, the rest at the top.
        const int top = target.frameHeight - target.pictureHeight - (target.frameHeight - target.pictureHeight) / 2;
        const int left = (target.frameWidth - target.pictureWidth) / 2;
        const bool fitted = target.pictureWidth != target.frameWidth || target.pictureHeight != target.frameHeight;
        const bool scaled = fitted || std::string(target.sourceSize) != std::to_string(target.frameWidth) + "x" +
                                                                            std::to_string(target.frameHeight);
        const std::string size = std::to_string(target.pictureWidth) + ":" + std::to_string(target.pictureHeight);
        const std::string pad = "pad=" + std::to_string(target.frameWidth) + ":" + std::to_string(target.frameHeight) +
                                ":" + std::to_string(left) + ":" + std::to_string(top);

        const std::string ours = folder + "/quenbar-" + name + ".mpg";
        const std::string theirs = folder + "/ffmpeg-" + name + ".mpg";
        std::vector<std::string> ourCommand = {cli, "convert"};
        ourCommand.insert(ourCommand.end(), target.ourOptions.begin(), target.ourOptions.end());
        ourCommand.insert(ourCommand.end(), {"--output", ours, source});
        std::vector<std::string> theirCommand = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source};
        // A source at another rate is compared picture for picture at the output's rate, and
        // ffmpeg is given the same pictures (its -r would keep the other half of them).
        const std::string outputRate = std::strncmp(target.ffmpegTarget, "ntsc", 4) == 0 ? "30000/1001" : "25";
        const std::string rate = outputRate == target.sourceRate ? "" : "fps=" + outputRate + ",";
        // ffmpeg copies the matrix numbers unless told: a BT.709 source is converted as a
        // player of the standard-definition output expects.
        const std::string toBt601 = ":in_color_matrix=bt709:out_color_matrix=bt601";
        const std::string matrices = target.bt709 ? toBt601 : "";
        if (fitted)
            theirCommand.insert(theirCommand.end(), {"-vf", rate + "scale=" + size + matrices + "," + pad});
        else if (target.bt709 || !rate.empty())
            theirCommand.insert(theirCommand.end(), {"-vf", rate + "scale=" + size + matrices});
        theirCommand.insert(theirCommand.end(), {"-target", target.ffmpegTarget, "-b:v", target.videoBitRate});
        if (const char* extra = std::getenv("QUENBAR_BENCH_FFMPEG"))
            for (const char* word = std::strtok(std::string(extra).data(), " "); word; word = std::strtok(nullptr, " "))
                theirCommand.push_back(word);
        theirCommand.push_back(theirs);
        const char* beforeCli = std::getenv("QUENBAR_BENCH_BEFORE");
        const std::string before = folder + "/before-" + name + ".mpg";
        std::vector<std::string> beforeCommand = ourCommand;
        if (beforeCli) {
            beforeCommand[0] = beforeCli;
            beforeCommand[beforeCommand.size() - 2] = before;
        }
        Runs earlier;
        Runs quenbar;
        Runs ffmpeg;
        for (int round = 0; round < runs; ++round) {
            quenbar.Add(Measure(ourCommand, folder + "/quenbar.log"));
            ffmpeg.Add(Measure(theirCommand, folder + "/ffmpeg.log"));
            if (beforeCli)
                earlier.Add(Measure(beforeCommand, folder + "/before.log"));
        }
        if (!quenbar.ok || !ffmpeg.ok) {
            std::fprintf(stderr, "%s: a conversion failed (quenbar-cli %d, ffmpeg %d); logs in %s\n", target.label,
                         quenbar.ok, ffmpeg.ok, folder.c_str());
            allOk = false;
            continue;
        }
        std::vector<std::string> references = {rate.empty() ? "" : rate.substr(0, rate.size() - 1)};
        std::vector<const char*> referenceNames = {"source"};
        if (scaled) {
            references = {rate + "scale=" + size + ":flags=area+accurate_rnd+full_chroma_int," + pad,
                          rate + "scale=" + size + ":flags=lanczos+accurate_rnd+full_chroma_int," + pad};
            referenceNames = {"area", "Lanczos"};
            // An HD source that declares no matrix is BT.709 to a player; the outputs are
            // standard definition, BT.601. References that copy the numbers keep the HD
            // matrix, so the same two are also made with the colours converted.
            if (std::stoi(std::strchr(target.sourceSize, 'x') + 1) > 576) {
                references.push_back(rate + "scale=" + size + ":flags=area+accurate_rnd+full_chroma_int" + toBt601 + "," +
                                     pad);
                references.push_back(rate + "scale=" + size + ":flags=lanczos+accurate_rnd+full_chroma_int" + toBt601 + "," +
                                     pad);
                referenceNames.push_back("area, 709 to 601");
                referenceNames.push_back("Lanczos, 709 to 601");
            }
        }
        std::vector<std::string> outputs = {ours, theirs};
        if (beforeCli && earlier.ok)
            outputs.push_back(before);
        const std::vector<Quality> quality = Compare(outputs, references, source, target.frameWidth,
                                                     target.frameHeight, top, target.pictureHeight);
        const double ourWall = Median(quenbar.wall);
        const double theirWall = Median(ffmpeg.wall);
        std::printf("%s from %s at %s fps%s%s, %s s, median of %d alternating runs\n", target.label, target.sourceSize,
                    target.sourceRate, target.grain ? " with film grain" : "", target.bt709 ? ", BT.709" : "",
                    length.c_str(), runs);
        std::printf("  %-9s %-24s wall %7.2f s  cpu %7.2f s  peak %6.1f MB  size %10lld bytes\n", target.label,
                    "quenbar-cli convert", ourWall, Median(quenbar.cpu), Median(quenbar.peakMb), FileSize(ours));
        std::printf("  %-9s %-24s wall %7.2f s  cpu %7.2f s  peak %6.1f MB  size %10lld bytes\n", target.label,
                    (std::string("ffmpeg -target ") + target.ffmpegTarget).c_str(), theirWall, Median(ffmpeg.cpu),
                    Median(ffmpeg.peakMb), FileSize(theirs));
        if (outputs.size() > 2)
            std::printf("  %-9s %-24s wall %7.2f s  cpu %7.2f s  peak %6.1f MB  size %10lld bytes\n", target.label,
                        "quenbar-cli before", Median(earlier.wall), Median(earlier.cpu), Median(earlier.peakMb),
                        FileSize(before));
        for (size_t f = 0; f < references.size(); ++f) {
            PrintQuality(target.label, "quenbar-cli convert", referenceNames[f], quality[f]);
            PrintQuality(target.label, "ffmpeg -target", referenceNames[f], quality[references.size() + f]);
            if (outputs.size() > 2)
                PrintQuality(target.label, "quenbar-cli before", referenceNames[f],
                             quality[2 * references.size() + f]);
        }
        std::printf("  %-9s processor-time ratio %.3f (target <= 1.0)\n", target.label,
                    Median(quenbar.cpu) / Median(ffmpeg.cpu));
        std::printf("  %-9s wall-time ratio %.3f (target <= 0.85), peak %.1f MB (target <= 250), size ratio %.3f "
                    "(target <= 1.05)\n",
                    target.label, ourWall / theirWall, Median(quenbar.peakMb),
                    static_cast<double>(FileSize(ours)) / static_cast<double>(FileSize(theirs)));
        for (size_t f = 0; f < references.size(); ++f)
            std::printf("  %-9s PSNR vs %s: %+.3f dB (target %s)\n", target.label, referenceNames[f],
                        quality[f].average - quality[references.size() + f].average,
                        f % 2 == 0 ? ">= +0.3" : ">= -0.5");
        std::fflush(stdout);
        if (std::string(target.ffmpegTarget) == "pal-dvd")
            ComparePeers(folder, cli, source, std::atof(length.c_str()), runs);
        if (std::strstr(target.ffmpegTarget, "dvd") != nullptr && !target.bt709)
            MeasureWidthCrossover(target.label, folder, source, rate, target.frameHeight, runs);
    }
    if (allOk) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return allOk ? 0 : 1;
}
