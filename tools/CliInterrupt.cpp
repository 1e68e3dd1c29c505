#include "tools/CliInterrupt.h"

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t signalNumber = 0;

extern "C" void NoteSignal(int number)
{
    if (signalNumber != 0) {
        // Asked twice: give up at once.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalNumber = number;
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
    return signalNumber != 0;
}

void InterruptiblePrompt::Message(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void InterruptiblePrompt::Pump()
{
    // Asked at every pump: a signal that came before the job started still ends it.
    if (Interrupted() && endEncoder)
        endEncoder();
}
