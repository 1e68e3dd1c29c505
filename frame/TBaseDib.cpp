/*
 * Manages the memory of the current picture and of a second, work picture, and converts between
 * colour depths. A picture is one block holding header, colour table and rows, sized by
 * ComputeLayout and obtained through TakeBlock. Operations that need a new shape fill the work
 * image and then commit it, so the current picture stays intact until the result is complete.
 * Replaced blocks go to a small list of spares, from which later requests of the same size are
 * served. ShouldDelete separates own blocks from lent ones, which must not enter that list.
 */
#include "frame/TBaseDib.h"

#include "app/AppState.h"
#include "frame/FrameScratch.h"

#include <climits>
#include <cstring>

namespace {

/// Sizes of a block for one picture size and depth.
struct BlockLayout {
    int colorCount = 0;
    int headerBitCount = 0;
    int rowBytes = 0;
    int stride = 0;
    int imageSize = 0;
    int blockSize = 0;
};

// strncpy writes no terminator when the text fills the whole count, so the last byte is set
// separately.
void CopyText(char* target, const char* text)
{
    std::strncpy(target, text, kDibTextSize - 1);
    target[kDibTextSize - 1] = '\0';
}

/// Colour-table entries for a depth; -1 when the depth is not supported.
int ColorEntries(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 15:
    case 16:
    case 24:
    case 32: return 0;
    default: return -1;
    }
}

/// Works out the block of a width x height picture. False when the sizes are
/// not positive or the block would not fit the int fields that describe it.
bool ComputeLayout(int width, int height, int bitsPerPixel, BlockLayout& layout)
{
    if (width <= 0 || height <= 0)
        return false;
    layout.colorCount = ColorEntries(bitsPerPixel);
    // A 15-bit picture is stored with the 16-bit layout and says so.
    layout.headerBitCount = bitsPerPixel == 15 ? 16 : bitsPerPixel;
    // Rows are padded to a multiple of 32 bits. Five pixels of 24 bits are 120 bits; 151 masked
    // gives 128, so the stride is 16 bytes for 15 bytes of data.
    const int64_t stride = ((int64_t{layout.headerBitCount} * width + 31) & ~int64_t{31}) / 8;
    if (stride > INT_MAX)
        return false;
    const int64_t imageSize = stride * height;  // below 2^62: cannot wrap
    const int64_t blockSize = int64_t{sizeof(BitmapInfoHeader)} + 4 * int64_t{layout.colorCount} + imageSize;
    // The limit applies to the whole block; its parts are smaller, so the narrowing casts below
    // lose nothing.
    if (blockSize > INT_MAX)
        return false;
    int64_t rowBytes = 0;
    switch (layout.headerBitCount) {
    // Below 8 bits a started byte counts as a whole one: 10 pixels of 1 bit take 2 bytes.
    case 1: rowBytes = (int64_t{width} + 7) / 8; break;
    case 4: rowBytes = (int64_t{width} + 1) / 2; break;
    default: rowBytes = int64_t{width} * (layout.headerBitCount / 8); break;
    }
    layout.rowBytes = static_cast<int>(rowBytes);
    layout.stride = static_cast<int>(stride);
    layout.imageSize = static_cast<int>(imageSize);
    layout.blockSize = static_cast<int>(blockSize);
    return true;
}

// Fills in the header alone; a colour table behind it is left as it is. The positive height marks
// the rows as stored bottom-up.
void WriteHeader(uint8_t* block, int width, int height, const BlockLayout& layout)
{
    BitmapInfoHeader header{};
    header.size = sizeof(BitmapInfoHeader);
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = static_cast<uint16_t>(layout.headerBitCount);
    header.compression = 0;
    header.sizeImage = static_cast<uint32_t>(layout.imageSize);
    std::memcpy(block, &header, sizeof header);
}

}  // namespace

TBaseDib::TBaseDib() : scratch(std::make_unique<FrameScratch>()) {}

TBaseDib::~TBaseDib()
{
    // This moves the work block to the spares, so it has to come before they are released.
    ReleaseWorkBitmap();
    ReleaseSpareBlocks();
}

int TBaseDib::Load(const char*)
{
    Format = kFormatNone;
    return 0;
}

int TBaseDib::ReadBmp() { return 0; }
int TBaseDib::ReadPcx() { return 0; }
int TBaseDib::ReadGif() { return 0; }
int TBaseDib::ReadTarga() { return 0; }
int TBaseDib::ReadJpeg() { return 0; }

// Searches from the newest spare to the oldest and accepts only an exact size, because the block's
// size is not stored with it once handed out. Ownership passes to the caller. zeroFill acts on
// recycled blocks only.
uint8_t* TBaseDib::TakeBlock(int size, bool zeroFill)
{
    for (int i = kSpareBlocks - 1; i >= 0; --i) {
        if (spareBlocks[i].block && spareBlocks[i].size == size) {
            uint8_t* block = spareBlocks[i].block;
            // Closing the gap keeps the used entries together at the front, oldest first, as
            // RecycleBlock expects.
            for (int j = i; j + 1 < kSpareBlocks; ++j)
                spareBlocks[j] = spareBlocks[j + 1];
            spareBlocks[kSpareBlocks - 1] = {};
            if (zeroFill)
                std::memset(block, 0, static_cast<size_t>(size));
            return block;
        }
    }
    return AllocateBlock(static_cast<size_t>(size));
}

// Takes ownership of the block; null is ignored. The size must be the one it was allocated with,
// since TakeBlock matches on it.
void TBaseDib::RecycleBlock(uint8_t* block, int size)
{
    if (!block)
        return;
    int free = 0;
    while (free < kSpareBlocks && spareBlocks[free].block)
        ++free;
    // With all four places used, the oldest block is freed and the others move down, leaving the
    // last place for the newcomer.
    if (free == kSpareBlocks) {
        ReleaseBlock(spareBlocks[0].block);
        for (int j = 0; j + 1 < kSpareBlocks; ++j)
            spareBlocks[j] = spareBlocks[j + 1];
        free = kSpareBlocks - 1;
    }
    spareBlocks[free] = {block, size};
}

void TBaseDib::ReleaseSpareBlocks()
{
    for (SpareBlock& spare : spareBlocks) {
        ReleaseBlock(spare.block);
        spare = {};
    }
}

void TBaseDib::RetireCurrentBlock()
{
    // An own block goes to the spares, and clearing Handle keeps ReleaseCurrentBlock from seeing
    // it too. A lent block skips this step. ShouldDelete is raised only after that call, so a lent
    // block still counts as lent during it.
    if (Handle && ShouldDelete) {
        RecycleBlock(Handle, BlockSize);
        Handle = nullptr;
    }
    ReleaseCurrentBlock();
    ShouldDelete = true;
}

// The caller sets Width, Height and BitsPerPixel first. A 15-bit request never matches the held
// block, because its header says 16, and so gets a new one.
bool TBaseDib::CreateBitmap()
{
    // A lent block is never filled: its rows belong to the surface.
    if (Handle && ShouldDelete && Info && Info->bitCount == BitsPerPixel && Info->width == Width && Info->height == Height)
        return true;

    BlockLayout layout;
    // Unlike the failure further down, an unsupported depth gives up the current picture.
    if (ColorEntries(BitsPerPixel) < 0) {
        RetireCurrentBlock();
        CopyText(ErrorText, kUnsupportedColorDepth);
        return false;
    }
    // The new block is found before the old one goes, so a failure leaves the
    // current picture as it was.
    uint8_t* block = ComputeLayout(Width, Height, BitsPerPixel, layout) ? TakeBlock(layout.blockSize, true) : nullptr;
    if (!block) {
        // The caller has already overwritten these fields, so they are restored from the held
        // block. The depth comes from heldBitsPerPixel because the header cannot tell 15 from 16.
        if (Handle) {
            Width = Info->width;
            Height = Info->height;
            BitsPerPixel = heldBitsPerPixel;
        }
        CopyText(ErrorText, kInsufficientMemory);
        return false;
    }
    RetireCurrentBlock();
    WriteHeader(block, Width, Height, layout);
    Handle = block;
    Info = reinterpret_cast<BitmapInfoHeader*>(block);
    NumClrs = layout.colorCount;
    Mode = kDibRgbColors;
    Bits = block + sizeof(BitmapInfoHeader) + 4 * layout.colorCount;
    BlockSize = layout.blockSize;
    RowBytes = layout.rowBytes;
    Stride = layout.stride;
    heldBitsPerPixel = BitsPerPixel;
    return true;
}

static_assert(sizeof(BitmapInfoHeader) == kSurfaceHeaderRoom, "a lent surface block holds the header in front of its rows");

// Writes the header into the room the lender left in front of the rows. A refused size returns
// before the current picture is touched.
bool TBaseDib::ShowLentBlock(uint8_t* block, int width, int height)
{
    BlockLayout layout;
    if (!block || !ComputeLayout(width, height, 32, layout))
        return false;
    RetireCurrentBlock();
    WriteHeader(block, width, height, layout);
    Handle = block;
    Info = reinterpret_cast<BitmapInfoHeader*>(block);
    NumClrs = 0;
    Mode = kDibRgbColors;
    Bits = block + sizeof(BitmapInfoHeader);
    // Has to follow RetireCurrentBlock, which sets this to true; otherwise the lender's memory
    // would end up among the spares.
    ShouldDelete = false;
    Width = width;
    Height = height;
    BitsPerPixel = 32;
    SourceBitsPerPixel = 32;
    heldBitsPerPixel = 32;
    BlockSize = layout.blockSize;
    RowBytes = layout.rowBytes;
    Stride = layout.stride;
    return true;
}

void TBaseDib::ReturnSurface()
{
    if (!Handle || ShouldDelete)
        return;
    ReleaseCurrentBlock();
    ShouldDelete = true;
}

bool TBaseDib::OwnPixels()
{
    if (!Handle || ShouldDelete)
        return true;
    // No zero fill is needed, as the copy overwrites the full BlockSize bytes.
    uint8_t* block = TakeBlock(BlockSize, false);
    if (!block) {
        CopyText(ErrorText, kInsufficientMemory);
        return false;
    }
    std::memcpy(block, Handle, static_cast<size_t>(BlockSize));
    // Saved before ReturnSurface forgets the lent block. The pixel start is kept as a distance, so
    // it can be applied to the new address.
    const std::ptrdiff_t bitsOffset = Bits - Handle;
    const int colorCount = NumClrs;
    ReturnSurface();
    Handle = block;
    Info = reinterpret_cast<BitmapInfoHeader*>(block);
    NumClrs = colorCount;
    Mode = kDibRgbColors;
    Bits = block + bitsOffset;
    return true;
}

bool TBaseDib::CreateWorkBitmap(int width, int height, int bitsPerPixel)
{
    return AcquireWorkBitmap(width, height, bitsPerPixel, true);
}

bool TBaseDib::AcquireWorkBitmap(int width, int height, int bitsPerPixel, bool zeroFill)
{
    // The previous work block becomes a spare first, so a request of the same size can get it
    // straight back. After a failure no work image exists.
    ReleaseWorkBitmap();
    BlockLayout layout;
    if (ColorEntries(bitsPerPixel) < 0) {
        CopyText(ErrorText, kUnsupportedColorDepth);
        return false;
    }
    uint8_t* block = ComputeLayout(width, height, bitsPerPixel, layout) ? TakeBlock(layout.blockSize, zeroFill) : nullptr;
    if (!block) {
        CopyText(ErrorText, kInsufficientMemory);
        return false;
    }
    WriteHeader(block, width, height, layout);
    WorkBlock = block;
    WorkHeader = reinterpret_cast<BitmapInfoHeader*>(block);
    WorkWidth = width;
    WorkHeight = height;
    WorkBitsPerPixel = bitsPerPixel;
    WorkColorCount = layout.colorCount;
    WorkBlockSize = layout.blockSize;
    WorkRowBytes = layout.rowBytes;
    WorkStride = layout.stride;
    WorkBits = block + sizeof(BitmapInfoHeader) + 4 * layout.colorCount;
    return true;
}

void TBaseDib::ReleaseWorkBitmap()
{
    RecycleBlock(WorkBlock, WorkBlockSize);
    WorkBlock = nullptr;
    WorkHeader = nullptr;
    WorkBits = nullptr;
}

// Ownership moves to the current image without copying pixels. SourceBitsPerPixel keeps describing
// the original source. Without a work image nothing happens.
void TBaseDib::CommitWorkBitmap()
{
    if (!WorkBlock)
        return;
    RetireCurrentBlock();
    Handle = WorkBlock;
    Info = WorkHeader;
    Bits = WorkBits;
    NumClrs = WorkColorCount;
    Mode = kDibRgbColors;
    Width = WorkWidth;
    Height = WorkHeight;
    BitsPerPixel = WorkBitsPerPixel;
    heldBitsPerPixel = WorkBitsPerPixel;
    Stride = WorkStride;
    RowBytes = WorkRowBytes;
    BlockSize = WorkBlockSize;
    // Cleared so that the next ReleaseWorkBitmap does not recycle the block now in use as the
    // current image.
    WorkBlock = nullptr;
    WorkHeader = nullptr;
    WorkBits = nullptr;
}

// Reads the current rows and writes to the work image, so even a lent picture can be converted. An
// equal depth succeeds at once, before the check for pixels.
bool TBaseDib::ConvertDepth(int bitsPerPixel)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    if (BitsPerPixel == bitsPerPixel)
        return true;
    if (!Bits)
        return false;
    if (ColorEntries(BitsPerPixel) < 0) {
        CopyText(ErrorText, kUnsupportedColorDepth);
        return false;
    }
    if (!CreateWorkBitmap(Width, Height, bitsPerPixel))
        return false;

    const int targetBytes = bitsPerPixel / 8;
    const RgbQuad* colors = ColorTable();
    for (int row = 0; row < Height; ++row) {
        // A stop request is noticed once per row; the half-filled work image is dropped and the
        // current picture remains.
        if (stopFlag) {
            ReleaseWorkBitmap();
            return false;
        }
        const uint8_t* source = Row(row);
        uint8_t* target = WorkBits + static_cast<std::ptrdiff_t>(row) * WorkStride;
        for (int j = 0; j < Width; ++j, target += targetBytes) {
            uint8_t blue = 0;
            uint8_t green = 0;
            uint8_t red = 0;
            switch (BitsPerPixel) {
            case 1:
            case 4:
            case 8: {
                int index = 0;
                // The leftmost pixel sits in the highest bits. At 1 bit, pixel 10 is in byte 1
                // under mask 0x20, shifted down by 5; at 4 bits, even pixels use the upper half.
                if (BitsPerPixel == 1)
                    index = (source[j >> 3] & (0x80 >> (j & 7))) >> (7 - (j & 7));
                else if (BitsPerPixel == 4)
                    index = (j & 1) ? (source[j >> 1] & 0x0F) : (source[j >> 1] >> 4);
                else
                    index = source[j];
                blue = colors[index].blue;
                green = colors[index].green;
                red = colors[index].red;
                break;
            }
            case 15:
            case 16: {
                // Low byte first, five bits per colour. Each is moved to the top of its byte with
                // the low three bits 0, so 0x7FFF gives 248 for all three.
                const int v = source[2 * j] | (source[2 * j + 1] << 8);
                blue = static_cast<uint8_t>((v & 0x1F) << 3);
                green = static_cast<uint8_t>((v & 0x3E0) >> 2);
                red = static_cast<uint8_t>((v & 0x7C00) >> 7);
                break;
            }
            case 24:
                blue = source[3 * j];
                green = source[3 * j + 1];
                red = source[3 * j + 2];
                break;
            default:  // 32
                blue = source[4 * j];
                green = source[4 * j + 1];
                red = source[4 * j + 2];
                break;
            }
            // At 32 bits the fourth byte is not written here; it is 0 where the work block was
            // zero-filled.
            target[0] = blue;
            target[1] = green;
            target[2] = red;
        }
    }
    CommitWorkBitmap();
    return true;
}

bool TBaseDib::RequireDepth32()
{
    // Conversion replaces the block, so row pointers taken before this call may no longer belong
    // to the current image.
    return BitsPerPixel == 32 || ConvertDepth(32);
}
