// Memory for the pictures a video decoder decodes into. FFmpeg's own allocator
// clears every new picture buffer, and each 4 KiB page of it then faults in: at
// the start of every stream, a few dozen pictures' worth (a hundred megabytes
// for HD with frame threads), for memory the decoder overwrites anyway. Here the
// pictures lie in huge pages, handed out as the system gives them (zero, as the
// cleared buffers were) and reused from then on, as FFmpeg's pools reuse theirs.
#pragma once

#include "platform/AvOwners.h"

#include <cstdint>
#include <mutex>

class DecoderPictures {
public:
    DecoderPictures() = default;
    DecoderPictures(const DecoderPictures&) = delete;
    DecoderPictures& operator=(const DecoderPictures&) = delete;

    /// Makes decoder, not yet opened, take its pictures from here. This object must outlive
    /// the decoder; the pictures themselves may outlive both. Decoders that cannot decode
    /// into memory of the caller's keep FFmpeg's buffers.
    void Serve(AVCodecContext* decoder);

    /// Pictures handed to the decoders so far.
    int64_t Served() const;

private:
    static int GetBuffer(AVCodecContext* decoder, AVFrame* frame, int flags);
    /// A buffer of bytes, from the pool of buffers of that size.
    AVBufferRef* Take(size_t bytes);

    mutable std::mutex mutex_;
    /// The pool for the current pictures' size in bytes; an earlier one goes once its last
    /// picture is given back.
    BufferPoolPtr pool_;
    size_t bytes_ = 0;
    int64_t served_ = 0;
};
