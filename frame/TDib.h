// The holder of one image block: header, colour table and pixel rows in a
// single heap allocation that stays addressable while it is held.
#pragma once

#include "frame/BitmapInfoHeader.h"

#include <cstddef>
#include <cstdint>

class TDib {
public:
    /// An empty holder that will own whatever block it is given.
    TDib() = default;
    /// Releases the block when the holder owns it.
    virtual ~TDib();

    TDib(const TDib&) = delete;
    TDib& operator=(const TDib&) = delete;

public:
    /// Allocates a zero-filled block of the given size; null when that fails.
    static uint8_t* AllocateBlock(std::size_t size);
    /// Releases a block from AllocateBlock (null is allowed).
    static void ReleaseBlock(uint8_t* block);
    /// Blocks AllocateBlock has handed out so far in this process (for the benchmarks).
    static std::size_t AllocationCount();
    /// Releases the held block, if owned, and forgets every pointer into it.
    void ReleaseCurrentBlock();

    /// The memory block; null when none is held.
    uint8_t* Handle = nullptr;
    /// The header at the start of the block; the colour table follows it.
    BitmapInfoHeader* Info = nullptr;
    /// The first pixel byte (the start of the bottom row).
    uint8_t* Bits = nullptr;
    /// Entries in the block's colour table.
    int NumClrs = 0;
    /// Colour-usage mode; always kDibRgbColors.
    int Mode = kDibRgbColors;
    /// The holder releases the block when it is destroyed or replaced.
    bool ShouldDelete = true;
};
