// A prompt that keeps the messages shown instead of printing them, for tests
// that check the exact caption and text.
#pragma once

#include "app/UserPrompt.h"

#include <string>
#include <vector>

/// Collects the messages shown, as "caption: text", and answers file dialogs from a script.
class RecordingPrompt final : public IUserPrompt {
public:
    RecordingPrompt() { SetUserPrompt(this); }
    ~RecordingPrompt() override { SetUserPrompt(nullptr); }
    void Message(const char* text, const char* caption) override
    {
        messages.push_back(std::string(caption) + ": " + text);
    }
    /// Answers the next file dialog with the first of fileAnswers; an empty answer
    /// (or none left) is a cancelled dialog. Every request is kept in fileRequests.
    bool AskFileName(const FileDialogRequest& request, std::string& path) override
    {
        fileRequests.push_back(request);
        if (fileAnswers.empty())
            return false;
        std::string answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        if (answer.empty())
            return false;
        path = answer;
        return true;
    }
    std::vector<std::string> messages;
    std::vector<std::string> fileAnswers;
    std::vector<FileDialogRequest> fileRequests;
};
