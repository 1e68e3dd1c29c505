#include "platform/WritableTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

/// The folder a new file at path goes into.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// Creates and removes a file of our own in folder: the only answer that holds for every
/// kind of refusal (permissions, a read-only mount, a folder of the kernel, an ACL), and
/// for root, whom permission bits do not stop. Empty when it could, else the system's words.
std::string CreateProblem(const std::string& folder)
{
    const std::string probe = folder + "/.quenbar-write-check." + std::to_string(getpid());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? std::string() : std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return {};
}

} // namespace

std::string OutputWriteProblem(const std::string& path)
{
    if (path.empty())
        return "no file name is given";
    if (path.back() == '/')
        return "it is a folder";
    struct stat target;
    if (stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode))
            return "it is a folder";
        if (!S_ISREG(target.st_mode))
            return "it is not a regular file";
        // Replacing works by renaming over it, which the folder allows even then; but a file
        // the user made read-only is one they meant to keep.
        if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)
            return "the file is read-only";
    }
    const std::string folder = FolderOf(path);
    struct stat folderInfo;
    if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return "the folder " + folder + " does not exist";
    const std::string cause = CreateProblem(folder);
    if (!cause.empty())
        return "the folder " + folder + " cannot be written to (" + cause + ")";
    return {};
}
