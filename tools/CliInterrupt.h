// Ctrl+C and SIGTERM during quenbar-cli convert: the running job is cancelled
// as the progress window's Cancel would cancel it.
#pragma once

#include "app/UserPrompt.h"
#include "convert/EncodeJob.h"

/// Catches SIGINT and SIGTERM. The handler only notes the signal; a second one ends the
/// process at once, as the default action would.
void InstallInterruptHandler();

/// A signal has arrived since the handler was installed.
bool Interrupted();

/// Tells the user the conversion was cancelled ("quenbar-cli: cancelled" on stderr); returns
/// the exit status of a cancelled run.
int ReportCancelled();

/// The command-line prompt: messages go to stderr as "caption: text", and every message
/// pump (the video supply pumps at each frame request) passes a noted signal on to the
/// encoder module through its EndEncoder entry point, so that the job stops at its next
/// frame, removes its temporary files and reports a cancelled job.
/// The audio reads (the encoder asks for all audio before the first frame) pass a noted signal
/// on the same way, so a job stops in its audio part too. While the prompt is installed every
/// media read (opening, the length scan, decoding) gives up as soon as a signal is noted, and
/// the messages of what fails because of it are not shown: the run ends with ReportCancelled.
class InterruptiblePrompt final : public IUserPrompt {
public:
    InterruptiblePrompt();
    ~InterruptiblePrompt() override;
    void SetEndEncoder(EndEncoderFn end);
    void Message(const char* text, const char* caption) override;
    void Pump() override;
};
