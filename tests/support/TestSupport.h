// What every test suite needs to use real tools: one way to start a child
// process (a program by argument vector, never a shell, or a function in a
// forked child), a temporary folder that cleans up after itself, and a small
// picture file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

/// How a child process is started and where its output goes.
struct ChildOptions {
    /// Extra environment entries ("NAME=value") for the child.
    std::vector<std::string> environment{};
    /// The child's working folder; empty: the test's own.
    std::string folder{};
    /// Standard output goes into this file (created or emptied) instead of being collected;
    /// "/dev/null" drops it.
    std::string outputFile{};
    /// Standard error goes into this file instead of being collected.
    std::string errorsFile{};
    /// Standard error goes where standard output goes, so that the two keep their order.
    bool errorsWithOutput = false;
    /// Standard error is a terminal (a pseudo-terminal the runner reads) instead of a pipe.
    bool errorsToTerminal = false;
    /// A child still running this long after the wait began is killed; zero waits without end.
    std::chrono::milliseconds timeout{0};
};

/// How a child process ended and what it wrote.
struct ProgramResult {
    /// Its exit status; -1 when it did not exit by itself (not started, killed by a signal).
    int exitCode = -1;
    /// The signal that ended it, else 0.
    int signal = 0;
    /// It ran past the timeout and was killed.
    bool timedOut = false;
    std::string out;
    std::string err;
};

/// A child process: started at construction, watched while it runs, waited for, and killed
/// (then reaped) by the destructor when it still runs.
class ChildProcess {
public:
    /// Starts arguments[0], looked up in PATH, with the arguments as they are.
    explicit ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options = {});
    /// Runs body in a forked child that exits with body's result.
    explicit ChildProcess(const std::function<int()>& body, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The child's process id; 0 when it could not be started.
    pid_t Pid() const { return pid; }
    /// Collects what the child wrote so far; true while it runs.
    bool Running();
    /// Sends signal to the child while it runs.
    void Signal(int signal);
    /// Waits for the child to end and returns how it ended. A child still running after limit
    /// (zero: the options' timeout, which zero makes endless) is killed. meanwhile, when given,
    /// is called every few milliseconds while the child runs.
    ProgramResult Wait(std::chrono::milliseconds limit = {}, const std::function<void()>& meanwhile = {});

private:
    void Start(const std::function<void()>& inChild);
    /// Reads what the pipes hold, waiting at most timeoutMs (-1: until something comes or they close).
    void Collect(int timeoutMs);
    /// Looks whether the child ended, without waiting; true once it did.
    bool Reap(bool block);

    ChildOptions options;
    pid_t pid = 0;
    bool reaped = false;
    int status = 0;
    int outReader = -1;
    int errReader = -1;
    ProgramResult result;
};

/// Runs a program with an argument vector (no shell) and collects how it ended and both outputs.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const ChildOptions& options = {});
/// Runs body in a forked child that exits with body's result, and collects how it ended and
/// what it wrote.
ProgramResult RunInChild(const std::function<int()>& body, const ChildOptions& options = {});

/// A fresh temporary folder, removed with its contents at the end of the scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    /// Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path;
};

/// Writes a 2 x 2 24-bit BMP to path: red and white on top, blue and green below.
void WriteBmp(const std::string& path);
