// The image object: one image block plus the state the format readers need to
// fill it, the capture of a decoded video frame and the reshaping operations
// that prepare a frame for the encoder.
#pragma once

#include "frame/TDib.h"
#include "platform/Surface.h"

#include <cstdint>
#include <cstdio>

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

class TBaseDib : public virtual TDib {
public:
    TBaseDib();
    ~TBaseDib() override;

    // Slot 0: detection and dispatch; slots 1 to 5: the readers. The base's
    // readers return 0; TFullDib supplies the real ones.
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
    /// Text of the last error; only ever overwritten, never cleared.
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
    // --- reader state end ---

    /// The colour table of the current block (Info is followed by it).
    RgbQuad* ColorTable() { return Info ? reinterpret_cast<RgbQuad*>(Info + 1) : nullptr; }
    /// Storage row i of the current image (row 0 is the bottom of the picture).
    uint8_t* Row(int i) { return Bits + static_cast<std::ptrdiff_t>(i) * Stride; }

private:
    // Format detection helpers that read from File.
    bool IsTarga();
    bool FindJpegStart();

    /// Releases the work block, if any, and forgets the work pointers.
    void ReleaseWorkBitmap();
};
