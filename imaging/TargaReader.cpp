// Targa files: colour-mapped, true-colour or grey, plain or run-length, with
// pixels stored in the block as the file holds them.
#include "imaging/TFullDib.h"
#include "imaging/ReaderSupport.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kInvalidTarga = "Invalid or unsupported Targa file";
constexpr const char* kUnsupportedColormap = "Unsupported Targa colormap format";

constexpr int kColorMapped = 1;
constexpr int kTrueColor = 2;
constexpr int kGrey = 3;
/// Image types above this are the run-length variants of type - 8.
constexpr int kRunLengthOffset = 8;
constexpr uint8_t kTopFirstBit = 0x20;
// Set in a packet byte when one pixel is repeated, clear when the pixels follow one by one; the
// low seven bits hold the pixel count less one in both cases.
constexpr uint8_t kRunPacketBit = 0x80;

/// The fields of the 18-byte header.
struct TargaInfo {
    int idLength;
    int colorMapType;
    int imageType;
    int colorMapFirst;
    int colorMapLength;
    int colorMapEntryBits;
    int width;
    int height;
    int depth;
    uint8_t descriptor;
};

// The values must stay in the order of the struct's fields. Bytes 8 to 11, the image origin, are
// passed over.
TargaInfo ParseTargaHeader(const uint8_t* h)
{
    return {h[0], h[1], h[2], Le16(h + 3), Le16(h + 5), h[7], Le16(h + 12), Le16(h + 14), h[16], h[17]};
}

/// Widens a 5-bit channel so that 31 becomes 255.
uint8_t Expand5(int c) { return static_cast<uint8_t>((c * 255 + 15) / 31); }

/// Bytes of one pixel of the given depth.
int PixelBytes(int depth) { return depth == 15 || depth == 16 ? 2 : (depth + 7) / 8; }

/// Makes the block for the header's size and copies the colour table of 8-bit pictures.
bool CreateTargaBlock(TBaseDib& dib)
{
    dib.Width = dib.ImageWidth;
    dib.Height = dib.ImageHeight;
    if (!dib.CreateBitmap())
        return false;
    dib.CurrentRow = 0;
    // ColorCount is 1 to 256 here: ReadTargaHeader refuses any other count for a colour-mapped
    // file and sets 256 for a grey one.
    if (dib.BitsPerPixel == 8)
        std::memcpy(dib.ColorTable(), dib.Palette, static_cast<std::size_t>(dib.ColorCount) * sizeof(RgbQuad));
    return true;
}

} // namespace

// On success the file stands at the first pixel byte, because the header, the image ID and the
// colour map are consumed in file order.
bool TFullDib::ReadTargaHeader()
{
    CheckedReader reader(File);
    if (!reader.Read(TargaHeader, sizeof TargaHeader))
        return Fail(*this, kPrematureEnd);
    TargaInfo info = ParseTargaHeader(TargaHeader);
    ColorCount = info.colorMapLength;
    ImageWidth = info.width;
    ImageHeight = info.height;
    BitsPerPixel = SourceBitsPerPixel = info.depth;
    BottomUp = !(info.descriptor & kTopFirstBit);
    if (info.colorMapType > 1 || info.depth < 8 || info.depth > 32)
        return Fail(*this, kInvalidTarga);
    int type = info.imageType;
    Compressed = type > kRunLengthOffset;
    if (Compressed) {
        // Counts left from an earlier image would be taken for an open packet, so both start at
        // zero and the first pixel read fetches a packet byte.
        RawRemaining = RunRemaining = 0;
        // Type 10, for example, becomes 2, true colour, with Compressed set.
        type -= kRunLengthOffset;
    }
    bool depthFits = false;
    if (type == kColorMapped) {
        depthFits = info.depth == 8 && info.colorMapType == 1;
    } else if (type == kTrueColor) {
        depthFits = info.depth == 15 || info.depth == 16 || info.depth == 24 || info.depth == 32;
    } else if (type == kGrey) {
        depthFits = info.depth == 8;
        // A grey byte is stored as a colour index, so entry i is simply grey level i.
        for (int i = 0; i < 256; ++i) {
            uint8_t grey = static_cast<uint8_t>(i);
            Palette[i] = {grey, grey, grey, 0};
        }
    }
    if (!depthFits)
        return Fail(*this, kInvalidTarga);
    if (info.idLength > 0) {
        if (!reader.Read(TargaId, info.idLength))
            return Fail(*this, kPrematureEnd);
        // The length comes from one byte, so the ID with its terminator takes up to 256 bytes.
        TargaId[info.idLength] = '\0';
    }

    int entryBits = info.colorMapEntryBits;
    if (type == kColorMapped) {
        if (ColorCount == 0)
            return Fail(*this, kInvalidTarga);
        // Entries are stored from Palette[0] on, so a map that starts at another index is refused.
        if (ColorCount > 256 || info.colorMapFirst != 0 ||
            (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32))
            return Fail(*this, kUnsupportedColormap);
        int entryBytes = PixelBytes(entryBits);
        // Large enough for the biggest map the checks above let through, 256 entries of 4 bytes.
        uint8_t map[256 * 4];
        if (!reader.Read(map, static_cast<std::size_t>(ColorCount) * entryBytes))
            return Fail(*this, kPrematureEnd);
        for (int i = 0; i < ColorCount; ++i) {
            const uint8_t* e = map + i * entryBytes;
            if (entryBytes == 2) {
                int v = Le16(e);
                // Blue is in the low five bits, then green, then red: 0x7C00 gives red 255 and no
                // green or blue. The top bit is ignored.
                Palette[i] = {Expand5(v & 31), Expand5(v >> 5 & 31), Expand5(v >> 10 & 31), 0};
            } else {
                Palette[i] = {e[0], e[1], e[2], entryBytes == 4 ? e[3] : uint8_t{0}};
            }
        }
    } else if (ColorCount > 0) {
        int entryBytes = entryBits == 15 || entryBits == 16 ? 2 : entryBits == 24 ? 3 : entryBits == 32 ? 4 : 1;
        if (!reader.Skip(static_cast<long>(ColorCount) * entryBytes))
            return Fail(*this, kPrematureEnd);
    }
    // Set only now, because until here ColorCount was the length of the file's own map, which the
    // skip above needs.
    if (type == kGrey)
        ColorCount = 256;
    return true;
}

// Returns 1 for a whole picture. When the data ends early the result is still 1 if at least one
// full row was stored, with ErrorText set, and 0 otherwise.
int TFullDib::ReadTarga()
{
    if (!ReadTargaHeader())
        return 0;
    if (!CheckImageSize(*this, ImageWidth, ImageHeight, BitsPerPixel, kInvalidTarga))
        return 0;
    if (Compressed)
        return ReadRleTarga();
    if (!CreateTargaBlock(*this))
        return 0;

    CheckedReader reader(File);
    // Rows in the file have no padding: 5 pixels of 24 bits are 15 bytes, though CheckImageSize
    // counts 16 for the same row in the block.
    std::size_t rowBytes = static_cast<std::size_t>(ImageWidth) * PixelBytes(BitsPerPixel);
    for (; CurrentRow < Height; ++CurrentRow) {
        // With a Height of 10, the first row of a top-first file goes to Row(9), that of a
        // bottom-first file to Row(0).
        uint8_t* row = Row(BottomUp ? CurrentRow : Height - 1 - CurrentRow);
        if (!reader.Read(row, rowBytes))
            return Fail(*this, kPrematureEnd, CurrentRow != 0);
    }
    return 1;
}

// TargaPixel keeps its value between calls, so the repeats of a run return without reading the
// file.
bool TFullDib::ReadTargaPixel(int bytes)
{
    if (RunRemaining > 0) {
        --RunRemaining;
        return true;
    }
    CheckedReader reader(File);
    // Falling below zero means that no packet is open. The counts set here leave out the pixel
    // read below: byte 0x83 sets RunRemaining to 3, for four equal pixels in all.
    if (--RawRemaining < 0) {
        uint8_t packet;
        if (!reader.Byte(packet))
            return Fail(*this, kPrematureEnd);
        if (packet & kRunPacketBit) {
            RunRemaining = packet & 0x7F;
            RawRemaining = 0;
        } else {
            RawRemaining = packet & 0x7F;
        }
    }
    if (!reader.Read(TargaPixel, bytes))
        return Fail(*this, kPrematureEnd);
    return true;
}

int TFullDib::ReadRleTarga()
{
    if (!CreateTargaBlock(*this))
        return 0;

    // Whole stretches of a packet are placed at once; packet headers and the
    // first pixel of each packet still go through ReadTargaPixel.
    CheckedReader reader(File);
    int bytes = PixelBytes(BitsPerPixel);
    // The counts live outside this loop, so a packet may cross a row end. With a Width of 10, a
    // run of 16 fills the first row and leaves 6 pixels for the second.
    for (; CurrentRow < Height; ++CurrentRow) {
        uint8_t* out = Row(BottomUp ? CurrentRow : Height - 1 - CurrentRow);
        for (int x = 0; x < Width;) {
            int left = Width - x;
            if (RunRemaining > 0) {
                int n = std::min(RunRemaining, left);
                for (int i = 0; i < n; ++i, out += bytes)
                    std::memcpy(out, TargaPixel, bytes);
                RunRemaining -= n;
                x += n;
            } else if (RawRemaining > 0) {
                int n = std::min(RawRemaining, left);
                std::size_t size = static_cast<std::size_t>(n) * bytes;
                if (!reader.Read(out, size))
                    return Fail(*this, kPrematureEnd, CurrentRow != 0);
                out += size;
                // Leaves the last pixel of the stretch in TargaPixel, as reading pixel by pixel
                // would.
                std::memcpy(TargaPixel, out - bytes, bytes);
                RawRemaining -= n;
                x += n;
            } else {
                // ErrorText is already set by ReadTargaPixel, so only the choice between a partial
                // picture and a failure remains.
                if (!ReadTargaPixel(bytes))
                    return CurrentRow != 0;
                std::memcpy(out, TargaPixel, bytes);
                out += bytes;
                ++x;
            }
        }
    }
    return 1;
}
