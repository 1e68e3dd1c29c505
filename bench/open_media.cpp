// Open time of long files whose length the container does not state reliably:
// a 1-hour MPEG transport stream and a 1-hour WebM written to a pipe (no length,
// no index). Opening them finds the true length by reading every packet once;
// the peer is ffprobe -count_packets, which reads every packet of the same file.
// Each open runs in a fresh process (the layer remembers a file it has scanned),
// alternating with ffprobe; prints the median wall times and their ratio.
#include "platform/MediaStream.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;

int Run(const std::vector<std::string>& arguments, const char* output = nullptr)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (output) {
            FILE* redirected = std::freopen(output, "wb", stdout);
            if (!redirected)
                _exit(126);
        } else {
            FILE* quiet = std::freopen("/dev/null", "wb", stdout);
            (void)quiet;
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double TimedRun(const std::vector<std::string>& arguments)
{
    const auto start = std::chrono::steady_clock::now();
    if (Run(arguments) != 0) {
        std::fprintf(stderr, "failed: %s\n", arguments[0].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Opens path as the program opens an input and prints its length; the child's work.
int OpenOnce(const char* path)
{
    MediaStream stream;
    int64_t duration = 0;
    if (stream.OpenFile(path, kPrimaryVideo | kPrimaryAudio) != S_OK || stream.GetDuration(&duration) != S_OK)
        return 1;
    std::printf("%.3f s\n", duration / 1e7);
    return 0;
}

bool Make(const std::vector<std::string>& arguments, const char* output = nullptr)
{
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Run(all, output) == 0;
}

/// A one-minute piece repeated sixty times by the concat demuxer, copied, so it takes seconds to make.
bool MakeHour(const std::string& folder, const std::string& piece, const std::vector<std::string>& codecs,
              const std::vector<std::string>& output, const char* redirect = nullptr)
{
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=60", "-f", "lavfi", "-i",
                                          "sine=r=48000:d=60"};
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    arguments.push_back(piece);
    if (!Make(arguments))
        return false;
    const std::string list = folder + "/list.txt";
    FILE* file = std::fopen(list.c_str(), "w");
    if (!file)
        return false;
    for (int i = 0; i < 60; ++i)
        std::fprintf(file, "file '%s'\n", piece.c_str());
    std::fclose(file);
    std::vector<std::string> joined = {"-f", "concat", "-safe", "0", "-i", list, "-c", "copy"};
    joined.insert(joined.end(), output.begin(), output.end());
    return Make(joined, redirect);
}

void Compare(const char* self, const char* label, const std::string& path)
{
    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(TimedRun({self, "--open", path}));
        peer.push_back(TimedRun({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                 "stream=nb_read_packets", "-of", "csv=p=0", path}));
    }
    const double a = Median(ours);
    const double b = Median(peer);
    std::printf("%-28s %8.3f s   ffprobe -count_packets %8.3f s   ratio %.2f   (%.1f MB)\n", label, a, b, a / b,
                std::filesystem::file_size(path) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return OpenOnce(argv[2]);
    char folderTemplate[] = "/tmp/quenbar-bench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string folder = folderTemplate;
    const std::string ts = folder + "/hour.ts";
    const std::string webm = folder + "/hour.webm";
    const bool made =
        MakeHour(folder, folder + "/piece.ts", {"-c:v", "mpeg2video", "-b:v", "100k", "-c:a", "mp2", "-b:a", "64k"},
                 {ts})
        && MakeHour(folder, folder + "/piece.webm",
                    {"-c:v", "libvpx", "-b:v", "50k", "-c:a", "libopus", "-b:a", "32k"}, {"-f", "webm", "pipe:1"},
                    webm.c_str());
    if (!made) {
        std::fprintf(stderr, "could not make the files with ffmpeg\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::printf("open (true length by one packet scan), median of %d, alternating with ffprobe:\n", kRuns);
    Compare(argv[0], "1-hour MPEG-TS", ts);
    Compare(argv[0], "1-hour WebM without length", webm);
    std::filesystem::remove_all(folder);
    return 0;
}
