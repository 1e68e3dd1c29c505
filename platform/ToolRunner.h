// Running a helper program to its end (dvdauthor, genisoimage, vcdimager):
// always an argument vector, its output read line by line as it comes so the
// caller can show progress, and a way to stop it part-way.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// How a run of a helper program ended.
struct ToolRun {
    /// False when the program could not be started (not found on PATH, not executable).
    bool started = false;
    /// True when the run was stopped because the caller asked to cancel.
    bool cancelled = false;
    /// The exit status; -1 when it ended on a signal or never ran.
    int exitCode = -1;
    /// The last line it wrote that was not blank (stdout and stderr together).
    std::string lastLine;
    /// Lines that report a problem ("WARN", "ERR", "error" as their first word).
    std::vector<std::string> problemLines;
};

/// Receives each line the program writes, on stdout or stderr; '\r' ends a line too, since
/// tools that draw progress in place end their updates with it.
using ToolLineHandler = std::function<void(const std::string& line)>;
/// Asked a few times a second while the program runs; true stops it.
using ToolCancelCheck = std::function<bool()>;

/// Files a tool that reads stdin or writes stdout (spumux) is given instead, named relative
/// to its folder; empty: stdin is empty and stdout is read as lines.
struct ToolFiles {
    std::string input;
    std::string output;
};

/// Runs arguments[0], looked up on PATH, with stdin empty, in folder (the program's own
/// working folder when empty), and waits for its end. When cancelled is set and answers
/// true, the program is sent SIGTERM (SIGKILL if it lingers) and reaped before this returns.
/// The program is killed when the thread that started it ends, the process included, so a
/// program that is killed itself leaves no tool writing on.
ToolRun RunTool(const std::vector<std::string>& arguments, const ToolLineHandler& onLine = {},
                const ToolCancelCheck& cancelled = {}, const std::string& folder = {}, const ToolFiles& files = {});

/// True when name is an executable file in one of PATH's folders.
bool ProgramOnPath(const std::string& name);
/// The executable name stands for: name itself when it holds a '/', else the first match
/// in PATH's folders; empty when there is none.
std::string ProgramPath(const std::string& name);
