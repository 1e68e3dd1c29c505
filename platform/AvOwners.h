// One owner per FFmpeg object: a std::unique_ptr with the deleter that the
// library's own free function calls for, so that no path forgets a free.
// Header only, with no dependency on the rest of the program, so that the
// encoder module uses the same owners.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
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
struct BufferPoolDeleter {
    // The pool itself goes once the last picture taken from it is given back.
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};
struct CustomIoContextDeleter {
    // Frees the buffer avio_alloc_context was given (the context may have
    // replaced it) and the context, without flushing: whoever wants the
    // buffered bytes written flushes before letting go.
    void operator()(AVIOContext* p) const
    {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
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
using BufferPoolPtr = std::unique_ptr<AVBufferPool, avowners::BufferPoolDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, avowners::CodecParametersDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, avowners::AudioFifoDeleter>;
/// Options for an open function; pass it as an AVDictionary** with release()
/// and take back with reset() what the function left unused.
using DictionaryPtr = std::unique_ptr<AVDictionary, avowners::DictionaryDeleter>;
/// An I/O context made with avio_alloc_context around a buffer from av_malloc,
/// writing through callbacks of its user (not opened by name, so never avio_closep).
using CustomIoContextPtr = std::unique_ptr<AVIOContext, avowners::CustomIoContextDeleter>;
/// Memory from av_malloc.
template <typename T>
using AvMemoryPtr = std::unique_ptr<T, avowners::AvMemoryDeleter>;
