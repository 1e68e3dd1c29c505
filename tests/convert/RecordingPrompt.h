// A prompt that keeps the messages shown instead of printing them, for tests
// that check the exact caption and text.
#pragma once

#include "app/UserPrompt.h"

#include <string>
#include <vector>

/// Collects the messages shown, as "caption: text".
class RecordingPrompt final : public IUserPrompt {
public:
    RecordingPrompt() { SetUserPrompt(this); }
    ~RecordingPrompt() override { SetUserPrompt(nullptr); }
    void Message(const char* text, const char* caption) override
    {
        messages.push_back(std::string(caption) + ": " + text);
    }
    std::vector<std::string> messages;
};
