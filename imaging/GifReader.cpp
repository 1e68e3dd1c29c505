// The first image of a GIF file, placed on a picture the size of the logical
// screen at 1, 4 or 8 bits per pixel with the GIF's colours.
#include "imaging/TFullDib.h"
#include "imaging/ReaderSupport.h"

#include <cstring>

namespace {

constexpr const char* kNotEnoughImages = "Not enough images in GIF file";
constexpr const char* kInvalidCodeSize = "Invalid GIF codesize";

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControlLabel = 0xF9;

constexpr int kMinCodeSize = 2;
// The first codes are one bit wider than this size, so 11 is the most that still fits
// kMaxCodeBits.
constexpr int kMaxCodeSize = 11;
constexpr int kMaxCodeBits = 12;
// 4096 entries, one for each 12-bit code; NextLzwPixel bounds its stack by the same number.
constexpr int kTableSize = 1 << kMaxCodeBits;
/// What the LZW steps return when the file ends inside the image data; no
/// code or colour index is negative.
constexpr int kDataEnded = -1;

/// The logical screen descriptor that follows the signature.
struct LogicalScreen {
    int width;
    int height;
    bool hasGlobalColors;
    // Set even without a global table, when ReadGifHeader uses it as the length of the grey ramp.
    int colorCount;
    uint8_t background;
};

LogicalScreen ParseLogicalScreen(const uint8_t* d)
{
    // Offsets start at 6 because d still has the six signature bytes in front. The low three bits
    // of d[10] give the table size: 0 means 2 << 0 = 2 entries, 7 means 2 << 7 = 256.
    return {Le16(d + 6), Le16(d + 8), (d[10] & 0x80) != 0, 2 << (d[10] & 7), d[11]};
}

/// The image descriptor after the image separator.
struct ImageDescriptor {
    // The position counts from the top left corner of the logical screen.
    int left;
    int top;
    int width;
    int height;
    bool hasLocalColors;
    bool interlaced;
    int colorCount;
};

ImageDescriptor ParseImageDescriptor(const uint8_t* d)
{
    return {Le16(d), Le16(d + 2), Le16(d + 4), Le16(d + 6),
            (d[8] & 0x80) != 0, (d[8] & 0x40) != 0, 2 << (d[8] & 7)};
}

/// Reads count red-green-blue entries into a table of blue-green-red-0 entries.
bool ReadColorTable(CheckedReader& reader, RgbQuad* table, int count)
{
    uint8_t rgb[256 * 3];
    if (!reader.Read(rgb, static_cast<std::size_t>(count) * 3))
        return false;
    for (int i = 0; i < count; ++i)
        table[i] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    return true;
}

} // namespace

// Reads length-prefixed sub-blocks up to and including the empty one that ends them, so the file
// then stands at the next block. False means the file ended first.
bool TFullDib::SkipGifBlocks()
{
    CheckedReader reader(File);
    uint8_t data[255];
    for (;;) {
        uint8_t count;
        if (!reader.Byte(count))
            return false;
        if (count == 0)
            return true;
        if (!reader.Read(data, count))
            return false;
    }
}

// Reads the screen descriptor and global colours, then goes straight on to the first image's
// header, which replaces ImageWidth, ImageHeight and ColorCount with the image's own values.
bool TFullDib::ReadGifHeader()
{
    CheckedReader reader(File);
    uint8_t header[13];
    if (!reader.Read(header, sizeof header))
        return Fail(*this, kPrematureEnd);
    LogicalScreen screen = ParseLogicalScreen(header);
    ScreenWidth = ImageWidth = screen.width;
    ScreenHeight = ImageHeight = screen.height;
    GlobalColorCount = screen.colorCount;
    HasGlobalColors = screen.hasGlobalColors;
    if (HasGlobalColors) {
        BackgroundIndex = screen.background;
        if (!ReadColorTable(reader, GlobalPalette, GlobalColorCount))
            return Fail(*this, kPrematureEnd);
    } else {
        BackgroundIndex = 0;
        // Without a global table the palette becomes a grey ramp in which entry i has the level i;
        // an image with local colours does not use it.
        for (int i = 0; i < GlobalColorCount; ++i) {
            uint8_t grey = static_cast<uint8_t>(i);
            GlobalPalette[i] = {grey, grey, grey, 0};
        }
    }
    ColorCount = GlobalColorCount;
    return ReadGifImageHeader();
}

bool TFullDib::ReadGifImageHeader()
{
    // Cleared first because a graphic control extension is optional, and an earlier image's
    // transparency must not carry over.
    HasTransparency = false;
    TransparentIndex = 0;
    HasLocalColors = false;
    LocalColorCount = 0;

    CheckedReader reader(File);
    for (bool atImage = false; !atImage;) {
        uint8_t byte;
        if (!reader.Byte(byte))
            return Fail(*this, kPrematureEnd);
        if (byte == kTrailer)
            return Fail(*this, kNotEnoughImages);
        if (byte == kImageSeparator) {
            atImage = true;
        } else if (byte == kExtensionIntroducer) {
            uint8_t label;
            if (!reader.Byte(label))
                return Fail(*this, kPrematureEnd);
            if (label == kGraphicControlLabel) {
                // The six bytes are the length, the flags, a two-byte delay, the transparent index
                // and the closing zero, so no SkipGifBlocks is needed after them.
                uint8_t body[6];
                if (!reader.Read(body, sizeof body))
                    return Fail(*this, kPrematureEnd);
                HasTransparency = (body[1] & 1) != 0;
                TransparentIndex = body[4];
            } else if (!SkipGifBlocks()) {
                return Fail(*this, kPrematureEnd);
            }
        }
        // Stray bytes between blocks are passed over, as most decoders do.
    }

    uint8_t descriptor[9];
    if (!reader.Read(descriptor, sizeof descriptor))
        return Fail(*this, kPrematureEnd);
    ImageDescriptor image = ParseImageDescriptor(descriptor);
    ImageLeft = image.left;
    ImageTop = image.top;
    ImageWidth = image.width;
    ImageHeight = image.height;
    // ReadGif computes rows and columns from these values without further checks, so the image
    // must lie wholly on the screen.
    if (ImageLeft + ImageWidth > ScreenWidth || ImageTop + ImageHeight > ScreenHeight)
        return Fail(*this, kUnsupportedHeader);
    Interlaced = image.interlaced;
    HasLocalColors = image.hasLocalColors;
    if (HasLocalColors) {
        LocalColorCount = ColorCount = image.colorCount;
        if (!ReadColorTable(reader, Palette, LocalColorCount))
            return Fail(*this, kPrematureEnd);
    } else {
        ColorCount = GlobalColorCount;
        std::memcpy(Palette, GlobalPalette, sizeof Palette);
    }

    uint8_t codeSize;
    if (!reader.Byte(codeSize))
        return Fail(*this, kPrematureEnd);
    InitialCodeSize = codeSize;
    if (InitialCodeSize < kMinCodeSize || InitialCodeSize > kMaxCodeSize)
        return Fail(*this, kInvalidCodeSize);
    InitLzw();
    if (Interlaced) {
        int h = ImageHeight;
        PassEnd1 = static_cast<uint16_t>((h + 7) / 8);
        PassEnd2 = static_cast<uint16_t>(PassEnd1 + (h + 3) / 8);
        PassEnd3 = static_cast<uint16_t>(PassEnd2 + (h + 1) / 4);
    }
    // Only tables of exactly 2 or 16 colours get a packed depth; other sizes, 4 or 32 for
    // instance, use 8 bits.
    BitsPerPixel = SourceBitsPerPixel = ColorCount == 2 ? 1 : ColorCount == 16 ? 4 : 8;
    return true;
}

void TFullDib::InitLzw()
{
    // Pretends that an empty block was just used up, so the first GetLzwCode loads a sub-block and
    // starts at bit 16, its first data byte.
    LastByte = 2;
    LastBit = 0;
    CurrentBit = 0;
    OutOfBlocks = false;
    std::memset(CodeBuffer, 0, sizeof CodeBuffer);
    ClearCode = 1 << InitialCodeSize;
    EndCode = ClearCode + 1;
    FirstTime = true;
    ResetLzw();
}

// Prefix and Suffix keep their old contents: NextLzwPixel handles a code from NextCode upwards
// separately, so stale entries are not followed.
void TFullDib::ResetLzw()
{
    CodeSize = InitialCodeSize + 1;
    LimitCode = 2 * ClearCode;
    NextCode = ClearCode + 2;
    LzwStackTop = 0;
}

// Returns the next CodeSize bits, lowest bit first, loading sub-blocks as needed. EndCode also
// stands for running out of sub-blocks, kDataEnded for a file that ends where a length byte is
// due.
int TFullDib::GetLzwCode()
{
    // A loop, because a very short sub-block may not complete the code.
    while (CurrentBit + CodeSize > LastBit) {
        if (OutOfBlocks)
            return EndCode;
        // A code may straddle two sub-blocks: keep the tail of the previous one.
        CodeBuffer[0] = CodeBuffer[LastByte - 2];
        CodeBuffer[1] = CodeBuffer[LastByte - 1];
        CheckedReader reader(File);
        uint8_t count;
        if (!reader.Byte(count))
            return kDataEnded;
        if (count == 0 || !reader.Read(CodeBuffer + 2, count)) {
            OutOfBlocks = true;
            return EndCode;
        }
        // Moves the position to the two bytes kept in front. With LastBit 2056 and CurrentBit 2050
        // it becomes 10, so the six unread bits are bits 10 to 15 and the new data follows at 16.
        CurrentBit = CurrentBit - LastBit + 16;
        LastByte = count + 2;
        LastBit = 8 * LastByte;
    }
    int at = CurrentBit / 8;
    // Three bytes are enough: a 12-bit code starting at bit 7 of a byte ends within 19 bits.
    uint32_t bits = CodeBuffer[at] | CodeBuffer[at + 1] << 8 | CodeBuffer[at + 2] << 16;
    int code = static_cast<int>(bits >> (CurrentBit % 8)) & ((1 << CodeSize) - 1);
    CurrentBit += CodeSize;
    return code;
}

// Returns one colour index per call. A code that stands for several pixels leaves the rest on
// LzwStack, which is emptied before another code is read.
int TFullDib::NextLzwPixel()
{
    int code;
    if (FirstTime) {
        FirstTime = false;
        // Acts as if a clear code had been read, so decoding starts the same way whether or not
        // the data begins with one.
        code = ClearCode;
    } else {
        if (LzwStackTop > 0)
            return LzwStack[--LzwStackTop];
        code = GetLzwCode();
        if (code == kDataEnded)
            return kDataEnded;
    }

    if (code == ClearCode) {
        ResetLzw();
        do
            code = GetLzwCode();
        while (code == ClearCode);
        if (code == kDataEnded)
            return kDataEnded;
        // Right after a clear the table has only single colours, so a higher code has no meaning
        // yet and counts as 0.
        if (code > ClearCode)
            code = 0;
        FirstCode = OldCode = code;
        return code;
    }
    if (code == EndCode) {
        // Moves the file past the image's remaining sub-blocks, once only; if GetLzwCode met the
        // closing zero itself, there is nothing left to skip.
        if (!OutOfBlocks) {
            if (!SkipGifBlocks())
                return kDataEnded;
            OutOfBlocks = true;
        }
        return 0;
    }

    int incoming = code;
    if (code >= NextCode) {
        // The string-plus-its-first-byte case; a code further on cannot be
        // decoded and stands for 0.
        if (code > NextCode)
            incoming = 0;
        // The code names the entry about to be added. With code size 2, codes 1 and 6 after a
        // clear give pixel 1, then push 1 and return 1, and the next call pops the last 1: three
        // pixels in all.
        LzwStack[LzwStackTop++] = static_cast<uint8_t>(FirstCode);
        code = OldCode;
    }
    // Every table entry points to an earlier one, so the chain ends; the bound
    // keeps a corrupt table from writing past the stack all the same.
    while (code >= ClearCode && LzwStackTop < kTableSize) {
        // The chain runs from the last pixel to the first, so pushing it lets later calls pop the
        // pixels in picture order.
        LzwStack[LzwStackTop++] = Suffix[code];
        code = Prefix[code];
    }
    FirstCode = code;
    if (NextCode < kTableSize) {
        Prefix[NextCode] = static_cast<uint16_t>(OldCode);
        Suffix[NextCode] = static_cast<uint8_t>(FirstCode);
        ++NextCode;
        // Codes widen as soon as the current width is used up: with code size 2, NextCode reaching
        // 8 changes 3-bit codes to 4-bit ones. At 12 bits the width stays, and a full table takes
        // no entries until the next clear.
        if (NextCode >= LimitCode && CodeSize < kMaxCodeBits) {
            ++CodeSize;
            LimitCode *= 2;
        }
    }
    OldCode = incoming;
    return FirstCode;
}

int TFullDib::ReadGif()
{
    if (!ReadGifHeader())
        return 0;
    if (!CheckImageSize(*this, ScreenWidth, ScreenHeight, BitsPerPixel, kUnsupportedHeader))
        return 0;
    Width = ScreenWidth;
    Height = ScreenHeight;
    if (!CreateBitmap())
        return 0;
    RgbQuad* table = ColorTable();
    for (int i = 0; i < ColorCount; ++i)
        table[i] = {Palette[i].blue, Palette[i].green, Palette[i].red, 0};

    // The background index refers to the global table, so without one no fill is done.
    if (HasGlobalColors) {
        uint8_t index = BackgroundIndex;
        if (index == 0) {
            std::memset(Bits, 0, static_cast<std::size_t>(Stride) * Height);
        } else if (BitsPerPixel == 8) {
            for (int y = 0; y < Height; ++y)
                std::memset(Row(y), index, RowBytes);
        } else if (BitsPerPixel == 4) {
            index &= 0x0F;
            for (int y = 0; y < Height; ++y) {
                uint8_t* row = Row(y);
                // Two pixels share a byte, so index 3 fills with 0x33; an odd width leaves one
                // last pixel in the high half of the next byte.
                std::memset(row, index << 4 | index, Width / 2);
                if (Width % 2)
                    row[Width / 2] = static_cast<uint8_t>(index << 4);
            }
        } else {
            // Any non-zero background at 1 bit sets every pixel's bit.
            for (int y = 0; y < Height; ++y)
                std::memset(Row(y), 0xFF, RowBytes);
        }
    }

    // Indices beyond a 1- or 4-bit picture's depth are cut to it, so that a
    // stray index cannot spill into the neighbouring pixel.
    CurrentRow = 0;
    int right = ImageLeft + ImageWidth;
    for (; CurrentRow < ImageHeight; ++CurrentRow) {
        int r = CurrentRow;
        int y = r;
        if (Interlaced) {
            if (r < PassEnd1)
                y = 8 * r;
            else if (r < PassEnd2)
                y = 8 * (r - PassEnd1) + 4;
            else if (r < PassEnd3)
                y = 4 * (r - PassEnd2) + 2;
            else
                y = 2 * (r - PassEnd3) + 1;
        }
        uint8_t* row = Row(ScreenHeight - 1 - ImageTop - y);
        for (int x = ImageLeft; x < right; ++x) {
            int index = NextLzwPixel();
            // The lines placed so far stand.
            if (index == kDataEnded)
                return Fail(*this, kPrematureEnd, CurrentRow != 0);
            // Tested after the pixel is decoded, so the data stays in step, and before the index
            // is cut to the depth. A skipped pixel keeps the background.
            if (HasTransparency && index == TransparentIndex)
                continue;
            if (BitsPerPixel == 8) {
                row[x] = static_cast<uint8_t>(index);
            } else if (BitsPerPixel == 4) {
                uint8_t& b = row[x / 2];
                b = x % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | (index & 0x0F) << 4)
                               : static_cast<uint8_t>((b & 0xF0) | (index & 0x0F));
            } else {
                // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
                uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
                row[x / 8] = index & 1 ? row[x / 8] | bit : row[x / 8] & ~bit;
            }
        }
    }
    return 1;
}
