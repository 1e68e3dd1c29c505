// The one way the program's logic talks to the user. The window front end
// installs a prompt that shows real message boxes; without one, messages go
// to stderr as "caption: text", which is what tests and quenbar-cli read.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// What a file dialog asks the user for.
struct FileDialogRequest {
    /// The dialog's title.
    const char* title = "";
    /// Pairs of description and patterns, separated by '|'.
    const char* filter = "";
    /// A save dialog (asks before overwriting) rather than an open dialog (the file must exist).
    bool save = false;
    /// The patterns match names without regard to case ("*.avi" shows "CLIP.AVI" too).
    bool ignoreCase = false;
    /// An open dialog in which several files may be chosen at once.
    bool multiple = false;
    /// Dialogs with the same key start in the folder chosen last in any of them; without
    /// one, each title keeps a folder of its own.
    const char* folderKey = nullptr;
};

/// The filter with every letter of its patterns (not of its descriptions) written as a
/// bracket of both cases, "*.avi" as "*.[aA][vV][iI]", for file dialogs whose patterns
/// are case-sensitive.
std::string CaseInsensitiveFilter(const std::string& filter);

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    /// A modal box with an OK button and no icon.
    virtual void Message(const char* text, const char* caption) = 0;
    /// Dispatches every waiting window message and returns when none is left.
    virtual void Pump() {}
    /// Runs a file dialog; true with the chosen path when the user confirmed it.
    /// Each kind of dialog offers the folder and name chosen last time.
    virtual bool AskFileName(const FileDialogRequest& request, std::string& path) { return false; }
    /// Runs a file dialog that may return several files (request.multiple), in the order
    /// the dialog gives them; true when the user confirmed at least one.
    virtual bool AskFileNames(const FileDialogRequest& request, std::vector<std::string>& paths)
    {
        std::string path;
        if (!AskFileName(request, path))
            return false;
        paths = {path};
        return true;
    }
    /// A modal question with Yes and No buttons; true for Yes. Without a window the
    /// answer is No.
    virtual bool AskYesNo(const char* text, const char* caption) { return false; }
};

/// Installs the prompt that receives messages (null restores the stderr prompt).
void SetUserPrompt(IUserPrompt* prompt);
/// The installed prompt.
IUserPrompt& CurrentUserPrompt();

/// Shows text in a box owned by the main dialog; an empty caption means appTitle.
/// Captions are cut to 79 characters.
void ShowMessage(const char* text, const char* caption);
/// Asks text with Yes and No through the installed prompt; an empty caption means appTitle.
bool AskYesNo(const char* text, const char* caption);
/// Dispatches every waiting window message; never waits.
void PumpMessages();

/// While it lives, the messages shown are kept here instead of being shown; questions,
/// file dialogs and pumping still reach the prompt it replaced. Opening several files
/// at once gathers each file's messages so that all of them are told in one box.
class CollectedMessages final : public IUserPrompt {
public:
    struct Entry {
        std::string text;
        std::string caption;
    };

    CollectedMessages() : previous(&CurrentUserPrompt()) { SetUserPrompt(this); }
    ~CollectedMessages() override { SetUserPrompt(previous); }
    CollectedMessages(const CollectedMessages&) = delete;
    CollectedMessages& operator=(const CollectedMessages&) = delete;

    void Message(const char* text, const char* caption) override { entries.push_back({text, caption}); }
    void Pump() override { previous->Pump(); }
    bool AskFileName(const FileDialogRequest& request, std::string& path) override
    {
        return previous->AskFileName(request, path);
    }
    bool AskFileNames(const FileDialogRequest& request, std::vector<std::string>& paths) override
    {
        return previous->AskFileNames(request, paths);
    }
    bool AskYesNo(const char* text, const char* caption) override { return previous->AskYesNo(text, caption); }

    /// The messages kept since the last Take, oldest first; they are forgotten here.
    std::vector<Entry> Take() { return std::exchange(entries, {}); }

private:
    std::vector<Entry> entries;
    /// The prompt installed before this one, which gets everything but the messages.
    IUserPrompt* previous;
};
