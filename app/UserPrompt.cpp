#include "app/UserPrompt.h"

#include "app/AppState.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kMaxCaptionLength = 79;

class StderrPrompt final : public IUserPrompt {
public:
    void Message(const char* text, const char* caption) override
    {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
};

StderrPrompt stderrPrompt;
IUserPrompt* installedPrompt = nullptr;

} // namespace

void SetUserPrompt(IUserPrompt* prompt)
{
    installedPrompt = prompt;
}

IUserPrompt& CurrentUserPrompt()
{
    return installedPrompt ? *installedPrompt : stderrPrompt;
}

void ShowMessage(const char* text, const char* caption)
{
    std::string shownCaption = (caption && *caption) ? caption : appTitle;
    if (shownCaption.size() > kMaxCaptionLength)
        shownCaption.resize(kMaxCaptionLength);
    CurrentUserPrompt().Message(text ? text : "", shownCaption.c_str());
}

void PumpMessages()
{
    CurrentUserPrompt().Pump();
}
