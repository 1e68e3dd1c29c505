#include "tools/CliInterrupt.h"

#include "platform/MediaCancel.h"

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t signalNumber = 0;
CancelToken interruptToken;

extern "C" void NoteSignal(int number)
{
    if (signalNumber != 0) {
        // Asked twice: give up at once.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalNumber = number;
    interruptToken.Request();
}

} // namespace

void InstallInterruptHandler()
{
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted()
{
    return interruptToken.Requested();
}

CancelToken& InterruptToken()
{
    return interruptToken;
}

int ReportCancelled()
{
    std::fputs("quenbar-cli: cancelled\n", stderr);
    return 1;
}

void InterruptiblePrompt::Message(const char* text, const char* caption)
{
    // After a signal, what fails is what the signal cut short; the one "cancelled" line says so.
    if (Interrupted())
        return;
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

InterruptiblePrompt::InterruptiblePrompt()
{
    SetMediaCancelToken(&interruptToken);
}

InterruptiblePrompt::~InterruptiblePrompt()
{
    SetMediaCancelToken(nullptr);
}
