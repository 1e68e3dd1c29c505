// Image lists: text files naming one image per line, each line one source frame.
#pragma once

#include "media/ListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct MediaFileRecord;

/// A line whose image path does not fit a path buffer: list, line number, bytes, limit.
inline constexpr const char* kListLineTooLongFormat =
    "%s, line %d: the image path has %zu bytes, more than the %d a path may have.";
/// A list that has fewer images than its record counts (it changed after it was opened).
inline constexpr const char* kListTooShortFormat = "%s: the list has no image for frame %d.";

/// Adds the list at index inputCount, selected, with its file left open; true on success.
/// The first image is loaded into the host's frame buffer to learn the frame size.
bool OpenImageList(const char* path);

/// What reading a list for its next image found.
enum class ListRead { kName, kEnd, kTooLong };

/// One image of a list as its line names it.
struct ListEntry {
    /// The name as written on the line, without its line end.
    std::string name;
    /// The path of the image: the name looked up in the list's folder unless it holds a '/'.
    std::string path;
    /// Bytes of that path; more than fit a path buffer when the read was kTooLong.
    std::size_t pathLength = 0;
    /// Line of the list file the name was read from, counting every line from 1.
    int32_t line = 0;
};

/// Reads the next image of the list file of record, passing over blank lines (empty, or
/// blanks only), which name no image and are no frame. entry.line goes on counting from
/// its value. kTooLong when the path the line names would not fit a path buffer; the rest of
/// that line is read, and entry.name and entry.path hold its start.
ListRead ReadListEntry(const MediaFileRecord& record, ListEntry& entry);
/// Reads the list file of record to the image of frame (counting from 0): on from where the
/// last search of that file left it when frame lies at or after that one and nothing has moved
/// the file since, else from its start, so a job that takes a list's frames in order reads it
/// once. False when the file cannot be rewound.
bool FindListEntry(const MediaFileRecord& record, int32_t frame, ListEntry& entry, ListRead& found);
/// The one-line message of a list line: "list, line n: text".
std::string ListLineMessage(const MediaFileRecord& record, int32_t line, const std::string& text);
/// The message for a read that was not kName: the path too long, or the list too short.
std::string ListReadFailure(const MediaFileRecord& record, ListRead found, const ListEntry& entry, int32_t frame);
