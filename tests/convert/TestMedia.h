// Real media for the conversion tests: clips made with the ffmpeg tool into a
// temporary folder, and the stream checks of ffprobe, vcdimager and dvdauthor.
#pragma once

#include "support/TestSupport.h"

#include <string>
#include <vector>

/// Runs a program (see RunProgram) and returns its exit code, with what it
/// wrote on stdout followed by what it wrote on stderr in output.
int RunProgramLog(const std::vector<std::string>& arguments, std::string* output = nullptr,
                  const std::vector<std::string>& environment = {});

/// How a test clip is made.
struct ClipSpec {
    double seconds = 2.0;
    int width = 160;
    int height = 120;
    /// Frame rate as ffmpeg reads it ("25", "30000/1001").
    std::string rate = "25";
    /// Audio rate; 0 for a clip without audio.
    int audioRate = 44100;
    int channels = 2;
    /// Each frame shows its own number as ten black or white stripes (bit 0 on the left).
    bool frameCounter = false;
    /// Grain over the picture that changes every frame, so the video needs every bit it is given.
    bool grain = false;
};

/// Makes an AVI (MJPEG video, PCM audio) or, by the file's extension, any container ffmpeg
/// chooses for it; true when ffmpeg succeeded.
bool MakeClip(const std::string& path, const ClipSpec& spec);

/// Decoded length of the first audio stream in seconds: its samples over its rate.
double AudioDuration(const std::string& path);
/// Frames of the first video stream, counted by decoding.
int CountVideoFrames(const std::string& path);
/// The frame number shown by the stripes of decoded frame index; -1 when unreadable.
int ReadFrameCounter(const std::string& path, int index);

/// Lines of output that report a warning or an error (vcdimager, dvdauthor).
std::vector<std::string> WarningLines(const std::string& output);
