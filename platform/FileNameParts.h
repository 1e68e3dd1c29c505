// The parts of a path, and where a file name's extension begins: only the last
// part of a path is looked at, so a dot in a folder name ("photos.2024/a") never
// starts an extension. The names of a split output's pieces follow from it; the
// encoder module builds this file in, so the program and the module name them alike.
#pragma once

#include <cstddef>
#include <string>

/// The last part of path: the name after its final '/', or path itself without one.
std::string LastPathPart(const std::string& path);
/// The folder part of path up to and with its final '/'; empty for a name without a folder.
std::string FolderPart(const std::string& path);
/// Position of the '.' that starts the extension of path's last part; npos when that part
/// has none. A dot that starts the name (".hidden") marks a hidden file, not an extension.
std::size_t ExtensionDot(const std::string& path);
/// path without the extension of its last part.
std::string WithoutExtension(const std::string& path);
/// The name of piece pieceNumber (from 1) of a split output: name_1.ext, name_2.ext ...,
/// as the encoder names them.
std::string SplitPieceName(const std::string& target, int pieceNumber);
/// True when name (a last part, no folder) is a piece name of the output whose last part is
/// targetName: the stem, '_', a whole number from 1 written without leading zeros, the extension.
bool IsSplitPieceName(const std::string& name, const std::string& targetName);
