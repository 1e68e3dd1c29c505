// Large buffers that are filled soon after they are made (decoded pictures, pictures
// for the encoder), in memory backed by huge pages where the system grants them: their
// first use then costs a few page faults instead of one for every 4 KiB, and each fault
// is dear (tens of microseconds on a virtual machine). Without huge pages the memory is
// ordinary. Mapped memory reads as zero and costs nothing until it is touched.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

class HugePageMemory {
public:
    HugePageMemory() = default;
    HugePageMemory(const HugePageMemory&) = delete;
    HugePageMemory& operator=(const HugePageMemory&) = delete;
    ~HugePageMemory() { Release(); }

    /// At least bytes of memory starting on a huge-page boundary, replacing any held
    /// before; null when none is left.
    uint8_t* Allocate(size_t bytes)
    {
        Release();
        const size_t wanted = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* mapped = mmap(nullptr, wanted + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        mapping = mapped;
        mappedBytes = wanted + kHugePage;
        const auto address = reinterpret_cast<uintptr_t>(mapped);
        auto* start = reinterpret_cast<uint8_t*>((address + kHugePage - 1) & ~(kHugePage - 1));
        // Only advice: refused, the memory stays ordinary.
        madvise(start, wanted, MADV_HUGEPAGE);
        return start;
    }

    void Release()
    {
        if (mapping)
            munmap(mapping, mappedBytes);
        mapping = nullptr;
        mappedBytes = 0;
    }

private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    void* mapping = nullptr;
    size_t mappedBytes = 0;
};
