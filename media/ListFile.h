// The file of an image list: opened in text mode for frame supply and closed
// with its input.
#pragma once

inline constexpr const char* kImageListCaption = "open file list error";

/// Opens the list file of record index in text mode; true at once when it is open.
bool OpenListFile(int index);
/// Closes the list file of record index when it is open.
void CloseListFile(int index);
