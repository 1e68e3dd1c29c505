/*
 * Allocates zeroed image blocks with calloc, counts the successful ones, and frees the held block,
 * if its holder owns it, at destruction or on request.
 */
#include "frame/TDib.h"

#include <cstdlib>

TDib::~TDib()
{
    ReleaseCurrentBlock();
}

namespace {
std::size_t allocationCount = 0;
}

uint8_t* TDib::AllocateBlock(std::size_t size)
{
    if (size == 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::calloc(1, size));
    if (block)
        ++allocationCount;
    return block;
}

std::size_t TDib::AllocationCount()
{
    return allocationCount;
}

void TDib::ReleaseBlock(uint8_t* block)
{
    std::free(block);
}

void TDib::ReleaseCurrentBlock()
{
    if (ShouldDelete)
        ReleaseBlock(Handle);
    // Cleared even when the block is not owned, so a second call frees nothing.
    Handle = nullptr;
    Info = nullptr;
    Bits = nullptr;
    NumClrs = 0;
}
