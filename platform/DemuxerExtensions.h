// The file name extensions this build's FFmpeg can read, for the Open dialog's
// "All supported files" entry.
#pragma once

#include <string>
#include <vector>

/// Every extension (lower case, without the dot, sorted, each once) that one of
/// the demuxers of the linked FFmpeg names, leaving out the raw formats that open only
/// with their picture size or sample format given (.yuv, .rgb, .sw and the like), plus the usual extensions of the
/// MPEG program and transport stream demuxers, which FFmpeg finds by probing
/// and so lists none.
std::vector<std::string> DemuxerExtensions();
