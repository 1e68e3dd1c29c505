// The layout of a project file: a 285-byte header, then one 1104-byte record
// image per input (media/MediaFileTable.h writes and reads the images).
#pragma once

#include <cstdint>

/// Bytes of the header: batch field, input count, selection, current frame, output
/// name (260), output width and height, output-refresh flag.
inline constexpr int kProjectHeaderSize = 285;

/// Length of a project file that holds inputs records.
int64_t ProjectFileSize(int inputs);
