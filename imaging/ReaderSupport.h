// What every image reader shares: the one checked way to read the image file,
// little-endian field access, the reader messages and the size check that
// runs before a header's size becomes an allocation.
#pragma once

#include "frame/TBaseDib.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr const char* kPrematureEnd = "Premature end of file";
inline constexpr const char* kUnsupportedHeader = "Unsupported image header";

/// Reads from the image file. Every read says whether all it asked for arrived;
/// none assumes the file is long enough. The readers run on one thread, so the
/// stream's lock is skipped.
class CheckedReader {
public:
    explicit CheckedReader(FILE* file) : file(file) {}

    /// Reads exactly count bytes; false on a short read.
    bool Read(void* target, std::size_t count)
    {
        return fread_unlocked(target, 1, count, file) == count;
    }
    /// Reads up to count bytes and returns how many arrived.
    std::size_t ReadSome(void* target, std::size_t count)
    {
        return fread_unlocked(target, 1, count, file);
    }
    /// Reads one byte; false at the end of the file.
    bool Byte(uint8_t& value)
    {
        int c = getc_unlocked(file);
        if (c == EOF)
            return false;
        value = static_cast<uint8_t>(c);
        return true;
    }
    /// Moves by offset bytes from the current position.
    bool Skip(long offset) { return std::fseek(file, offset, SEEK_CUR) == 0; }
    /// Moves to an absolute offset.
    bool SeekTo(long offset) { return std::fseek(file, offset, SEEK_SET) == 0; }
    /// Moves to offset bytes before the end of the file.
    bool SeekFromEnd(long offset) { return std::fseek(file, -offset, SEEK_END) == 0; }

private:
    FILE* file;
};

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/// Copies text into the buffer's ErrorText, cut to fit.
void SetErrorText(TBaseDib& dib, const char* text);
/// Formats a message with one path into ErrorText, cut to fit.
void SetErrorPath(TBaseDib& dib, const char* format, const char* path);

/// Sets ErrorText and returns result, so that a reader reports each failure in
/// one line: `return Fail(*this, kPrematureEnd);`. A reader whose data ends
/// after it stored rows passes true: the partial picture stands, with the text.
inline bool Fail(TBaseDib& dib, const char* text, bool result = false)
{
    SetErrorText(dib, text);
    return result;
}

/// Checks a size claimed by a file header before it becomes a block: a width or
/// height below 1 gives badSizeMessage, a block too large to allocate gives
/// "Insufficient memory to load image". True when the size can be loaded.
bool CheckImageSize(TBaseDib& dib, int64_t width, int64_t height, int bitsPerPixel,
                    const char* badSizeMessage);
