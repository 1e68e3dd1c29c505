/*
 * Decides whether names lead to one file, by device and inode where the file exists and by
 * resolved path where it does not. ResolvedPath does the path work for both the pair comparison
 * and the set, and an empty result means the name could not be resolved and matches nothing. The
 * answers reflect the file system at the time of each call.
 */
#include "platform/SameFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

/// The absolute path name would open, with every symbolic link of its folder resolved;
/// empty when the folder does not exist. The last part stays as written: it may not exist yet.
std::string ResolvedPath(const char* name, int linksLeft = 8)
{
    std::string path(name);
    if (path.empty())
        return {};
    char resolved[PATH_MAX];
    // realpath succeeds only when the whole path exists; the steps below serve names whose last
    // part is missing.
    if (realpath(name, resolved))
        return resolved;
    // A symbolic link to a file that does not exist yet: writing it would create its target.
    struct stat link;
    // The count ends a circle of links: after eight steps the link's own name is treated as a
    // plain last part.
    if (linksLeft > 0 && lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
        char target[PATH_MAX];
        // readlink writes no terminating null, so one byte is kept free for it.
        const ssize_t length = readlink(name, target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            std::string next(target);
            const size_t linkSlash = path.find_last_of('/');
            // A relative target counts from the link's folder: "/out/l" pointing to "b.avi"
            // becomes "/out/b.avi".
            if (next[0] != '/' && linkSlash != std::string::npos)
                next = path.substr(0, linkSlash + 1) + next;
            return ResolvedPath(next.c_str(), linksLeft - 1);
        }
    }
    const size_t slash = path.find_last_of('/');
    // "a" gives folder ".", "dir/a" gives "dir", and "/a" keeps the slash as "/".
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return {};
    if (!realpath(folder.c_str(), resolved))
        return {};
    std::string result(resolved);
    // Only the root comes back ending in a slash; this avoids "//a".
    if (result.back() != '/')
        result += '/';
    return result + last;
}

} // namespace

bool IsSameFile(const char* a, const char* b)
{
    if (!a || !b || !*a || !*b)
        return false;
    struct stat first;
    struct stat second;
    // stat follows links, so a link whose target is missing counts as not existing.
    const bool firstExists = stat(a, &first) == 0;
    const bool secondExists = stat(b, &second) == 0;
    // Inode numbers are unique only within one device, so both must match.
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists != secondExists) {
        // A dangling symbolic link would be followed when the output is written.
        const char* missing = firstExists ? b : a;
        const char* present = firstExists ? a : b;
        const std::string resolvedMissing = ResolvedPath(missing);
        return !resolvedMissing.empty() && resolvedMissing == ResolvedPath(present);
    }
    const std::string resolvedA = ResolvedPath(a);
    // Without the empty test, two names that cannot be resolved would compare equal.
    return !resolvedA.empty() && resolvedA == ResolvedPath(b);
}

std::string ResolvedFilePath(const char* name)
{
    return ResolvedPath(name);
}

void SameFileSet::Add(const char* name, const std::string& label)
{
    if (!name || !*name)
        return;
    struct stat info;
    if (stat(name, &info) == 0) {
        // emplace leaves an existing entry alone, so the first label stays when a file is added
        // twice under different names.
        present.emplace(std::make_pair(static_cast<unsigned long long>(info.st_dev),
                                       static_cast<unsigned long long>(info.st_ino)),
                        label);
        return;
    }
    const std::string resolved = ResolvedPath(name);
    if (!resolved.empty())
        missing.emplace(resolved, label);
}

const std::string* SameFileSet::Find(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    struct stat info;
    // Existence now picks the map, so a file added while missing is found here only as long as it
    // is still missing.
    if (stat(name, &info) == 0) {
        const auto found = present.find(std::make_pair(static_cast<unsigned long long>(info.st_dev),
                                                       static_cast<unsigned long long>(info.st_ino)));
        return found == present.end() ? nullptr : &found->second;
    }
    return FindResolved(ResolvedPath(name));
}

const std::string* SameFileSet::FindResolved(const std::string& resolved) const
{
    if (resolved.empty())
        return nullptr;
    const auto found = missing.find(resolved);
    return found == missing.end() ? nullptr : &found->second;
}
