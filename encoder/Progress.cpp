/*
 * Turns a job's counters into short texts and keeps one line of them current on stderr. An update
 * is printed only on a terminal and only when the throttle lets it through; a dropped one is not
 * queued, since the next carries the whole state. A flag for the open line ties updates, failure
 * messages and the final print together, telling them whether a newline is still owed.
 */
#include "encoder/Progress.h"

#include <cinttypes>
#include <cstdio>
#include <unistd.h>

namespace rendrel {

namespace {

// Often enough to look alive, rarely enough that drawing costs nothing.
constexpr auto kUpdateInterval = std::chrono::milliseconds(200);

// Rounds to whole seconds before splitting, so 59.5 gives "1:00" and not "0:60"; 3725 gives
// "1:02:05". Negative input counts as zero.
std::string FormatClock(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    const auto total = static_cast<int64_t>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", total / 3600,
                      static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
    else
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
    return text;
}

/// Stderr output: one line rewritten in place while the job runs.
class TerminalProgress final : public ProgressSink {
public:
    TerminalProgress() : isTerminal_(isatty(2) == 1) {}

    void Update(const ProgressState& state) override
    {
        if (!isTerminal_ || !throttle_.Due())
            return;
        Print(state, false);
    }

    bool CancelRequested() override { return false; }

    void ReportFailure(const std::string& text) override
    {
        // Ends the open progress line so the message gets its own. With the flag cleared, a Finish
        // that follows directly prints nothing.
        if (shown_)
            std::fputc('\n', stderr);
        shown_ = false;
        std::fprintf(stderr, "rendrel: %s\n", text.c_str());
    }

    void Finish(const ProgressState& state) override
    {
        if (!isTerminal_ || !shown_)
            return;
        // Bypasses the throttle, so the last state shows even right after an update.
        Print(state, true);
    }

private:
    void Print(const ProgressState& state, bool last)
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const ProgressText text = FormatProgress(state, elapsed);
        // Returns to the first column and erases the line, so a shorter text leaves no tail of a
        // longer one.
        std::fprintf(stderr, "\r\033[Krendrel: %s, %s, %s, %s%s", text.work.c_str(), text.elapsed.c_str(),
                     text.remaining.c_str(), text.written.c_str(), last ? "\n" : "");
        std::fflush(stderr);
        shown_ = !last;
    }

    bool isTerminal_;                                                    ///< Progress lines only make sense on a terminal.
    bool shown_ = false;                                                 ///< A progress line is on screen without its newline.
    UpdateThrottle throttle_;                                            ///< Limits the rewrites.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();  ///< Start of the job.
};

} // namespace

bool UpdateThrottle::Due()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kUpdateInterval)
        return false;
    // Moves only when an update is granted; refused calls do not postpone the next one.
    last_ = now;
    return true;
}

std::string InputLine(const std::vector<ProgressInput>& inputs, const ProgressState& state)
{
    if (inputs.empty())
        return {};
    if (inputs.size() == 1)
        return "Input: " + inputs.front().name;
    if (state.readingAudio)
        return "Inputs: " + std::to_string(inputs.size());
    // Needs inputs in ascending order of firstFrame, as the scan stops at the first later start.
    // With starts 0, 100 and 250, done = 100 gives "Input 2 of 3".
    std::size_t on = 0;
    while (on + 1 < inputs.size() && inputs[on + 1].firstFrame <= state.done)
        ++on;
    return "Input " + std::to_string(on + 1) + " of " + std::to_string(inputs.size()) + ": " + inputs[on].name;
}

ProgressText FormatProgress(const ProgressState& state, double elapsedSeconds)
{
    ProgressText text;
    char line[128];
    if (state.readingAudio) {
        std::snprintf(line, sizeof line, "Reading audio: %" PRId64 " s of %" PRId64 " s", state.done / 44100,
                      state.total / 44100);
    } else {
        std::snprintf(line, sizeof line, "Frame %" PRId64 " of %" PRId64, state.done, state.total);
    }
    text.work = line;
    text.elapsed = "Elapsed " + FormatClock(elapsedSeconds);
    // Assumes the rest runs at the average pace so far: 50 of 200 frames in 10 s leave 10 * 150 /
    // 50 = 30 s. The checks prevent division by zero and a negative remainder.
    if (!state.readingAudio && state.done > 0 && state.total >= state.done)
        text.remaining = "Remaining " + FormatClock(elapsedSeconds * static_cast<double>(state.total - state.done) /
                                                    static_cast<double>(state.done));
    else
        text.remaining = "Remaining --:--";
    std::snprintf(line, sizeof line, "Written %.1f MB", static_cast<double>(state.bytesWritten) / (1024.0 * 1024.0));
    text.written = line;
    return text;
}

std::unique_ptr<ProgressSink> MakeTerminalProgress()
{
    return std::make_unique<TerminalProgress>();
}

} // namespace rendrel
