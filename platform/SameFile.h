// Whether two names lead to one file: an output name is compared with the
// inputs by what it opens, not by its spelling.
#pragma once

/// True when a and b name the same file: for two existing files, the same device and
/// inode (so a hard link or a symbolic link to the file counts); when one of them does
/// not exist yet, the same resolved path (its folder resolved, then its own name).
bool IsSameFile(const char* a, const char* b);
