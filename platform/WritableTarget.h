// Whether a job could write its output at a path, asked when the name is chosen
// rather than found out when the finished job renames its temporary file.
#pragma once

#include <string>

/// Empty when a job can write path: the folder exists and takes new files (the job writes
/// a temporary file beside the target), and an existing file there is a regular file that
/// is not read-only. Otherwise the cause, in a few words that name the folder where it is
/// the folder's fault ("the file is read-only", "the folder /x cannot be written to").
std::string OutputWriteProblem(const std::string& path);
