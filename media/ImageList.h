// Image lists: text files naming one image per line, each line one source frame.
#pragma once

inline constexpr const char* kImageListCaption = "open file list error";

/// Adds the list at index inputCount, selected, with its file left open; true on success.
/// The first image is loaded into the host's frame buffer to learn the frame size.
bool OpenImageList(const char* path);
/// Opens the list file of record index in text mode; true at once when it is open.
bool OpenListFile(int index);
/// Closes the list file of record index when it is open.
void CloseListFile(int index);
