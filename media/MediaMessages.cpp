/*
 * Builds the texts of media messages and shows them through ShowMessage. The formatting functions
 * return plain strings and can be used without showing anything; the showing ones fill a format,
 * add a cause or shorten a path first, and then pass the result on with the caller's caption.
 */
#include "media/MediaMessages.h"

#include "app/UserPrompt.h"
#include "media/MediaFileTable.h"

#include <cstdio>
#include <cstring>
#include <string>

void ShowPathMessage(const char* format, const char* path, const char* caption)
{
    ShowMessage(FormatMessage(format, path).c_str(), caption);
}

void ShowPathMessage(const char* format, const char* path, const char* caption, const std::string& cause)
{
    ShowMessage(WithCause(FormatMessage(format, path), cause).c_str(), caption);
}

std::string WithCause(const std::string& message, const std::string& cause)
{
    if (cause.empty())
        return message;
    // "Could not open a.txt." with the cause "No such file" becomes "Could not open a.txt: No such
    // file."; a cause that already ends in a full stop gets no second one.
    std::string text = message;
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + ": " + cause + (cause.back() == '.' ? "" : ".");
}

std::string FormatFileTime(int64_t time)
{
    const bool before = time < 0;
    // 10,000 units make a millisecond and the rest is cut off: 36,615,000,000 gives 3,661,500 ms,
    // shown as "1:01:01.500".
    const int64_t ms = (before ? -time : time) / 10'000;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld:%02d:%02d.%03d", before ? "-" : "", static_cast<long long>(ms / 3'600'000),
                  static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return text;
}

std::string DescribeFailure(const MediaFailure& failure)
{
    if (failure.Empty())
        return {};
    // Step, time and text are each optional; the separators depend on what is already there, so a
    // time alone reads "at 0:00:02.400".
    std::string text = failure.step;
    if (failure.time != kUnknownFailureTime)
        text += (text.empty() ? "at " : " at ") + FormatFileTime(failure.time);
    if (!failure.text.empty())
        text += (text.empty() ? "" : ": ") + failure.text;
    return text;
}

void ShowMaxInputsMessage(const char* caption)
{
    char text[96];
    std::snprintf(text, sizeof text, kMaxInputsMessage, kMaxInputs);
    ShowMessage(text, caption);
}

namespace {

/// Bytes of a long path shown before and after the "...".
constexpr std::size_t kShownHead = 120;
constexpr std::size_t kShownTail = 160;

/// True for the second and later bytes of a UTF-8 character.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string ShortenedPath(const std::string& path)
{
    // Up to 283 bytes the path stays whole, since cutting would not make it shorter.
    if (path.size() <= kShownHead + kShownTail + 3)
        return path;
    // Steps back to the first byte of a character that the cut would split, dropping it whole.
    std::size_t headEnd = kShownHead;
    while (headEnd > 0 && IsContinuationByte(path[headEnd]))
        --headEnd;
    // Moves forward instead, so the result never exceeds 283 bytes. A 300-byte ASCII path keeps
    // bytes 0 to 119 and 140 to 299.
    std::size_t tailStart = path.size() - kShownTail;
    while (tailStart < path.size() && IsContinuationByte(path[tailStart]))
        ++tailStart;
    return path.substr(0, headEnd) + "..." + path.substr(tailStart);
}

bool CheckPathFits(const char* path, const char* caption)
{
    const std::size_t length = std::strlen(path);
    // The terminator needs a byte too: 259 bytes fit, 260 are refused.
    if (length < static_cast<std::size_t>(kMaxPathSize))
        return true;
    const std::string shown = ShortenedPath(path);
    ShowMessage(FormatMessage(kPathTooLongFormat, shown.c_str(), length, kMaxPathSize - 1).c_str(), caption);
    return false;
}

std::string FormatClockTime(double seconds)
{
    // Zero, negative and NaN lengths all fail the comparison and show as "0:00:00"; 48695.9 is cut
    // to 48695, "13:31:35".
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}
