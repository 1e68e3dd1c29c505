// Ctrl+C and SIGTERM during quenbar-cli convert: the running job is cancelled
// as the progress window's Cancel would cancel it.
#pragma once

#include "app/UserPrompt.h"
#include "platform/CancelToken.h"

/// Catches SIGINT and SIGTERM. The handler only notes the signal; a second one ends the
/// process at once, as the default action would.
void InstallInterruptHandler();

/// A signal has arrived since the handler was installed.
bool Interrupted();
/// The token the signals set: the conversion's one cancel request.
CancelToken& InterruptToken();

/// Tells the user the conversion was cancelled ("quenbar-cli: cancelled" on stderr); returns
/// the exit status of a cancelled run.
int ReportCancelled();

/// The command-line prompt: messages go to stderr as "caption: text". While it is installed
/// every media read (opening, the length scan, decoding) gives up as soon as a signal is noted,
/// and the messages of what fails because of it are not shown: the run ends with
/// ReportCancelled. The job itself stops through InterruptToken, which the runner asks.
class InterruptiblePrompt final : public IUserPrompt {
public:
    InterruptiblePrompt();
    ~InterruptiblePrompt() override;
    void Message(const char* text, const char* caption) override;
    void Pump() override {}
};
