// One owner per FFmpeg object: a std::unique_ptr with the deleter that the
// library's own free function calls for, so that no path forgets a free.
// Header only, with no dependency on the rest of the program.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace avowners {

struct FormatContextDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct OutputFormatContextDeleter {
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct BufferRefDeleter {
    void operator()(AVBufferRef* p) const { av_buffer_unref(&p); }
};
struct AvMemoryDeleter {
    void operator()(void* p) const { av_free(p); }
};

} // namespace avowners

/// An input opened with avformat_open_input.
using FormatContextPtr = std::unique_ptr<AVFormatContext, avowners::FormatContextDeleter>;
/// An output made with avformat_alloc_output_context2 (its I/O closed by its user).
using OutputFormatContextPtr = std::unique_ptr<AVFormatContext, avowners::OutputFormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, avowners::CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, avowners::PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, avowners::FrameDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, avowners::SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, avowners::SwrContextDeleter>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, avowners::BufferRefDeleter>;
/// Memory from av_malloc.
template <typename T>
using AvMemoryPtr = std::unique_ptr<T, avowners::AvMemoryDeleter>;
