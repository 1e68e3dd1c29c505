#include "platform/HugePagePool.h"

#include "platform/HugePageMemory.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Buffers start on cache-line and widest-vector boundaries.
constexpr size_t kBufferAlignment = 64;
// Huge pages come in 2 MiB; a block holds at least a few buffers so that little of its
// last page goes unused.
constexpr size_t kBlockBytes = size_t{8} << 20;
constexpr size_t kBuffersPerBlockAtLeast = 4;

/// The memory of one pool's buffers; a buffer returns to its pool, never here.
class Blocks {
public:
    explicit Blocks(size_t bufferBytes)
        : bufferBytes_((bufferBytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment)
    {
    }

    static AVBufferRef* Allocate(void* opaque, size_t size)
    {
        auto* self = static_cast<Blocks*>(opaque);
        uint8_t* data = size <= self->bufferBytes_ ? self->Carve() : nullptr;
        if (data == nullptr)
            return av_buffer_allocz(size);
        return av_buffer_create(data, size, [](void*, uint8_t*) {}, nullptr, 0);
    }

    /// The pool is gone and every buffer it made is back.
    static void Release(void* opaque) { delete static_cast<Blocks*>(opaque); }

private:
    uint8_t* Carve()
    {
        if (left_ < bufferBytes_) {
            auto block = std::make_unique<HugePageMemory>();
            const size_t bytes = std::max(kBlockBytes, bufferBytes_ * kBuffersPerBlockAtLeast);
            next_ = block->Allocate(bytes);
            if (next_ == nullptr) {
                left_ = 0;
                return nullptr;
            }
            left_ = bytes;
            blocks_.push_back(std::move(block));
        }
        uint8_t* buffer = next_;
        next_ += bufferBytes_;
        left_ -= bufferBytes_;
        return buffer;
    }

    const size_t bufferBytes_;
    std::vector<std::unique_ptr<HugePageMemory>> blocks_;
    uint8_t* next_ = nullptr;
    size_t left_ = 0;
};

} // namespace

BufferPoolPtr NewHugePagePool(size_t bytes)
{
    auto blocks = std::make_unique<Blocks>(bytes);
    BufferPoolPtr pool(av_buffer_pool_init2(bytes, blocks.get(), &Blocks::Allocate, &Blocks::Release));
    if (pool)
        blocks.release();
    return pool;
}
