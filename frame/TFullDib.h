// The full-size frame buffer: its pixels go to the encoder for every frame,
// and it loads the images of image lists with the real format readers.
#pragma once

#include "frame/TBaseDib.h"

class TFullDib : public virtual TBaseDib, public virtual TDib {
public:
    /// Becomes the buffer that receives JPEG library warnings.
    explicit TFullDib(void* parentWindow);
    ~TFullDib() override;

    int ReadBmp() override;
    int ReadPcx() override;
    int ReadGif() override;
    int ReadTarga() override;
    int ReadJpeg() override;

    /// The window given at construction (may be null).
    void* Parent = nullptr;
};

/// The most recently constructed TFullDib, or null once it is destroyed.
extern TFullDib* jpegWarningTarget;
