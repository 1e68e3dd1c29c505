// Opening a video file as an input and probing its format.
#pragma once

/// Where the user is sent for a decoder when no frame rate can be found.
inline constexpr const char* kDecoderDownloadUrl = "https://ffdshow-tryout.sourceforge.net/";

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
