/*
 * Builds command lines for ffmpeg and ffprobe, runs them through RunProgramLog and turns what they
 * print or write into values a test can compare. MakeClip draws a frame's number into the picture
 * as stripes, and ReadFrameCounter decodes one frame and reads the number back, so the stripe
 * layout must stay the same in both. The probing functions ignore the exit code, so a failed run
 * shows only in the value they return.
 */
#include "convert/TestMedia.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

int RunProgramLog(const std::vector<std::string>& arguments, std::string* output,
                  const std::vector<std::string>& environment)
{
    ProgramResult result = RunProgram(arguments, {.environment = environment});
    if (output)
        *output = result.out + result.err;
    return result.exitCode;
}

bool MakeClip(const std::string& path, const ClipSpec& spec)
{
    std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    // Stripe floor(X*10/W) is white when that bit of frame number N is set: frame 5 (binary 101)
    // lights stripes 0 and 2. The commas are escaped because a bare comma would start the next
    // filter.
    std::string video = spec.frameCounter
        ? "nullsrc=s=" + size + ":r=" + spec.rate
              + ",geq=lum='255*mod(floor(N/pow(2\\,floor(X*10/W)))\\,2)':cb=128:cr=128"
        : "testsrc=s=" + size + ":r=" + spec.rate;
    if (spec.grain)
        video += ",noise=alls=40:allf=t";
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                          "-f", "lavfi", "-i", video};
    if (spec.audioRate > 0) {
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=" + std::to_string(spec.audioRate)});
    }
    // The lavfi sources have no end of their own; this limit, placed after the inputs, is what
    // makes ffmpeg stop.
    arguments.insert(arguments.end(), {"-t", std::to_string(spec.seconds)});
    bool avi = path.size() > 4 && path.substr(path.size() - 4) == ".avi";
    if (avi)
        arguments.insert(arguments.end(), {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"});
    if (spec.audioRate > 0) {
        arguments.insert(arguments.end(), {"-ac", std::to_string(spec.channels)});
        if (avi)
            arguments.insert(arguments.end(), {"-c:a", "pcm_s16le"});
    }
    arguments.push_back(path);
    std::string output;
    return RunProgramLog(arguments, &output) == 0;
}

double AudioDuration(const std::string& path)
{
    std::string frames;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "frame=nb_samples", "-of",
                "csv=p=0", path},
               &frames);
    std::string rate;
    RunProgramLog({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate", "-of",
                "csv=p=0", path},
               &rate);
    // ffprobe prints one sample count per decoded frame, so two frames of 1024 add up to 2048; a
    // blank line adds 0.
    std::istringstream lines(frames);
    std::string line;
    double samples = 0.0;
    while (std::getline(lines, line))
        samples += std::atof(line.c_str());
    double perSecond = std::atof(rate.c_str());
    // Without a readable rate the result is -1, which also avoids dividing by zero.
    return perSecond > 0.0 ? samples / perSecond : -1.0;
}

int CountVideoFrames(const std::string& path)
{
    std::string output;
    RunProgramLog({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=nb_read_frames", "-of", "csv=p=0", path},
               &output);
    return std::atoi(output.c_str());
}

int ReadFrameCounter(const std::string& path, int index)
{
    TempFolder folder;
    std::string raw = folder.File("frame.gray");
    std::string output;
    RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path, "-vf",
                "select=eq(n\\," + std::to_string(index) + "),scale=320:240", "-frames:v", "1",
                "-f", "rawvideo", "-pix_fmt", "gray", raw},
               &output);
    FILE* file = std::fopen(raw.c_str(), "rb");
    if (!file)
        return -1;
    std::vector<unsigned char> pixels(320 * 240);
    std::size_t got = std::fread(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
    // An index past the last frame yields no full picture, which ends here or at the failed open.
    if (got != pixels.size())
        return -1;
    int value = 0;
    // Samples the middle row at each stripe's centre: stripes are 32 pixels wide after scaling, so
    // bit 0 is read at x = 16 and bit 9 at x = 304. Ten bits wrap, so frame 1024 reads as 0.
    const unsigned char* row = pixels.data() + 120 * 320;
    for (int bit = 0; bit < 10; ++bit) {
        int x = bit * 32 + 16;
        if (row[x] > 128)
            value |= 1 << bit;
    }
    return value;
}

std::vector<std::string> WarningLines(const std::string& output)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The match is case-sensitive and finds the text anywhere in the line.
        if (line.find("WARN") != std::string::npos || line.find("ERR") != std::string::npos)
            found.push_back(line);
    }
    return found;
}
