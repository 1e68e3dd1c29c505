// Messages of the media input that carry a path or a number.
#pragma once

#include <cstddef>
#include <string>

inline constexpr const char* kPathTooLongFormat = "%s: the path has %zu bytes, more than the %d a path may have.";

/// Shows format with its one "%s" filled by path.
void ShowPathMessage(const char* format, const char* path, const char* caption);
/// Shows the refusal of one more input than the table holds.
void ShowMaxInputsMessage(const char* caption);

/// A path as a one-line message shows it: whole, or when it is very long its start and its
/// end (where the file name is) around "...", cut between characters.
std::string ShortenedPath(const std::string& path);
/// True when path fits a record's path buffer with its terminator; otherwise shows
/// kPathTooLongFormat with the path (shortened) and its length, and returns false.
bool CheckPathFits(const char* path, const char* caption);

/// A length in seconds as hours, minutes and seconds ("13:31:35"), rounded down; the hours
/// grow past 24.
std::string FormatClockTime(double seconds);
