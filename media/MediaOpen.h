// Opening a video file as an input and probing its format.
#pragma once

/// The help page the user is sent to when a decoder is missing.
inline constexpr const char* kDecoderHelpPage = "troubleshooting.html";
/// What brings the decoders FFmpeg leaves out of its default build on Debian.
inline constexpr const char* kDecoderPackageAdvice =
    "Please install the Debian package libavcodec-extra59 (sudo apt install libavcodec-extra), which brings "
    "the decoders the default FFmpeg libraries leave out.";

/// Shown while opening with "editFilters" set when the file's components cannot be listed.
inline constexpr const char* kNoFilterGraphMessage = "Unable to get filter graph";

/// Adds the video file at index inputCount, probed and selected; true when it was added.
/// The caller then adds the path to the input list, which counts the input.
bool OpenMediaFile(const char* path);
/// Builds the stream objects of record index and fills its format fields. On false some
/// stream objects may be set; the caller releases them with CloseMediaInput.
bool ProbeMediaFile(int index);
/// Fills timePerFrame and duration of record index when a light probe finds them.
bool ProbeWithFilterGraph(int index);
/// Reads timePerFrame of record index from the first video stream of its AVI header.
bool ProbeAviHeader(int index);
