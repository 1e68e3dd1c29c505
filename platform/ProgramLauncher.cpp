/*
 * Starts child processes from an argument list and makes sure their exit status is collected. Both
 * entry points go through Spawn; one returns at once, the other polls the child until a deadline.
 * A child still running when its starter returns is handed to a detached thread that blocks in
 * waitpid.
 */
#include "platform/ProgramLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

/// Spawns arguments[0] from PATH; the spawn's error number, or 0 with pid set.
int Spawn(const std::vector<std::string>& arguments, pid_t& pid)
{
    // The pointers borrow the caller's strings, which must outlive the spawn call; the closing
    // null marks the end of the list.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The error comes back as the return value, not through errno.
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
}

} // namespace

bool StartProgram(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    pid_t pid = 0;
    if (Spawn(arguments, pid) != 0)
        return false;
    // Nobody waits for the viewer; reap it when it ends so it leaves no zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool StartProgramWatched(const std::vector<std::string>& arguments, int waitMs, std::string& failure,
                         const std::function<void()>& whileWaiting)
{
    failure.clear();
    if (arguments.empty()) {
        failure = "no program named";
        return false;
    }
    pid_t pid = 0;
    if (const int error = Spawn(arguments, pid); error != 0) {
        failure = arguments[0] + ": " + std::strerror(error);
        return false;
    }
    constexpr auto kLook = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. Once it gives the pid the child is reaped, so
        // those paths return without starting the background wait.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
            failure = arguments[0] + (WIFEXITED(status) ? " ended with code " + std::to_string(WEXITSTATUS(status))
                                                        : std::string(" was stopped by a signal"));
            return false;
        }
        // With no status to be had, the program counts as started.
        if (ended < 0 && errno != EINTR)
            return true;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(kLook);
    }
    // A waitMs of 0 or less skips the loop and comes straight here.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
