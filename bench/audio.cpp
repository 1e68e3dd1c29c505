// One hour of a DVD's sound, as the program now hands it to the module (decoded and
// converted at 48000 Hz, resampled only when the source has another rate) and as it did
// before (brought to 44100 Hz by skipping samples, then resampled to 48000 Hz in the module),
// each coded to AC-3 by the module's own audio coder, against ffmpeg coding the same sound
// to AC-3 at the same rate. The source is 48000 Hz stereo AAC made by ffmpeg, the usual
// sound of a download or a rip. Each path runs in a child process, so its processor time is
// its own; the three alternate and the median of the runs counts, since the machine may be
// shared. Run it pinned to two cores to compare with the other figures:
//
//   taskset -c 0,1 bench_audio [seconds] [runs]   (defaults 3600 and 3)
#include "convert/AudioConvert.h"
#include "convert/EncodeJob.h"
#include "encoder/AudioTrack.h"
#include "encoder/OutputFormat.h"
#include "platform/AudioStreams.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
};

/// Runs body in a child process (its result is the exit code) and measures it.
ChildRun Measure(const std::function<int()>& body)
{
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

int Exec(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    return 127;
}

/// The primary audio stream of source, as the program reads it.
int PrimaryStream(const std::string& source)
{
    const std::vector<AudioStreamInfo> streams = ListAudioStreams(source.c_str());
    return streams.empty() ? -1 : streams.front().index;
}

/// The program's path now: the stream read at 48000 Hz, coded at 48000 Hz.
int CodeAt48000(const std::string& source)
{
    AudioStreamReader reader;
    rendrel::AudioTrack track;
    if (!reader.Open(source.c_str(), PrimaryStream(source), 48000)
        || !track.Open(*rendrel::FindOutputFormat(kOutputDvd), 48000))
        return 1;
    std::vector<int16_t> block(4800 * 2);
    for (int pairs; (pairs = reader.Fill(block.data(), 4800)) > 0;)
        if (!track.AddSamples(block.data(), pairs))
            return 1;
    return track.Finish() ? 0 : 1;
}

/// The path before: read at the source's own rate, samples skipped down to 44100 Hz, and the
/// module's resampler back up to 48000 Hz.
int CodeThrough44100(const std::string& source, int sourceRate)
{
    AudioStreamReader reader;
    rendrel::AudioTrack track;
    if (!reader.Open(source.c_str(), PrimaryStream(source), sourceRate)
        || !track.Open(*rendrel::FindOutputFormat(kOutputDvd), 44100))
        return 1;
    WaveFormat format;
    format.wFormatTag = kWaveFormatPcm;
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = static_cast<uint32_t>(sourceRate);
    std::vector<int16_t> block(4096 * 2);
    double accumulator = 0.0;
    for (int pairs; (pairs = reader.Fill(block.data(), 4096)) > 0;) {
        const ResampleResult step = ResampleTo44100(reinterpret_cast<const uint8_t*>(block.data()), pairs * 4, 4,
                                                    format.nSamplesPerSec, accumulator, resampleBuffer,
                                                    kResampleBufferSize);
        int bytes = step.writtenBytes;
        ConvertToStereo16(resampleBuffer, bytes, format);
        if (!track.AddSamples(stereoBuffer, bytes / 4))
            return 1;
    }
    return track.Finish() ? 0 : 1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string seconds = argc > 1 ? argv[1] : "3600";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/bench-audio-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::string source = folder + "/sound.m4a";
    const ChildRun made = Measure([&] {
        return Exec({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000,aformat=channel_layouts=stereo", "-t", seconds, "-c:a",
                     "aac", "-b:a", "192k", source});
    });
    if (!made.ok) {
        std::fprintf(stderr, "cannot make the source in %s\n", folder.c_str());
        return 1;
    }
    struct Path {
        const char* label;
        std::function<int()> body;
        std::vector<double> wall, cpu;
        bool ok = true;
    } paths[] = {
        {"quenbar, 48000 Hz straight", [&] { return CodeAt48000(source); }, {}, {}},
        {"quenbar before, 48 > 44.1 > 48 kHz", [&] { return CodeThrough44100(source, 48000); }, {}, {}},
        {"ffmpeg -c:a ac3 -ar 48000", [&] {
             return Exec({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-c:a", "ac3", "-b:a", "448k",
                          "-ar", "48000", "-ac", "2", "-f", "ac3", "/dev/null"});
         }, {}, {}},
    };
    for (int round = 0; round < runs; ++round)
        for (Path& path : paths) {
            const ChildRun run = Measure(path.body);
            path.ok = path.ok && run.ok;
            path.wall.push_back(run.seconds);
            path.cpu.push_back(run.cpuSeconds);
        }
    std::printf("%s s of 48000 Hz stereo AAC to AC-3 at 448 kbit/s, median of %d alternating runs\n", seconds.c_str(),
                runs);
    bool allOk = true;
    for (const Path& path : paths) {
        allOk = allOk && path.ok;
        std::printf("  %-36s wall %7.2f s  cpu %7.2f s%s\n", path.label, Median(path.wall), Median(path.cpu),
                    path.ok ? "" : "  (failed)");
    }
    std::printf("  processor-time ratio to ffmpeg: now %.3f, before %.3f\n", Median(paths[0].cpu) / Median(paths[2].cpu),
                Median(paths[1].cpu) / Median(paths[2].cpu));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return allOk ? 0 : 1;
}
