// The last failure of the stream layer: the step that failed and FFmpeg's own
// text for it, kept for quenbar-cli probe and for the open messages.
#pragma once

#include <string>

/// Records that step failed with FFmpeg error code avError (0 when FFmpeg gave no code).
void RecordMediaFailure(const char* step, int avError = 0);
/// "step: FFmpeg's text" of the last failure, or empty when none was recorded.
std::string LastMediaFailure();
/// Records that no decoder for codec (FFmpeg's short name, "hevc") is installed, so that
/// the open message can name it; also recorded as the last failure.
void RecordMissingDecoder(const char* codec);
/// The codec of the last missing decoder since the last ClearMediaFailure, or empty.
std::string LastMissingDecoder();
/// Forgets the last failure and the missing decoder.
void ClearMediaFailure();
