/*
 * Cuts paths at their last '/' and last '.', taking FolderPart's length as the start of the name,
 * and builds and recognises numbered piece names from the same cut.
 */
#include "platform/FileNameParts.h"

std::string LastPathPart(const std::string& path)
{
    return path.substr(FolderPart(path).size());
}

std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::size_t ExtensionDot(const std::string& path)
{
    const std::size_t nameStart = FolderPart(path).size();
    const std::size_t dot = path.rfind('.');
    // In "a.b/c" the dot at 1 lies before nameStart 4, and in "a/.b" it equals nameStart 2, so
    // neither counts.
    if (dot == std::string::npos || dot <= nameStart)
        return std::string::npos;
    return dot;
}

std::string WithoutExtension(const std::string& path)
{
    const std::size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string SplitPieceName(const std::string& target, int pieceNumber)
{
    std::size_t dot = ExtensionDot(target);
    // Without an extension the number goes at the end: "out" and 2 give "out_2".
    if (dot == std::string::npos)
        dot = target.size();
    return target.substr(0, dot) + "_" + std::to_string(pieceNumber) + target.substr(dot);
}

bool IsSplitPieceName(const std::string& name, const std::string& targetName)
{
    std::size_t dot = ExtensionDot(targetName);
    if (dot == std::string::npos)
        dot = targetName.size();
    const std::string stem = targetName.substr(0, dot) + "_";
    const std::string extension = targetName.substr(dot);
    // The length check comes first: it leaves at least one character for the number and keeps the
    // subtraction below from wrapping.
    if (name.size() <= stem.size() + extension.size() || name.compare(0, stem.size(), stem) != 0
        || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::string number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (number[0] == '0')
        return false;
    // Checked as text, so a number of any length cannot overflow.
    for (char c : number)
        if (c < '0' || c > '9')
            return false;
    return true;
}
