/*
 * Starts children with fork, collects what they write through pipes or a pseudo-terminal, and
 * reports how they ended; it also makes temporary folders and a small picture. Both constructors
 * hand Start the code the child is to run, and Start leaves the parent holding the reading ends.
 * Running and Wait alternate Collect, which drains those ends into result, with Reap, which asks
 * whether the child ended. A pid of 0 means no child, a reader of -1 means a closed end, and
 * reaped keeps a finished pid from being used again.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

/// Points descriptor target at a file opened for writing (created or emptied); false when it cannot.
bool RedirectToFile(int target, const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // The duplicate at target stays open when fd is closed, and it survives an exec.
    dup2(fd, target);
    close(fd);
    return true;
}

/// A pseudo-terminal's two ends: the reader is ours, the writer the child's.
bool OpenTerminal(int& reader, int& writer)
{
    reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reader < 0)
        return false;
    const char* name = nullptr;
    if (grantpt(reader) == 0 && unlockpt(reader) == 0 && (name = ptsname(reader)) != nullptr)
        writer = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Relies on the caller having set writer to -1, since a failed grant, unlock or name lookup
    // leaves it untouched.
    if (writer >= 0)
        return true;
    close(reader);
    reader = -1;
    return false;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& childOptions)
    : options(childOptions)
{
    // Nothing is started, so pid stays 0 and Wait returns the default result with exit code -1.
    if (arguments.empty())
        return;
    Start([&] {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 is also what a shell reports for a command it cannot
        // find.
        _exit(127);
    });
}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildOptions& childOptions)
    : options(childOptions)
{
    Start([&] {
        const int code = body();
        // _exit does not flush stdio, so without this the body's buffered output would be lost.
        std::fflush(nullptr);
        _exit(code);
    });
}

void ChildProcess::Start(const std::function<void()>& inChild)
{
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    const bool collectOut = options.outputFile.empty();
    const bool collectErr = options.errorsFile.empty() && !options.errorsWithOutput;
    bool ready = !collectOut || pipe2(out, O_CLOEXEC) == 0;
    if (ready && collectErr)
        ready = options.errorsToTerminal ? OpenTerminal(err[0], err[1]) : pipe2(err, O_CLOEXEC) == 0;
    // What the parent has buffered must not be written a second time by the child.
    std::fflush(nullptr);
    pid = ready ? fork() : -1;
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so the standard descriptors outlive an exec while
        // the original pipe ends close.
        if (collectOut)
            dup2(out[1], STDOUT_FILENO);
        else if (!RedirectToFile(STDOUT_FILENO, options.outputFile))
            _exit(126);
        // Comes after standard output is in place, because it copies wherever that now points.
        if (options.errorsWithOutput)
            dup2(STDOUT_FILENO, STDERR_FILENO);
        else if (collectErr)
            dup2(err[1], STDERR_FILENO);
        else if (!RedirectToFile(STDERR_FILENO, options.errorsFile))
            _exit(126);
        // The folder changes after the redirections, so relative output file names are resolved
        // against the parent's folder.
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer instead of copying; the strings belong to options, which lives
        // on in the child.
        for (const std::string& entry : options.environment)
            putenv(const_cast<char*>(entry.c_str()));
        inChild();
        _exit(127);
    }
    // The parent must drop its writing ends, or the readers would never see the end of the output.
    for (int fd : {out[1], err[1]})
        if (fd >= 0)
            close(fd);
    if (pid < 0) {
        // A kill with pid -1 would signal every process it may reach, so a failed start is stored
        // as 0.
        pid = 0;
        for (int fd : {out[0], err[0]})
            if (fd >= 0)
                close(fd);
        return;
    }
    outReader = out[0];
    errReader = err[0];
}

ChildProcess::~ChildProcess()
{
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        Reap(true);
    }
    for (int fd : {outReader, errReader})
        if (fd >= 0)
            close(fd);
}

void ChildProcess::Collect(int timeoutMs)
{
    pollfd fds[2] = {{outReader, POLLIN, 0}, {errReader, POLLIN, 0}};
    if (outReader < 0 && errReader < 0) {
        if (timeoutMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    // poll skips negative descriptors, so one closed reader does no harm. A timeout or an
    // interrupted call just returns, and callers come round again.
    if (poll(fds, 2, timeoutMs) <= 0)
        return;
    int* readers[2] = {&outReader, &errReader};
    std::string* sinks[2] = {&result.out, &result.err};
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Takes at most one buffer per reader and call; longer output needs repeated calls.
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // A terminal's reading end reports EIO once the child closed its side.
            close(fds[i].fd);
            *readers[i] = -1;
        }
    }
}

bool ChildProcess::Reap(bool block)
{
    if (reaped || pid <= 0)
        return true;
    pid_t got;
    while ((got = waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // An error other than an interruption also counts as ended, so that waiting loops stop.
    reaped = got == pid || got < 0;
    return reaped;
}

bool ChildProcess::Running()
{
    // Draining first keeps a child from blocking on a full pipe while a test polls it.
    Collect(0);
    return !Reap(false);
}

void ChildProcess::Signal(int signal)
{
    // Once reaped, the number may belong to another process.
    if (pid > 0 && !reaped)
        kill(pid, signal);
}

ProgramResult ChildProcess::Wait(std::chrono::milliseconds limit, const std::function<void()>& meanwhile)
{
    if (pid <= 0)
        return result;
    if (limit.count() == 0)
        limit = options.timeout;
    // A negative limit also waits without end, as only zero falls back to the options.
    const bool bounded = limit.count() > 0;
    const auto giveUp = Clock::now() + limit;
    while (!Reap(false)) {
        if (bounded && Clock::now() > giveUp) {
            kill(pid, SIGKILL);
            Reap(true);
            result.timedOut = true;
            break;
        }
        if (meanwhile)
            meanwhile();
        const bool open = outReader >= 0 || errReader >= 0;
        // With no output, deadline or callback left to serve, a blocking wait replaces polling.
        if (!open && !bounded && !meanwhile) {
            Reap(true);
            break;
        }
        // Waits 2 ms when a callback is due or no reader is left, 20 ms when a deadline must be
        // checked, and otherwise until a reader has something.
        Collect(meanwhile || !open ? 2 : bounded ? 20 : -1);
    }
    // What the child wrote just before it ended; a descendant that keeps a pipe open is not waited for.
    for (int drained = 0; (outReader >= 0 || errReader >= 0) && drained < 10000; ++drained)
        Collect(drained == 0 ? 20 : 0);
    if (reaped && pid > 0) {
        // A child killed at its deadline by SIGKILL gives exit code -1, signal 9 and timedOut
        // true.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const ChildOptions& options)
{
    return ChildProcess(arguments, options).Wait();
}

ProgramResult RunInChild(const std::function<int()>& body, const ChildOptions& options)
{
    return ChildProcess(body, options).Wait();
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quenbar-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place; on failure path stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data()))
        path = pattern;
    else
        ADD_FAILURE() << "cannot make a temporary folder under " << std::filesystem::temp_directory_path();
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TempFolder::Entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBmp(const std::string& path)
{
    const unsigned char file[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0,
    };
    // The length comes from the array, since the zero bytes in it would cut a string short.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}
