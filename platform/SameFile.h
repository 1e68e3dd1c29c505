// Whether two names lead to one file: an output name is compared with the
// inputs by what it opens, not by its spelling.
#pragma once

/// True when a and b name the same file: for two existing files, the same device and
/// inode (so a hard link or a symbolic link to the file counts); when one of them does
/// not exist yet, the same resolved path (its folder resolved, then its own name).
bool IsSameFile(const char* a, const char* b);

#include <map>
#include <string>
#include <utility>

/// Files kept by identity, each with a label, for asking of many names whether they lead
/// to one of many files without comparing every pair: an existing file by device and
/// inode, a file not yet there by its resolved path (a name that exists never leads to
/// a file that does not, and the reverse).
class SameFileSet {
public:
    /// Adds the file name leads to (existing or not yet there) with label.
    void Add(const char* name, const std::string& label);
    /// The label of the file name leads to; null when it is none of them.
    const std::string* Find(const char* name) const;
    /// The label of a file not yet there whose resolved path is resolved; null when none.
    const std::string* FindResolved(const std::string& resolved) const;
    /// The files added that do not exist, by resolved path.
    const std::map<std::string, std::string>& Missing() const { return missing; }

private:
    /// Existing files by device and inode.
    std::map<std::pair<unsigned long long, unsigned long long>, std::string> present;
    /// Files not yet there by resolved path.
    std::map<std::string, std::string> missing;
};

/// The absolute path name would open or create, every symbolic link of its folder resolved;
/// empty when its folder does not exist.
std::string ResolvedFilePath(const char* name);
