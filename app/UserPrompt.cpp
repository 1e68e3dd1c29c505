/*
 * Routes messages, questions and message pumping to one current prompt, which is the installed one
 * or else a fallback on stderr. ShowMessage and AskYesNo fill in missing captions and texts first,
 * so a prompt gets no null pointer from them.
 */
#include "app/UserPrompt.h"

#include "app/AppState.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kMaxCaptionLength = 79;

// Overrides Message alone, so questions get the base class's No.
class StderrPrompt final : public IUserPrompt {
public:
    void Message(const char* text, const char* caption) override
    {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
};

StderrPrompt stderrPrompt;
// Borrowed, not owned: whoever installs a prompt must replace it before destroying it, as
// CollectedMessages does in its destructor.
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

bool AskYesNo(const char* text, const char* caption)
{
    std::string shownCaption = (caption && *caption) ? caption : appTitle;
    if (shownCaption.size() > kMaxCaptionLength)
        shownCaption.resize(kMaxCaptionLength);
    return CurrentUserPrompt().AskYesNo(text ? text : "", shownCaption.c_str());
}

void PumpMessages()
{
    CurrentUserPrompt().Pump();
}

std::string CaseInsensitiveFilter(const std::string& filter)
{
    std::string result;
    // Flips at each '|': in "Video|*.avi|All|*.*" it is true for "*.avi" and "*.*".
    bool inPatterns = false;
    for (char c : filter) {
        // The character functions are undefined for negative values, which a plain char may hold.
        unsigned char letter = static_cast<unsigned char>(c);
        if (c == '|') {
            inPatterns = !inPatterns;
            result += c;
        } else if (inPatterns && std::isalpha(letter)) {
            result += '[';
            result += static_cast<char>(std::tolower(letter));
            result += static_cast<char>(std::toupper(letter));
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}
