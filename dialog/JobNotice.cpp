// Telling the user how a Convert ended: the files written and their sizes, or
// that the job was cancelled or failed.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "platform/FileNameParts.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

/// Size of a file in bytes, or -1 when it does not exist.
long long FileSize(const std::string& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

std::string Describe(const std::string& path)
{
    char size[32];
    std::snprintf(size, sizeof size, " (%.1f MB)", static_cast<double>(FileSize(path)) / kBytesPerMegabyte);
    return LastPathPart(path) + size;
}

} // namespace

std::string TMainWindow::JobNoticeText(const std::vector<int>& results,
                                       const std::vector<std::vector<std::string>>& files)
{
    std::string written;
    std::string ending;
    int skipped = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i] == kJobSkipped) {
            ++skipped; // named in its own message; the batch went on
            continue;
        }
        if (results[i] == kEncoderCompleted) {
            for (const std::string& file : i < files.size() ? files[i] : std::vector<std::string>()) {
                written += written.empty() ? kNoticeWritten : ", ";
                written += Describe(file);
            }
            continue;
        }
        if (results[i] == kEncoderCancelled) {
            ending = kNoticeCancelled;
        } else if (results[i] == 0) {
            ending = kNoticeNotStarted; // refused before the module ran, with its message
        } else {
            char text[64];
            std::snprintf(text, sizeof text, kNoticeFailedFormat, results[i]);
            ending = text;
        }
        break;
    }
    if (skipped > 0) {
        char text[96];
        std::snprintf(text, sizeof text, kNoticeSkippedFormat, skipped);
        written += written.empty() ? text : std::string(". ") + text;
    }
    if (ending.empty())
        return written;
    return written.empty() ? ending : ending + " " + written;
}

void TMainWindow::ConvertCommand()
{
    jobNotice.clear();
    Convert();
    if (jobResults.empty())
        return; // refused before any job, with its message
    jobNotice = JobNoticeText(jobResults, lastResult.Files());
    if (!discNotice.empty())
        jobNotice += (jobNotice.empty() ? "" : ". ") + discNotice;
}
