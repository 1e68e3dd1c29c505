// JPEG files through libjpeg: each decoded scan line goes straight into its
// storage row, blue-green-red for colour and one byte per pixel for grey.
#include "imaging/TFullDib.h"
#include "imaging/ReaderSupport.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

namespace {

/// The library's standard error manager plus the place a fatal error returns to.
/// Nothing between the jump and its target has a destructor to skip: the
/// library is C and the reader keeps only plain data on its frame.
struct JpegErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf fatal;
};

[[noreturn]] void OnJpegFatalError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->fatal, 1);
}

/// Warnings go to the full-size buffer, whichever buffer is decoding.
void OnJpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    if (jpegWarningTarget)
        SetErrorText(*jpegWarningTarget, text);
}

/// Rows handed to the library at once: as many as it can produce in one call.
constexpr int kMaxRowsPerRead = 16;

} // namespace

int TFullDib::ReadJpeg()
{
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = OnJpegFatalError;
    errors.standard.output_message = OnJpegMessage;
    CurrentRow = 0;
    if (setjmp(errors.fatal)) {
        char text[JMSG_LENGTH_MAX];
        errors.standard.format_message(reinterpret_cast<j_common_ptr>(&cinfo), text);
        jpeg_destroy_decompress(&cinfo);
        return Fail(*this, text, CurrentRow != 0);
    }

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, File);
    jpeg_read_header(&cinfo, TRUE);
    Interlaced = jpeg_has_multiple_scans(&cinfo);
    cinfo.quantize_colors = FALSE;
    // Everything but grey is asked for in the block's own byte order; colour
    // spaces the library cannot turn into it (CMYK, YCCK) end in its error.
    if (cinfo.out_color_space != JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_EXT_BGR;
    JpegColorSpace = cinfo.jpeg_color_space;
    int depth = cinfo.out_color_space == JCS_GRAYSCALE ? 8 : 24;
    // Refused before the library sizes its own buffers for the picture.
    if (!CheckImageSize(*this, cinfo.image_width, cinfo.image_height, depth, kInsufficientMemory)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }

    jpeg_start_decompress(&cinfo);
    Width = static_cast<int>(cinfo.output_width);
    Height = static_cast<int>(cinfo.output_height);
    BitsPerPixel = SourceBitsPerPixel = cinfo.output_components == 1 ? 8 : 24;
    if (!CreateBitmap()) {
        jpeg_destroy_decompress(&cinfo);
        return Fail(*this, kInsufficientMemory);
    }
    if (BitsPerPixel == 8) {
        RgbQuad* table = ColorTable();
        for (int i = 0; i < 256; ++i) {
            uint8_t grey = static_cast<uint8_t>(i);
            table[i] = {grey, grey, grey, 0};
        }
    }

    JSAMPROW rows[kMaxRowsPerRead];
    while (CurrentRow < Height) {
        int count = 0;
        for (; count < kMaxRowsPerRead && CurrentRow + count < Height; ++count)
            rows[count] = Row(Height - 1 - (CurrentRow + count));
        int read = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, count));
        // The file source never suspends; a source that did would loop here.
        if (read == 0)
            break;
        CurrentRow += read;
    }
    jpeg_destroy_decompress(&cinfo);
    return 1;
}
