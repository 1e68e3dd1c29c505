// Messages of the media input that carry a path or a number.
#pragma once

#include "platform/MediaFailure.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* kPathTooLongFormat = "%s: the path has %zu bytes, more than the %d a path may have.";

/// format filled from args as printf fills it, however long that makes it.
template <typename... Args>
std::string FormatMessage(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

/// Shows format with its one "%s" filled by path.
void ShowPathMessage(const char* format, const char* path, const char* caption);
/// The same, with the cause after the message's own text (see WithCause).
void ShowPathMessage(const char* format, const char* path, const char* caption, const std::string& cause);
/// message with cause after a colon, in place of its closing full stop; message alone when
/// there is no cause.
std::string WithCause(const std::string& message, const std::string& cause);
/// A time in a file, in 100-nanosecond units, as "H:MM:SS.mmm" (the hours grow past 24).
std::string FormatFileTime(int64_t time);
/// A failure as the user reads it: "decoding a picture at 0:00:02.400: Invalid data found
/// when processing input"; empty for no failure.
std::string DescribeFailure(const MediaFailure& failure);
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
