// Windows and OS/2 bitmap files: plain rows read straight into the block,
// 16- and 32-bit bit fields brought to the block's layout, RLE4 and RLE8.
#include "imaging/TFullDib.h"
#include "imaging/ReaderSupport.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUnsupportedPlanes = "Unsupported number of bit planes";

constexpr int kFileHeaderSize = 14;
constexpr int kOs2HeaderSize = 12;
constexpr int kInfoHeaderSize = 40;
constexpr int kLargestHeaderSize = 64;

constexpr int kCompressionRle8 = 1;
constexpr int kCompressionRle4 = 2;
constexpr int kCompressionBitFields = 3;

// Escape codes of run-length data (a pair whose count is 0).
constexpr uint8_t kRleEndOfLine = 0;
constexpr uint8_t kRleEndOfBitmap = 1;
constexpr uint8_t kRleDelta = 2;

/// One bit-field channel: where its bits sit and how far to move them.
struct BitField {
    uint32_t mask;
    int low;
    int shift;
};

/// Places a mask for a target channel of targetBits bits; wordBits bounds the count.
BitField MakeBitField(uint32_t mask, int wordBits, int targetBits)
{
    BitField field{mask, 0, 0};
    // A mask of 0 has no lowest bit; its channel is simply 0, and no loop may
    // wait for a set bit that never comes.
    if (mask != 0) {
        while (!(mask >> field.low & 1))
            ++field.low;
    }
    int length = 0;
    while (field.low + length < wordBits && (mask >> (field.low + length) & 1))
        ++length;
    field.shift = length - targetBits;
    return field;
}

inline uint32_t Extract(uint32_t value, const BitField& f)
{
    uint32_t channel = (value & f.mask) >> f.low;
    return f.shift >= 0 ? channel >> f.shift : channel << -f.shift;
}

/// Rewrites a row of 16-bit words as 5-5-5.
void ConvertRow16(uint8_t* row, int words, const BitField fields[3])
{
    for (int i = 0; i < words; ++i, row += 2) {
        uint32_t v = Le16(row);
        uint32_t red = Extract(v, fields[0]) & 0x1F;
        uint32_t green = Extract(v, fields[1]) & 0x1F;
        uint32_t blue = Extract(v, fields[2]) & 0x1F;
        uint32_t word = red << 10 | green << 5 | blue;
        row[0] = static_cast<uint8_t>(word);
        row[1] = static_cast<uint8_t>(word >> 8);
    }
}

/// Rewrites a row of 32-bit pixels as blue, green, red, 0.
void ConvertRow32(uint8_t* row, int pixels, const BitField fields[3])
{
    for (int i = 0; i < pixels; ++i, row += 4) {
        uint32_t v = Le32(row);
        row[0] = static_cast<uint8_t>(Extract(v, fields[2]));
        row[1] = static_cast<uint8_t>(Extract(v, fields[1]));
        row[2] = static_cast<uint8_t>(Extract(v, fields[0]));
        row[3] = 0;
    }
}

/// The output position of run-length data: pixels that fall outside the
/// picture are dropped, so hostile runs and deltas cannot leave the block.
class RleCursor {
public:
    RleCursor(TBaseDib& dib, int width, bool fourBits) : dib(dib), width(width), fourBits(fourBits)
    {
        dib.CurrentRow = 0;
    }

    bool Done() const { return dib.CurrentRow >= dib.Height; }

    void NextRow()
    {
        x = 0;
        ++dib.CurrentRow;
    }
    void Move(int dx, int dy)
    {
        // Row ends are only noticed as x reaches the width, so a delta that
        // jumps to the width or past it restarts the column in the new row.
        int64_t column = static_cast<int64_t>(x) + dx;
        x = column >= width ? 0 : static_cast<int>(column);
        dib.CurrentRow += dy;
    }
    /// Writes pixel i of a run from byte (at 4 bits the high nibble for even
    /// i). A row end inside the run moves to the next row at once; one at the
    /// run's last pixel waits for the next pair, and the result says so.
    bool PutRunPixel(uint8_t byte, int i, bool last)
    {
        uint8_t index = !fourBits ? byte : i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (!Put(index))
            return false;
        if (last)
            return true;
        NextRow();
        return false;
    }

private:
    /// Writes one pixel and steps; true when that ended the row.
    bool Put(uint8_t index)
    {
        if (dib.CurrentRow < dib.Height) {
            uint8_t* row = dib.Row(dib.CurrentRow);
            if (!fourBits)
                row[x] = index;
            else if (x % 2 == 0)
                row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | index << 4);
            else
                row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | (index & 0x0F));
        }
        return ++x >= width;
    }

    TBaseDib& dib;
    int width;
    bool fourBits;
    int x = 0;
};

} // namespace

bool TFullDib::ReadBmpHeader()
{
    CheckedReader reader(File);
    uint8_t fileHeader[kFileHeaderSize];
    if (!reader.Read(fileHeader, sizeof fileHeader) || !reader.Read(BmpHeader, 4))
        return Fail(*this, kPrematureEnd);
    uint32_t size = Le32(BmpHeader);
    if (size < kOs2HeaderSize || size > kLargestHeaderSize)
        return Fail(*this, kUnsupportedHeader);
    HeaderSize = static_cast<int>(size);
    if (!reader.Read(BmpHeader + 4, HeaderSize - 4))
        return Fail(*this, kPrematureEnd);
    if (HeaderSize == kOs2HeaderSize) {
        ImageWidth = Le16(BmpHeader + 4);
        ImageHeight = Le16(BmpHeader + 6);
        BottomUp = true;
        Planes = Le16(BmpHeader + 8);
        BitsPerPixel = Le16(BmpHeader + 10);
        Compression = 0;
        Compressed = false;
        ColorCount = 0;
    } else if (HeaderSize == kInfoHeaderSize || HeaderSize == kLargestHeaderSize) {
        ImageWidth = static_cast<int32_t>(Le32(BmpHeader + 4));
        int32_t height = static_cast<int32_t>(Le32(BmpHeader + 8));
        BottomUp = height >= 0;
        // The most negative height has no positive counterpart; the size check refuses it.
        ImageHeight = height == INT32_MIN ? 0 : std::abs(height);
        Planes = Le16(BmpHeader + 12);
        BitsPerPixel = Le16(BmpHeader + 14);
        Compression = static_cast<int>(Le32(BmpHeader + 16));
        Compressed = Compression == kCompressionRle8 || Compression == kCompressionRle4;
        if (Compressed && ((BitsPerPixel != 4 && BitsPerPixel != 8) || !BottomUp))
            return Fail(*this, kUnsupportedHeader);
        uint32_t used = Le32(BmpHeader + 32);
        ColorCount = used > 256 ? 256 : static_cast<int>(used);
    } else {
        return Fail(*this, kUnsupportedHeader);
    }
    switch (BitsPerPixel) {
    case 1:
    case 4:
    case 8:
        if (ColorCount == 0)
            ColorCount = 1 << BitsPerPixel;
        break;
    case 16:
    case 24:
    case 32:
        break;
    default:
        return Fail(*this, kUnsupportedColorDepth);
    }
    SourceBitsPerPixel = BitsPerPixel;
    PaletteEntrySize = HeaderSize == kOs2HeaderSize ? 3 : 4;
    if (Planes != 1)
        return Fail(*this, kUnsupportedPlanes);
    return true;
}

bool TFullDib::ReadBmpMasks()
{
    if (BitsPerPixel != 16 && BitsPerPixel != 32)
        return true;
    if (Compression == kCompressionBitFields) {
        uint8_t masks[12];
        if (!CheckedReader(File).Read(masks, sizeof masks))
            return Fail(*this, kPrematureEnd);
        RedMask = Le32(masks);
        GreenMask = Le32(masks + 4);
        BlueMask = Le32(masks + 8);
    } else if (BitsPerPixel == 16) {
        RedMask = 0x7C00;
        GreenMask = 0x03E0;
        BlueMask = 0x001F;
    } else {
        RedMask = 0x00FF0000;
        GreenMask = 0x0000FF00;
        BlueMask = 0x000000FF;
    }
    return true;
}

bool TFullDib::ReadBmpColorTable()
{
    CheckedReader reader(File);
    // The block has room for 2^depth entries at 1, 4 and 8 bits and none above;
    // entries the file supplies beyond that are read and dropped.
    int capacity = BitsPerPixel <= 8 ? 1 << BitsPerPixel : 0;
    RgbQuad* table = ColorTable();
    for (int i = 0; i < ColorCount; ++i) {
        uint8_t entry[4];
        if (!reader.Read(entry, PaletteEntrySize))
            return Fail(*this, kPrematureEnd);
        if (i >= capacity)
            continue;
        table[i].blue = entry[0];
        table[i].green = entry[1];
        table[i].red = entry[2];
        if (PaletteEntrySize == 4)
            table[i].reserved = entry[3];
    }
    return true;
}

int TFullDib::ReadBmp()
{
    if (!ReadBmpHeader())
        return 0;
    if (!CheckImageSize(*this, ImageWidth, ImageHeight, BitsPerPixel, kUnsupportedHeader))
        return 0;
    if (Compressed)
        return ReadRleBmp();
    Width = ImageWidth;
    Height = ImageHeight;
    if (!CreateBitmap() || !ReadBmpMasks() || !ReadBmpColorTable())
        return 0;

    BitField fields[3] = {};
    int wordBits = BitsPerPixel == 16 ? 16 : 32;
    int targetBits = BitsPerPixel == 16 ? 5 : 8;
    fields[0] = MakeBitField(RedMask, wordBits, targetBits);
    fields[1] = MakeBitField(GreenMask, wordBits, targetBits);
    fields[2] = MakeBitField(BlueMask, wordBits, targetBits);

    CheckedReader reader(File);
    int firstRow = BottomUp ? 0 : Height - 1;
    int step = BottomUp ? 1 : -1;
    CurrentRow = firstRow;
    for (int i = 0; i < Height; ++i, CurrentRow += step) {
        uint8_t* row = Row(CurrentRow);
        if (!reader.Read(row, Stride))
            return Fail(*this, kPrematureEnd, CurrentRow != firstRow);
        if (BitsPerPixel == 16)
            ConvertRow16(row, RowBytes / 2, fields);
        else if (BitsPerPixel == 32)
            ConvertRow32(row, Width, fields);
    }
    return 1;
}

int TFullDib::ReadRleBmp()
{
    Width = ImageWidth;
    Height = ImageHeight;
    if (!CreateBitmap() || !ReadBmpColorTable())
        return 0;

    CheckedReader reader(File);
    bool fourBits = BitsPerPixel == 4;
    RleCursor out(*this, ImageWidth, fourBits);
    // A run that ends exactly at the row's end leaves the row change to the
    // next pair, so that an end-of-line right after it does not skip a row.
    bool pending = false;
    while (!out.Done()) {
        uint8_t pair[2];
        if (!reader.Read(pair, 2))
            return Fail(*this, kPrematureEnd, CurrentRow != 0);
        uint8_t count = pair[0];
        uint8_t value = pair[1];
        if (pending && (count != 0 || value != 0))
            out.NextRow();
        pending = false;

        if (count > 0) {
            for (int i = 0; i < count; ++i)
                pending = out.PutRunPixel(value, i, i + 1 == count);
        } else if (value == kRleEndOfLine) {
            out.NextRow();
        } else if (value == kRleEndOfBitmap) {
            break;
        } else if (value == kRleDelta) {
            uint8_t delta[2];
            if (!reader.Read(delta, 2))
                return Fail(*this, kPrematureEnd, CurrentRow != 0);
            out.Move(delta[0], delta[1]);
        } else {
            int n = value;
            uint8_t byte = 0;
            for (int i = 0; i < n; ++i) {
                if (!fourBits || i % 2 == 0) {
                    if (!reader.Byte(byte))
                        return Fail(*this, kPrematureEnd, CurrentRow != 0);
                }
                pending = out.PutRunPixel(byte, i, i + 1 == n);
            }
            // Absolute runs are padded to a whole 16-bit word.
            int dataBytes = fourBits ? (n + 1) / 2 : n;
            if (dataBytes % 2 == 1 && !reader.Byte(byte))
                return Fail(*this, kPrematureEnd, CurrentRow != 0);
        }
    }
    return 1;
}
