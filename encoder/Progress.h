// How a running job tells the user how far it got, and hears a Cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rendrel {

/// Where a job stands.
struct ProgressState {
    bool readingAudio = false;  ///< True while the audio is read, before the first frame.
    int64_t done = 0;           ///< Frames (or, while reading audio, sample pairs) done.
    int64_t total = 0;          ///< Frames (or sample pairs) the job asks for.
    int64_t bytesWritten = 0;   ///< Bytes of program stream written so far.
};

/// An input of the job: its name as the user knows it and the frame at which it starts.
struct ProgressInput {
    std::string name;
    int64_t firstFrame = 0;
};

/// The line that names the input the job is on ("Input 2 of 3: beach.mp4"; "Input: beach.mp4"
/// for a job of one, "Inputs: 3" while the sound of several is read); empty without inputs.
std::string InputLine(const std::vector<ProgressInput>& inputs, const ProgressState& state);

/// Receives the state of a job; the window and the terminal implement it.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    /// Called after every frame or audio block; implementations show at most a few updates a second.
    virtual void Update(const ProgressState& state) = 0;
    /// True once the user asked to stop the job.
    virtual bool CancelRequested() = 0;
    /// Brings the progress display to the front, if it has one.
    virtual void Raise() {}
    /// The job's inputs, told before its first update; a display may name the one it is on.
    virtual void SetInputs(const std::vector<ProgressInput>& inputs) {}
    /// Tells the user why the job failed.
    virtual void ReportFailure(const std::string& text) = 0;
    /// The job is over: shows the last state and takes the display down.
    virtual void Finish(const ProgressState& state) = 0;
};

/// The lines a progress display shows for state after elapsedSeconds:
/// what is being done, elapsed time, remaining time, size written.
struct ProgressText {
    std::string work;       ///< "Frame 120 of 250" or "Reading audio: 12 s of 60 s"
    std::string elapsed;    ///< "Elapsed 0:05"
    std::string remaining;  ///< "Remaining 0:06", or "Remaining --:--" before it can be estimated
    std::string written;    ///< "Written 3.2 MB"
};
ProgressText FormatProgress(const ProgressState& state, double elapsedSeconds);

/// Lets a display limit itself to a few updates a second.
class UpdateThrottle {
public:
    /// True when at least the interval passed since the last true.
    bool Due();
private:
    std::chrono::steady_clock::time_point last_{};  ///< Time of the last update shown.
};

/// The progress window as a child of frameWindow (a wxWindow*).
std::unique_ptr<ProgressSink> MakeProgressWindow(void* frameWindow);
/// Progress lines on stderr when it is a terminal, else only failure lines.
std::unique_ptr<ProgressSink> MakeTerminalProgress();

} // namespace rendrel
