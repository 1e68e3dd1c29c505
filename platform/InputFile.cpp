#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool AcceptedKind(mode_t mode)
{
    return S_ISREG(mode) || S_ISBLK(mode);
}

} // namespace

bool IsRefusedInputKind(const char* path)
{
    struct stat facts = {};
    return stat(path, &facts) == 0 && !AcceptedKind(facts.st_mode);
}

std::FILE* OpenInputFile(const char* path, const char* mode)
{
    // Non-blocking, so that a FIFO without a writer cannot hold the open; the kind is then
    // judged on what was opened, not on what the name meant a moment before.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat facts = {};
    if (fstat(fd, &facts) != 0 || !AcceptedKind(facts.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}
