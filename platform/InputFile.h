// Inputs are files that can be read to their end: a FIFO, socket or terminal
// would block the open or the reads for as long as nobody writes to it.
#pragma once

#include <cstdio>

/// True when path names something other than a regular file or a block device. A path
/// that does not exist is not refused here: its open says why it fails.
bool IsRefusedInputKind(const char* path);

/// fopen(path, mode) for reading an input, refusing the kinds above without blocking on them
/// (errno EINVAL). Null with errno set on failure.
std::FILE* OpenInputFile(const char* path, const char* mode);

/// The cause shown after the path when IsRefusedInputKind refuses it.
inline constexpr const char* kNotRegularFile = "not a regular file";
