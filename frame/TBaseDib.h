// The image object: one image block plus the state the format readers need to
// fill it, the capture of a decoded video frame and the reshaping operations
// that prepare a frame for the encoder.
#pragma once

#include "frame/TDib.h"
#include "platform/Surface.h"

#include <cstdint>
#include <cstdio>
#include <memory>

struct FrameScratch;

/// Longest text in ErrorText and FileName, terminator included.
inline constexpr int kDibTextSize = 260;

/// Format codes stored in TBaseDib::Format.
enum ImageFormat : int {
    kFormatNone = 0,
    kFormatBmp = 1,
    kFormatGif = 2,
    kFormatJpeg = 3,
    kFormatPcx = 4,
    kFormatTarga = 5,
};

inline constexpr const char* kUnsupportedColorDepth = "Unsupported color depth";
inline constexpr const char* kInsufficientMemory = "Insufficient memory to load image";
/// A surface description that cannot be a frame: no pixels, or rows closer together than a row is long.
inline constexpr const char* kInvalidSurface = "Invalid video surface";

class TBaseDib : public virtual TDib {
public:
    TBaseDib();
    ~TBaseDib() override;

    // Slot 0: detection and dispatch; slots 1 to 5: the readers. The base
    // knows no image format: its Load and readers return 0; TFullDib, with
    // the image readers, supplies the real ones.
    virtual int Load(const char* path);
    virtual int ReadBmp();
    virtual int ReadPcx();
    virtual int ReadGif();
    virtual int ReadTarga();
    virtual int ReadJpeg();

    /// Makes the block fit Width, Height and BitsPerPixel, reusing a matching block as it is.
    bool CreateBitmap();
    /// Allocates a work image; the current image is left alone.
    bool CreateWorkBitmap(int width, int height, int bitsPerPixel);
    /// Makes the work image the current image.
    void CommitWorkBitmap();
    /// Converts the current image to 24 or 32 bits per pixel.
    bool ConvertDepth(int bitsPerPixel);
    /// Copies a locked 32-bit top-down surface into the block, bottom row first.
    bool CaptureSurface(SurfaceDesc surface);
    /// Shows a locked surface's picture where it lies when the surface lends its block
    /// (SurfaceDesc::lpBlock) in this object's layout, and otherwise copies it as
    /// CaptureSurface does. Lent rows are never written through this object (the
    /// operations that change pixels in place make a copy of their own first) and must be
    /// given back with ReturnSurface before the surface shows another picture.
    bool ShowSurface(const SurfaceDesc& surface);
    /// Forgets a block lent by ShowSurface, leaving no block; nothing happens to an own block.
    void ReturnSurface();

    /// Averages every even inner storage row from its two neighbours, in place.
    void Deinterlace();
    /// Turns the picture upside down.
    bool FlipVertical();
    /// Cuts width x height pixels from picture position (x, y), centring what is available.
    bool Crop(int x, int y, int width, int height);
    /// Scales to newWidth x newHeight and, when that is not the frame size, centres it in the frame.
    bool Resize(int newWidth, int newHeight, int frameWidth, int frameHeight);
    /// Puts the picture in the middle of a black frame of the given size.
    bool CenterInFrame(int frameWidth, int frameHeight);
    /// Resamples one 32-bit row of sourceWidth pixels to targetWidth pixels.
    void ResampleRow(const uint8_t* source, uint8_t* target, int sourceWidth, int targetWidth);

    /// Header of the work image while one exists.
    BitmapInfoHeader* WorkHeader = nullptr;
    /// Block of the work image; null when none.
    uint8_t* WorkBlock = nullptr;
    /// Bytes per row of the current image, RowBytes rounded up to a multiple of 4.
    int Stride = 0;
    /// Bytes per row of the work image.
    int WorkStride = 0;
    /// Text of the last error or warning. The readers overwrite it but never empty it, so a
    /// caller that must tell a warning of this load from an older text empties it first.
    char ErrorText[kDibTextSize] = {};
    /// Size of the current image in pixels.
    int Width = 0;
    int Height = 0;
    /// Size of the work image in pixels.
    int WorkWidth = 0;
    int WorkHeight = 0;
    /// Size read from a file header by a reader, before the block exists.
    int ImageWidth = 0;
    int ImageHeight = 0;
    /// Bytes of pixel data in one row of the current image, without padding.
    int RowBytes = 0;
    /// The same for the work image.
    int WorkRowBytes = 0;
    /// Row cursor of the readers: the storage row being filled.
    int CurrentRow = 0;
    /// Depth of the picture as its source stores it; kept after depth conversion.
    int SourceBitsPerPixel = 0;
    /// Depth of the current block: 1, 4, 8, 15, 16, 24 or 32.
    int BitsPerPixel = 0;
    /// Depth of the work image.
    int WorkBitsPerPixel = 0;
    /// Bytes of the whole current block (header, colour table and rows).
    int BlockSize = 0;
    /// The same for the work image.
    int WorkBlockSize = 0;
    /// First pixel byte of the work image.
    uint8_t* WorkBits = nullptr;
    /// Colour-table entries of the work image.
    int WorkColorCount = 0;
    /// The image file while Load runs.
    FILE* File = nullptr;
    /// Path of the file last given to Load.
    char FileName[kDibTextSize] = {};
    /// Format found by Load (an ImageFormat code).
    int Format = kFormatNone;

    // Reader state shared by several readers.
    /// Colour-table entries the file supplies; 0 for true colour.
    int ColorCount = 0;
    /// Working colour table of the GIF, PCX and Targa readers.
    RgbQuad Palette[256] = {};
    /// The file stores its rows bottom-up (BMP, Targa).
    bool BottomUp = false;
    /// The file's pixel data is run-length encoded (BMP, Targa).
    bool Compressed = false;
    /// The GIF image is interlaced, or the JPEG is progressive.
    bool Interlaced = false;
    /// Colour space of the last JPEG, as the JPEG library reports it.
    int JpegColorSpace = 0;

    // Per-format reader state (owned by the image readers).
    // --- reader state begin ---
    // BMP reader.
    /// Copy of the info header as the file holds it (12, 40 or 64 bytes).
    uint8_t BmpHeader[64] = {};
    /// Size of the info header in bytes.
    int HeaderSize = 0;
    /// Bit planes the info header claims; only 1 is readable.
    int Planes = 0;
    /// Compression code of the info header: 0 plain, 1 RLE8, 2 RLE4, 3 bit fields.
    int Compression = 0;
    /// Bytes per colour-table entry in the file: 3 (OS/2 header) or 4.
    int PaletteEntrySize = 0;
    /// Bit-field masks of 16- and 32-bit pixels.
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;

    // GIF reader.
    /// Size of the logical screen, which is the size of the loaded picture.
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    /// Position of the first image on the logical screen.
    int ImageLeft = 0;
    int ImageTop = 0;
    /// Entries of the global and of the local colour table.
    int GlobalColorCount = 0;
    int LocalColorCount = 0;
    /// The file has a global, or the image a local, colour table.
    bool HasGlobalColors = false;
    bool HasLocalColors = false;
    /// Colour index that fills the screen outside the image.
    uint8_t BackgroundIndex = 0;
    /// The global colour table (a grey ramp when the file has none).
    RgbQuad GlobalPalette[256] = {};
    /// The image's graphic control extension marks a transparent index.
    bool HasTransparency = false;
    /// The index whose pixels are left unwritten.
    uint8_t TransparentIndex = 0;
    /// LZW minimum code size of the image data (2 to 11).
    int InitialCodeSize = 0;
    /// Decoded lines that end the first three passes of an interlaced image.
    uint16_t PassEnd1 = 0;
    uint16_t PassEnd2 = 0;
    uint16_t PassEnd3 = 0;
    /// Bits per LZW code at present.
    int CodeSize = 0;
    /// First code that needs one more bit (2 to the power CodeSize).
    int LimitCode = 0;
    /// Next free string-table entry.
    int NextCode = 0;
    /// The codes that reset the table and end the data.
    int ClearCode = 0;
    int EndCode = 0;
    /// String table: each entry is its prefix entry plus one suffix byte.
    uint16_t Prefix[4096] = {};
    uint8_t Suffix[4096] = {};
    /// Bytes of the current string still to be returned, last one on top.
    uint8_t LzwStack[4096] = {};
    /// Number of bytes on LzwStack.
    int LzwStackTop = 0;
    /// The previous code, and the first byte of the string last decoded.
    int OldCode = 0;
    int FirstCode = 0;
    /// The next pixel starts the data (acts as a clear code).
    bool FirstTime = false;
    /// The last two bytes of the previous sub-block, then the current one; the
    /// two bytes of slack let a code be fetched as three bytes at the very end.
    uint8_t CodeBuffer[2 + 255 + 2] = {};
    /// Bit position of the next code in CodeBuffer, and the number of valid bits.
    int CurrentBit = 0;
    int LastBit = 0;
    /// Number of valid bytes in CodeBuffer.
    int LastByte = 0;
    /// The zero-length sub-block (or the end of the file) has been met.
    bool OutOfBlocks = false;

    // PCX reader.
    /// The 128-byte file header.
    uint8_t PcxHeader[128] = {};
    /// File data not yet decoded.
    uint8_t PcxBuffer[1024] = {};
    /// Next byte of PcxBuffer to decode.
    int PcxBufferIndex = 0;
    /// Bytes of PcxBuffer that the last read filled.
    int PcxBufferFill = 0;
    /// Times PcxRunValue is still to be returned, the current one included.
    int PcxRunCount = 0;
    /// The byte last decoded.
    uint8_t PcxRunValue = 0;

    // Targa reader.
    /// The 18-byte file header.
    uint8_t TargaHeader[18] = {};
    /// The image ID field as text.
    char TargaId[256] = {};
    /// Pixels of the current raw packet still to be read after this one.
    int RawRemaining = 0;
    /// Repeats of TargaPixel still due from the current run packet.
    int RunRemaining = 0;
    /// The pixel last read from run-length data.
    uint8_t TargaPixel[4] = {};
    // --- reader state end ---

    /// The colour table of the current block (Info is followed by it).
    RgbQuad* ColorTable() { return Info ? reinterpret_cast<RgbQuad*>(Info + 1) : nullptr; }
    /// Storage row i of the current image (row 0 is the bottom of the picture).
    uint8_t* Row(int i) { return Bits + static_cast<std::ptrdiff_t>(i) * Stride; }

private:
    /// Releases the work block, if any, and forgets the work pointers.
    void ReleaseWorkBitmap();

    /// CreateWorkBitmap; the block's bytes are left as a recycled block held
    /// them unless zeroFill, so only callers that write every byte skip it.
    bool AcquireWorkBitmap(int width, int height, int bitsPerPixel, bool zeroFill);
    /// A block of exactly size bytes, recycled when a spare one fits.
    uint8_t* TakeBlock(int size, bool zeroFill);
    /// Keeps a released block for reuse (frames of the same sizes follow
    /// each other), dropping the oldest spare when there are too many.
    void RecycleBlock(uint8_t* block, int size);
    /// Retires the current block (recycled when owned) and forgets it.
    void RetireCurrentBlock();
    /// Releases every spare block.
    void ReleaseSpareBlocks();
    /// Brings the picture to 32 bits per pixel, converting when needed.
    bool RequireDepth32();
    /// Makes a lent block the current image: width x height 32-bit pixels after the
    /// header room at block.
    bool ShowLentBlock(uint8_t* block, int width, int height);
    /// Replaces a lent block by a copy of its own, so that its pixels can be changed in place.
    bool OwnPixels();

    /// A released block kept for the next allocation of the same size.
    struct SpareBlock {
        uint8_t* block = nullptr;
        int size = 0;
    };
    static constexpr int kSpareBlocks = 4;
    /// Spare blocks, oldest first.
    SpareBlock spareBlocks[kSpareBlocks] = {};
    /// Depth of the held block as it was created (the header says 16 for 15).
    int heldBitsPerPixel = 0;
    /// Row buffers and resampling tables kept from call to call.
    std::unique_ptr<FrameScratch> scratch;
};
