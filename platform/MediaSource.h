// Finding what the readers need to know of a media file before they read
// (platform/SourceFile.h): its layout, read from the container or, when the
// container cannot be trusted, by reading the file once.
#pragma once

#include "platform/SourceFile.h"

/// The layout of path. The length is taken from the container when it states one the streams
/// cannot contradict, else found by reading every packet once; the result is remembered for the
/// file (same path, size and modification time), so a file is scanned at most once.
/// False, with the failure recorded, when the reads were cancelled (nothing is remembered then),
/// when the file cannot be opened, holds neither a video nor
/// an audio stream that a decoder opens for, or its packets carry no time.
bool FindMediaLayout(const char* path, MediaLayout& layout);
