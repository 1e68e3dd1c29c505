// A pool of equal buffers for pictures, carved in turn from blocks of huge-page memory
// (platform/HugePageMemory.h): a picture's first use costs a few page faults instead of
// one per 4 KiB, and a new buffer reads as zero without a clearing pass. The blocks go
// with the pool, once the last buffer taken from it has been given back, so buffers may
// outlive whoever made the pool.
#pragma once

#include "platform/AvOwners.h"

#include <cstddef>

/// A pool of buffers of bytes each, starting on 64-byte boundaries; null when out of memory.
/// Where no huge-page block can be had, buffers are ordinary cleared ones.
BufferPoolPtr NewHugePagePool(size_t bytes);
