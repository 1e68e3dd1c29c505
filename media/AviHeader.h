// Reads the frame rate of the first video stream from a RIFF AVI file's header.
#pragma once

#include <cstdint>

enum class AviHeaderStatus {
    kOk,
    /// The file cannot be read or is not a RIFF AVI file.
    kNotAvi,
    /// The header lists no video stream.
    kNoVideoStream,
    /// The video stream's header is cut short.
    kNoStreamInfo,
};

/// Finds the first 'vids' stream header of path and returns its dwScale and dwRate.
AviHeaderStatus ReadAviVideoRate(const char* path, uint32_t* scale, uint32_t* rate);
