#include "tools/CliInterrupt.h"

#include "media/StreamSession.h"
#include "platform/MediaCancel.h"

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t signalNumber = 0;
/// The module's EndEncoder, once the dialog has loaded it.
EndEncoderFn endEncoder = nullptr;

/// Asked at every pump and audio read: a signal that came before the job started still ends it.
void PassSignalOn()
{
    if (signalNumber != 0 && endEncoder)
        endEncoder();
}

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
    SetAudioReadHook(PassSignalOn);
    SetMediaCancelQuery(Interrupted);
}

InterruptiblePrompt::~InterruptiblePrompt()
{
    SetMediaCancelQuery(nullptr);
    SetAudioReadHook(nullptr);
    endEncoder = nullptr;
}

void InterruptiblePrompt::SetEndEncoder(EndEncoderFn end)
{
    endEncoder = end;
}

void InterruptiblePrompt::Pump()
{
    PassSignalOn();
}
