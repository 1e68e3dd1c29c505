#include "imaging/ReaderSupport.h"

#include <climits>
#include <cstring>

namespace {

// The block's size is kept in an int, so nothing larger can be held. Fuzzing
// builds lower the bound so that a claimed size cannot exhaust the harness.
#ifdef QUENBAR_MAX_IMAGE_BLOCK
constexpr int64_t kMaxBlockBytes = QUENBAR_MAX_IMAGE_BLOCK;
#else
constexpr int64_t kMaxBlockBytes = INT_MAX;
#endif

/// Header and the largest colour table that precede the rows of a block.
constexpr int64_t kBlockOverhead = 40 + 256 * 4;

} // namespace

void SetErrorText(TBaseDib& dib, const char* text)
{
    std::snprintf(dib.ErrorText, sizeof dib.ErrorText, "%s", text);
}

void SetErrorPath(TBaseDib& dib, const char* format, const char* path)
{
    std::snprintf(dib.ErrorText, sizeof dib.ErrorText, format, path);
}

bool CheckImageSize(TBaseDib& dib, int64_t width, int64_t height, int bitsPerPixel,
                    const char* badSizeMessage)
{
    if (width < 1 || height < 1)
        return Fail(dib, badSizeMessage);
    // Both factors are at most 2^32 here, so none of this overflows 64 bits.
    int64_t bitCount = bitsPerPixel == 15 ? 16 : bitsPerPixel;
    int64_t stride = ((bitCount * width + 31) & ~int64_t{31}) / 8;
    if (width > INT_MAX || height > INT_MAX || stride > kMaxBlockBytes ||
        stride * height > kMaxBlockBytes - kBlockOverhead)
        return Fail(dib, kInsufficientMemory);
    return true;
}
