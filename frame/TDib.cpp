#include "frame/TDib.h"

#include <cstdlib>

TDib::~TDib()
{
    ReleaseCurrentBlock();
}

uint8_t* TDib::AllocateBlock(std::size_t size)
{
    if (size == 0)
        return nullptr;
    return static_cast<uint8_t*>(std::calloc(1, size));
}

void TDib::ReleaseBlock(uint8_t* block)
{
    std::free(block);
}

void TDib::ReleaseCurrentBlock()
{
    if (ShouldDelete)
        ReleaseBlock(Handle);
    Handle = nullptr;
    Info = nullptr;
    Bits = nullptr;
    NumClrs = 0;
}
