/*
 * Starts a helper program with fork and execve, reads its output through a pipe and gathers the
 * outcome in a ToolRun. RunTool finds the program with ProgramPath and feeds what it reads to
 * LineSplitter, which records lines and calls the handler; Reap then collects the exit status.
 * Handler and cancel check run on the calling thread between reads, so a slow one holds up the
 * reading.
 */
#include "platform/ToolRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool IsProblemLine(const std::string& line)
{
    // vcdimager decorates its reports: "++ WARN: ...", "**ERROR: ...".
    std::size_t start = line.find_first_not_of(" \t*+");
    if (start == std::string::npos)
        return false;
    // Six characters cover the longest word. The match is case-sensitive and at the start only:
    // "WARNING: x" counts, "no error" does not.
    const std::string head = line.substr(start, 6);
    for (const char* word : {"WARN", "ERR", "error", "Error", "FATAL"})
        if (head.compare(0, std::strlen(word), word) == 0)
            return true;
    return false;
}

/// Splits what came in into lines, handing each complete one on.
class LineSplitter {
public:
    LineSplitter(ToolRun& run, const ToolLineHandler& onLine) : run_(run), onLine_(onLine) {}

    void Add(const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n' || data[i] == '\r')
                Finish();
            else
                pending_.push_back(data[i]);
        }
    }

    void Finish()
    {
        // Makes "\r\n" end one line, not two: the '\n' finds nothing pending.
        if (pending_.empty())
            return;
        if (pending_.find_first_not_of(" \t") != std::string::npos) {
            run_.lastLine = pending_;
            if (IsProblemLine(pending_))
                run_.problemLines.push_back(pending_);
            if (onLine_)
                onLine_(pending_);
        }
        pending_.clear();
    }

private:
    ToolRun& run_;
    const ToolLineHandler& onLine_;
    std::string pending_;
};

/// Waits for pid; after SIGTERM it gets two seconds before SIGKILL.
int Reap(pid_t pid, bool terminate)
{
    int status = 0;
    if (terminate) {
        kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // WNOHANG returns 0 while the child still runs, so this looks every 20 ms and leaves as
        // soon as the tool has ended.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, const ToolLineHandler& onLine,
                const ToolCancelCheck& cancelled, const std::string& folder, const ToolFiles& files)
{
    ToolRun run;
    std::string program = arguments.empty() ? std::string() : ProgramPath(arguments[0]);
    if (program.empty())
        return run;
    // A program found through a relative PATH entry must still be found from folder.
    std::error_code error;
    if (program[0] != '/')
        program = std::filesystem::absolute(program, error).string();
    int pipeEnds[2];
    // Close-on-exec keeps both ends out of any program started meanwhile; a stray copy of the
    // write end would hold back the end of file the read loop waits for. The copies dup2 makes
    // below lack the flag and survive execve.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    // Everything the child needs is made before the fork: after it, only calls that are
    // safe in a copy of a threaded process.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    sigset_t noSignals;
    sigemptyset(&noSignals);
    const pid_t pid = fork();
    if (pid == 0) {
        // The tool dies with us: a conversion killed mid-authoring leaves no dvdauthor writing on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, in which case no signal would come; a
        // changed parent id shows that.
        if (getppid() != parent)
            _exit(127);
        // The tool answers a cancel's SIGTERM even when the thread that started it blocks it.
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        const int empty = open(files.input.empty() ? "/dev/null" : files.input.c_str(), O_RDONLY);
        if (empty < 0 || dup2(empty, 0) < 0 || dup2(pipeEnds[1], 1) < 0 || dup2(pipeEnds[1], 2) < 0)
            _exit(127);
        // A descriptor of 0 to 2 is itself one of the standard streams by now and must stay open.
        if (empty > 2)
            close(empty);
        // Replaces stdout alone, so stderr still reaches the pipe and is read as lines. The name
        // resolves against folder because chdir came first.
        if (!files.output.empty()) {
            const int written = open(files.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (written < 0 || dup2(written, 1) < 0)
                _exit(127);
            if (written > 2)
                close(written);
        }
        // Returns only on failure; the child then leaves with 127, which the caller sees as
        // exitCode with started true.
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    // While the parent held its own write end, read would never report the end of the output.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return run;
    }
    run.started = true;

    LineSplitter lines(run, onLine);
    char buffer[4096];
    bool stop = false;
    for (;;) {
        if (cancelled && cancelled()) {
            stop = true;
            break;
        }
        pollfd watch{pipeEnds[0], POLLIN, 0};
        // The 100 ms limit brings a silent tool's loop back to the cancel check; a timeout or an
        // interrupted poll just goes round again.
        const int ready = poll(&watch, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        lines.Add(buffer, static_cast<std::size_t>(got));
    }
    // Hands on a last line that had no line end.
    lines.Finish();
    // Closed before the wait, so that a tool still writing gets an error instead of blocking on a
    // full pipe while Reap waits for it.
    close(pipeEnds[0]);
    run.exitCode = Reap(pid, stop);
    // A tool that died of the same interrupt that cancels ends as cancelled, not as failed.
    run.cancelled = stop || (cancelled && cancelled());
    return run;
}

bool ProgramOnPath(const std::string& name)
{
    return !ProgramPath(name).empty();
}

std::string ProgramPath(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::string folders = path;
    std::size_t start = 0;
    // The <= lets a trailing ':' count as an empty last entry: for "/usr/bin:", start reaches 9,
    // the size, and the folder becomes ".".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}
