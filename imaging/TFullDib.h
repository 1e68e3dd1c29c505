// The full-size frame buffer: its pixels go to the encoder for every frame,
// and it loads the images of image lists with the real format readers.
#pragma once

#include "frame/TBaseDib.h"

class TFullDib : public virtual TBaseDib, public virtual TDib {
public:
    /// Becomes the buffer that receives JPEG library warnings. The owning window (may be
    /// null) is not kept: nothing in the buffer needs it.
    explicit TFullDib(void* parentWindow);
    ~TFullDib() override;

    /// Opens an image file, tells its format from its first bytes and reads it.
    int Load(const char* path) override;
    int ReadBmp() override;
    int ReadPcx() override;
    int ReadGif() override;
    int ReadTarga() override;
    int ReadJpeg() override;

private:
    // Format detection helpers that read from File.
    bool IsTarga();
    bool FindJpegStart();

    // BMP reader steps.
    /// Reads the file header and the info header into the BMP state.
    bool ReadBmpHeader();
    /// Reads the bit-field masks of 16- and 32-bit pixels, or sets the defaults.
    bool ReadBmpMasks();
    /// Reads the file's colour table into the block's.
    bool ReadBmpColorTable();
    /// The run-length path (RLE4 and RLE8).
    int ReadRleBmp();

    // GIF reader steps.
    /// Reads the logical screen and the global colour table, then the image header.
    bool ReadGifHeader();
    /// Reads extensions up to the first image descriptor, its colour table and code size.
    bool ReadGifImageHeader();
    /// Reads sub-blocks up to and including the zero-length one.
    bool SkipGifBlocks();
    /// Starts the LZW decoder for new image data.
    void InitLzw();
    /// Empties the string table (clear code).
    void ResetLzw();
    /// The next code from the image data; negative when the file ends inside it.
    int GetLzwCode();
    /// The next colour index of the image; negative when the file ends inside the data.
    int NextLzwPixel();

    // PCX reader steps.
    /// Reads and checks the 128-byte header.
    bool ReadPcxHeader();
    /// Decodes the next byte into PcxRunValue; false when the data is used up.
    bool NextPcxByte();
    /// Fills the block's colour table for 1-, 4- and 8-bit files.
    bool ReadPcxColorTable();

    // Targa reader steps.
    /// Reads the header, the image ID and the colour map.
    bool ReadTargaHeader();
    /// The run-length path.
    int ReadRleTarga();
    /// The next pixel of run-length data (1 to 4 bytes) into TargaPixel.
    bool ReadTargaPixel(int bytes);
};

/// The most recently constructed TFullDib, or null once it is destroyed.
extern TFullDib* jpegWarningTarget;
