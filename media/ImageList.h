// Image lists: text files naming one image per line, each line one source frame.
#pragma once

#include <cstdio>

inline constexpr const char* kImageListCaption = "open file list error";
/// Size of the line buffer: a name has at most 259 characters; a longer line is read in pieces,
/// each of which counts as a line.
inline constexpr int kListLineSize = 260;

/// Adds the list at index inputCount, selected, with its file left open; true on success.
/// The first image is loaded into the host's frame buffer to learn the frame size.
bool OpenImageList(const char* path);
/// Opens the list file of record index in text mode; true at once when it is open.
bool OpenListFile(int index);
/// Closes the list file of record index when it is open.
void CloseListFile(int index);

/// Reads the next line (or piece of a line) of a list file like a text-mode fgets: at most
/// kListLineSize - 1 characters, the line feed kept, a CR LF read as LF. False at the end.
bool ReadListLine(FILE* file, char line[kListLineSize]);
/// The path of the image a list line names: the line up to its first line feed, looked up in
/// the list's folder of record index unless it contains a '/'.
void ResolveListImagePath(int index, const char* line, char* path, int pathSize);
