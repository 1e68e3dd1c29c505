// What a disc menu costs: quenbar-cli makes the same batch DVD of three short
// clips with --menu and with --no-menu, alternating, and the difference of the
// medians is the time the menu takes (drawing its page, coding its still,
// spumux, the larger authoring); the menu's own VOB and the growth of the image
// are its size. There is no peer that makes a menu from the same inputs, so
// the disc without one is the comparison. Run it pinned (taskset -c 0,1): the
// machine may be shared.
//
//   bench_disc_menu [runs] [titles]   (defaults 5 and 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Runs argv with its output thrown away; true when it exits with 0.
bool Run(const std::vector<std::string>& argv)
{
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int titles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string cli = (fs::path(argv[0]).parent_path() / "quenbar-cli").string();
    char pattern[] = "/tmp/quenbar-bench-menu-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    std::vector<std::string> clips;
    for (int t = 0; t < titles; ++t) {
        clips.push_back(folder + "/clip" + std::to_string(t + 1) + ".avi");
        if (!Run({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f",
                  "lavfi", "-i", "sine=duration=2", "-shortest", "-c:v", "mpeg4", "-c:a", "mp2", clips.back()})) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
    }
    std::vector<double> with;
    std::vector<double> without;
    uint64_t menuVob = 0;
    uint64_t isoWith = 0;
    uint64_t isoWithout = 0;
    for (int run = 0; run < runs; ++run)
        for (const bool menu : {true, false}) {
            const std::string out = folder + (menu ? "/with" : "/without");
            fs::remove_all(out);
            fs::create_directory(out);
            std::vector<std::string> args = {cli, "convert", "--pal", "--type", "dvd", "--batch", "--disc-folder",
                                             menu ? "--menu" : "--no-menu", "--output", out + "/disc.mpg"};
            args.insert(args.end(), clips.begin(), clips.end());
            const auto start = std::chrono::steady_clock::now();
            if (!Run(args)) {
                std::fprintf(stderr, "quenbar-cli failed\n");
                return 1;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (menu ? with : without).push_back(seconds);
            (menu ? isoWith : isoWithout) = fs::file_size(out + "/disc.iso");
            if (menu)
                menuVob = fs::file_size(out + "/disc_dvd/VIDEO_TS/VIDEO_TS.VOB");
        }
    std::printf("%d titles, %d runs, medians: with a menu %.3f s, without %.3f s, the menu %.3f s\n", titles, runs,
                Median(with), Median(without), Median(with) - Median(without));
    std::printf("menu VOB %llu bytes; image %llu bytes with the menu, %llu without\n",
                static_cast<unsigned long long>(menuVob), static_cast<unsigned long long>(isoWith),
                static_cast<unsigned long long>(isoWithout));
    fs::remove_all(folder);
    return 0;
}
