// What a disc menu costs: quenbar-cli makes the same batch DVD of three short
// clips with --menu, with --menu and a sound (--menu-audio), and with --no-menu,
// in turn, and the differences of the medians are the time the menus take
// (drawing the page, coding its still or its sound's length of pictures,
// decoding the sound, spumux, the larger authoring); the menus' own VOB and the
// growth of the image are their size. There is no peer that makes a menu from
// the same inputs, so the disc without one is the comparison. Run it pinned
// (taskset -c 0,1): the machine may be shared.
//
//   bench_disc_menu [runs] [titles] [sound seconds]   (defaults 5, 3 and 30; a
//   menu plays at most 60 seconds of its sound)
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
    const int soundSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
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
    const std::string sound = folder + "/tune.wav";
    if (!Run({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(soundSeconds), "-ac", "2", sound})) {
        std::fprintf(stderr, "ffmpeg could not make the sound\n");
        return 1;
    }
    // The three discs: a silent menu, a menu with the sound, none.
    enum Kind { kSilent, kSound, kNone };
    const char* const names[] = {"silent", "sound", "none"};
    std::vector<double> times[3];
    uint64_t menuVob[3] = {};
    uint64_t iso[3] = {};
    for (int run = 0; run < runs; ++run)
        for (const Kind kind : {kSilent, kSound, kNone}) {
            const std::string out = folder + "/" + names[kind];
            fs::remove_all(out);
            fs::create_directory(out);
            std::vector<std::string> args = {cli, "convert", "--pal", "--type", "dvd", "--batch", "--disc-folder",
                                             kind == kNone ? "--no-menu" : "--menu", "--output", out + "/disc.mpg"};
            if (kind == kSound)
                args.insert(args.end(), {"--menu-audio", sound});
            args.insert(args.end(), clips.begin(), clips.end());
            const auto start = std::chrono::steady_clock::now();
            if (!Run(args)) {
                std::fprintf(stderr, "quenbar-cli failed\n");
                return 1;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            times[kind].push_back(seconds);
            iso[kind] = fs::file_size(out + "/disc.iso");
            if (kind != kNone)
                menuVob[kind] = fs::file_size(out + "/disc_dvd/VIDEO_TS/VIDEO_TS.VOB");
        }
    const double none = Median(times[kNone]);
    std::printf("%d titles, %d runs, medians: no menu %.3f s; a silent menu %.3f s (the menu %.3f s); a menu with "
                "%d s of sound %.3f s (the menu %.3f s)\n",
                titles, runs, none, Median(times[kSilent]), Median(times[kSilent]) - none, soundSeconds,
                Median(times[kSound]), Median(times[kSound]) - none);
    std::printf("menu VOB %llu bytes silent, %llu with sound; image %llu bytes silent, %llu with sound, %llu without\n",
                static_cast<unsigned long long>(menuVob[kSilent]), static_cast<unsigned long long>(menuVob[kSound]),
                static_cast<unsigned long long>(iso[kSilent]), static_cast<unsigned long long>(iso[kSound]),
                static_cast<unsigned long long>(iso[kNone]));
    fs::remove_all(folder);
    return 0;
}
