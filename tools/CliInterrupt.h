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

/// The command-line prompt: messages go to stderr as "caption: text", and every message
/// pump (the video supply pumps at each frame request) passes a noted signal on to the
/// encoder module through its EndEncoder entry point, so that the job stops at its next
/// frame, removes its temporary files and reports a cancelled job.
class InterruptiblePrompt final : public IUserPrompt {
public:
    void SetEndEncoder(EndEncoderFn end) { endEncoder = end; }
    void Message(const char* text, const char* caption) override;
    void Pump() override;

private:
    EndEncoderFn endEncoder = nullptr;
};
