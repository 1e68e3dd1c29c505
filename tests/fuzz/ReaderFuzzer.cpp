// libFuzzer harness for one image reader, chosen at build time by
// QUENBAR_FUZZ_READER: the bytes are served from memory as Load would serve
// the file.
#include "imaging/TFullDib.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // A stream over no bytes cannot be opened; no reader gets an empty file from Load.
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    TFullDib dib(nullptr);
    dib.File = file;
    dib.QUENBAR_FUZZ_READER();
    std::fclose(file);
    dib.File = nullptr;
    return 0;
}
