// libFuzzer harness for Load: detection and every reader behind it. Load takes
// a path, so each input is written to a file of this process's own.
#include "imaging/TFullDib.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/qb-fuzz-load-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string& path = InputPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    // Two loads into one buffer: the second may reuse the block of the first.
    TFullDib dib(nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        if (dib.Load(path.c_str()))
            dib.ConvertDepth(32);
    }
    return 0;
}
