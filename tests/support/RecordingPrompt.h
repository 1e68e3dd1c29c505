// The tests' prompt: keeps the messages shown instead of printing them, so a
// test can check the exact caption and text, and answers file dialogs from a
// script. It installs itself for its lifetime and then puts back the prompt
// it replaced.
#pragma once

#include "app/UserPrompt.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class RecordingPrompt final : public IUserPrompt {
public:
    /// One message as it was shown.
    struct Entry {
        std::string text;
        std::string caption;
    };

    RecordingPrompt() : previous(&CurrentUserPrompt()) { SetUserPrompt(this); }
    ~RecordingPrompt() override { SetUserPrompt(previous); }
    RecordingPrompt(const RecordingPrompt&) = delete;
    RecordingPrompt& operator=(const RecordingPrompt&) = delete;

    void Message(const char* text, const char* caption) override
    {
        entries.push_back({text, caption});
        messages.push_back(std::string(caption) + ": " + text);
        if (onMessage)
            onMessage();
    }
    /// Answers the next file dialog with the first of fileAnswers; an empty answer
    /// (or none left) is a cancelled dialog. Every request is kept in fileRequests.
    bool AskFileName(const FileDialogRequest& request, std::string& path) override
    {
        // The caller's texts may live on its stack: the request keeps copies of its own.
        FileDialogRequest kept = request;
        kept.title = requestTexts.emplace_back(request.title ? request.title : "").c_str();
        kept.filter = requestTexts.emplace_back(request.filter ? request.filter : "").c_str();
        fileRequests.push_back(kept);
        if (fileAnswers.empty())
            return false;
        std::string answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        if (answer.empty())
            return false;
        path = answer;
        return true;
    }

    /// A dialog that may return several files takes the next answer too; its paths are
    /// separated by newlines there.
    bool AskFileNames(const FileDialogRequest& request, std::vector<std::string>& paths) override
    {
        std::string answer;
        if (!AskFileName(request, answer))
            return false;
        paths.clear();
        std::size_t start = 0;
        while (start <= answer.size()) {
            const std::size_t end = std::min(answer.find('\n', start), answer.size());
            paths.push_back(answer.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

    /// Answers the next yes/no question with the first of yesNoAnswers (No when none is
    /// left) and keeps the question, as "caption: text", in questions.
    bool AskYesNo(const char* text, const char* caption) override
    {
        questions.push_back(std::string(caption) + ": " + text);
        if (yesNoAnswers.empty())
            return false;
        bool answer = yesNoAnswers.front();
        yesNoAnswers.erase(yesNoAnswers.begin());
        return answer;
    }

    /// True when a message with exactly this text and caption was shown.
    bool Has(const std::string& text, const std::string& caption) const
    {
        for (const Entry& entry : entries)
            if (entry.text == text && entry.caption == caption)
                return true;
        return false;
    }
    /// Every message as "caption: text" lines, for failure output.
    std::string All() const
    {
        std::string all;
        for (const Entry& entry : entries)
            all += entry.caption + ": " + entry.text + "\n";
        return all;
    }

    /// The messages shown, in order, as "caption: text".
    std::vector<std::string> messages;
    /// The same messages with text and caption apart.
    std::vector<Entry> entries;
    /// Answers for the coming file dialogs, first one first.
    std::vector<std::string> fileAnswers;
    /// Answers for the coming yes/no questions, first one first.
    std::vector<bool> yesNoAnswers;
    /// Every yes/no question asked, as "caption: text".
    std::vector<std::string> questions;
    /// Every file dialog asked for.
    std::vector<FileDialogRequest> fileRequests;
    /// Runs while a message is shown, as the window's events do under a modal box.
    std::function<void()> onMessage;

private:
    /// Copies of the texts of fileRequests (a deque never moves what it holds).
    std::deque<std::string> requestTexts;
    /// The prompt installed before this one.
    IUserPrompt* previous;
};
