#include "platform/SourceFile.h"

#include "platform/InputFile.h"
#include "platform/MediaFailure.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>
#include <string>

namespace {

/// FFmpeg asks this between the blocking steps of every read of the file.
int InterruptRead(void*)
{
    return MediaCancelRequested() ? 1 : 0;
}

/// The library's own complaints (one per damaged packet or header) would mix with the program's
/// messages; the stream layer keeps the failing step and the library's text itself.
void QuietLibraryWarnings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Some decoders report a damaged packet as fatal (MJPEG's "No JPEG data found").
        if (av_log_get_level() > AV_LOG_QUIET)
            av_log_set_level(AV_LOG_QUIET);
    });
}

} // namespace

FormatContextPtr OpenMediaSource(const char* path, AVDictionary** options)
{
    QuietLibraryWarnings();
    if (IsRefusedInputKind(path)) {
        RecordMediaFailure((std::string("opening the file: ") + kNotRegularFile).c_str());
        return nullptr;
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened) {
        RecordMediaFailure("opening the file", AVERROR(ENOMEM));
        return nullptr;
    }
    opened->interrupt_callback = AVIOInterruptCB{InterruptRead, nullptr};
    // On failure avformat_open_input frees the context it was given.
    int result = avformat_open_input(&opened, path, nullptr, options);
    if (result < 0) {
        RecordMediaFailure("opening the file", result);
        return nullptr;
    }
    FormatContextPtr format(opened);
    result = avformat_find_stream_info(format.get(), nullptr);
    if (result < 0) {
        RecordMediaFailure("finding the streams", result);
        return nullptr;
    }
    return format;
}

void DiscardAllBut(AVFormatContext* format, int videoIndex, int audioIndex)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        format->streams[i]->discard = index == videoIndex || index == audioIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}
