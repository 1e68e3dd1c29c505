// Opens an image file, tells its format from its first bytes (never from its
// name) and hands it to the matching reader.
#include "imaging/ReaderSupport.h"
#include "imaging/TFullDib.h"
#include "platform/InputFile.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kErrorOpening = "Error opening file %s";
constexpr const char* kNotRegular = "%s: not a regular file";
constexpr const char* kEmptyOrInvalid = "%s is an empty or invalid file";
constexpr const char* kUnknownType = "%s is an unknown file type";

/// Bytes of the file that the signature tests look at.
constexpr std::size_t kSignatureBytes = 8;
/// Buffer of the image file's stream.
constexpr std::size_t kFileBufferBytes = 64 * 1024;
/// Bytes searched for a JPEG start behind a foreign header.
constexpr std::size_t kJpegSearchBytes = 1024;

/// Fields of the Targa header that decide whether a file can be one.
struct TargaSignature {
    int colorMapType;
    int imageType;
    int colorMapFirst;
    int colorMapLength;
    int depth;
};

TargaSignature ParseTargaSignature(const uint8_t* header)
{
    return {header[1], header[2], Le16(header + 3), Le16(header + 5), header[16]};
}

/// Targa files have no signature, so the header's fields must agree with each other.
bool LooksLikeTarga(const TargaSignature& h)
{
    if (h.colorMapType > 1 || h.depth < 8 || h.depth > 32)
        return false;
    int type = h.imageType > 8 ? h.imageType - 8 : h.imageType;
    switch (type) {
    case 1:
        return h.depth == 8 && h.colorMapType == 1 && h.colorMapLength >= 1 &&
               h.colorMapLength <= 256 && h.colorMapFirst == 0;
    case 2:
        return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    case 3:
        return h.depth == 8;
    default:
        return false;
    }
}

} // namespace

bool TFullDib::IsTarga()
{
    uint8_t header[18];
    if (!CheckedReader(File).Read(header, sizeof header))
        return false;
    return LooksLikeTarga(ParseTargaSignature(header));
}

bool TFullDib::FindJpegStart()
{
    uint8_t data[kJpegSearchBytes];
    CheckedReader reader(File);
    if (!reader.Read(data, sizeof data))
        return false;
    bool armed = false;
    for (std::size_t i = 0; i < sizeof data; ++i) {
        if (armed && data[i] == 0xD8)
            return reader.SeekTo(static_cast<long>(i - 1));
        // A second 0xFF disarms rather than re-arms: FF FF D8 is not a start.
        armed = !armed && data[i] == 0xFF;
    }
    return false;
}

int TFullDib::Load(const char* path)
{
    Format = kFormatNone;
    File = OpenInputFile(path, "rb");
    if (!File) {
        SetErrorPath(*this, errno == EINVAL ? kNotRegular : kErrorOpening, path);
        return 0;
    }
    // Readers take a row or a pixel at a time; a larger buffer saves most of
    // the system calls that whole rows would otherwise cost.
    std::setvbuf(File, nullptr, _IOFBF, kFileBufferBytes);
    CheckedReader reader(File);
    uint8_t sig[kSignatureBytes];
    if (!reader.Read(sig, sizeof sig)) {
        std::fclose(File);
        File = nullptr;
        SetErrorPath(*this, kEmptyOrInvalid, path);
        return 0;
    }
    reader.SeekTo(0);
    std::snprintf(FileName, sizeof FileName, "%s", path);

    int result = 0;
    if (sig[0] == 0x0A) {
        Format = kFormatPcx;
        result = ReadPcx();
    } else if (sig[0] == 'B' && sig[1] == 'M') {
        Format = kFormatBmp;
        result = ReadBmp();
    } else if (sig[0] == 'G' && sig[1] == 'I' && sig[2] == 'F') {
        Format = kFormatGif;
        result = ReadGif();
    } else if (sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF && sig[3] >= 0xE0) {
        Format = kFormatJpeg;
        result = ReadJpeg();
    } else if (IsTarga()) {
        reader.SeekTo(0);
        Format = kFormatTarga;
        result = ReadTarga();
    } else if (reader.SeekTo(0), FindJpegStart()) {
        Format = kFormatJpeg;
        result = ReadJpeg();
    } else {
        SetErrorPath(*this, kUnknownType, path);
    }
    std::fclose(File);
    File = nullptr;
    return result;
}
