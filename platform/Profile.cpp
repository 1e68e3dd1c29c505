/*
 * Reads and rewrites an INI text file one line at a time. Each read or write loads the whole file
 * again through ReadLines and keeps nothing in memory between calls, so a change made by another
 * program shows at the next call. Each line is tried as a section header first and only then as a
 * key, with a flag carrying whether the current section is the wanted one. A file that cannot be
 * opened gives no lines, so readers fall back to their default or an empty list, and the writer
 * starts from an empty file.
 */
#include "platform/Profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The cast matters: isspace is undefined for negative values, which bytes above 127 can be
    // where char is signed.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

/// The section name of a "[name]" line, or nothing when the line is not a header.
bool SectionOf(const std::string& line, std::string& name)
{
    std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return false;
    std::size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    // Whatever follows the first ']' is ignored, so "[ Main ] x" names the section "Main" and "[]"
    // gives an empty name.
    name = Trim(trimmed.substr(1, close - 1));
    return true;
}

/// Splits "key=value"; false for lines without '='.
bool KeyOf(const std::string& line, std::string& key, std::string& value)
{
    // Only the first '=' splits, so a value may hold more of them: "a=b=c" gives key "a" and value
    // "b=c".
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return true;
}

// Section and key names compare without regard to case, as the Windows profile does.
bool SameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the '\r' of a CRLF line in place; dropping it makes both kinds of file
        // read alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string ProfilePath()
{
    // A variable that is set but empty counts as unset, here and for the next one.
    if (const char* explicitPath = std::getenv("QUENBAR_PROFILE"); explicitPath && *explicitPath)
        return explicitPath;
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && *configHome)
        return std::string(configHome) + "/quenbar.ini";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/quenbar.ini";
}

int ProfileReadInt(const std::string& path, const std::string& section, const std::string& key,
                   int defaultValue)
{
    std::string current;
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        if (SectionOf(line, current)) {
            // The search goes on past the end of the section, so a section that appears twice is
            // looked through in both places and the first matching key wins.
            inSection = SameName(current, section);
            continue;
        }
        std::string name;
        std::string value;
        if (!inSection || !KeyOf(line, name, value) || !SameName(name, key))
            continue;
        // Base 10 stops at the first character that is not a digit, so "0x10" reads 0; a leading
        // sign is accepted.
        return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
    return defaultValue;
}

bool ProfileWriteString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value)
{
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = key + "=" + value;

    std::string current;
    bool inSection = false;
    std::ptrdiff_t sectionEnd = -1; // index after the section's last non-blank line
    bool written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (SectionOf(lines[i], current)) {
            // Only the first section of that name is edited. A key added there still takes effect,
            // since reading from the top meets it before any repeat further down.
            if (inSection)
                break;
            inSection = SameName(current, section);
            // Starting just below the header lets a section without entries take its first key
            // there.
            if (inSection)
                sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
            continue;
        }
        if (!inSection)
            continue;
        std::string name;
        std::string oldValue;
        if (KeyOf(lines[i], name, oldValue) && SameName(name, key)) {
            // The whole line is replaced, so the key takes the caller's spelling and blanks around
            // '=' go.
            lines[i] = entry;
            written = true;
        } else if (!Trim(lines[i]).empty()) {
            // Blank lines do not move the mark. With "[A]", "x=1", "", "[B]" it stays at 2, so a
            // new key goes in right after "x=1" and the blank line still parts the sections.
            sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
        }
    }
    if (!written) {
        if (sectionEnd >= 0) {
            lines.insert(lines.begin() + sectionEnd, entry);
        } else {
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }

    // The error is not looked at here: without the folder, opening the temporary file fails and
    // that is reported below.
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);

    // Placed beside the profile because rename cannot move a file from one file system to another.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        // Flushing first brings errors of buffered writes into the stream's state before it is
        // tested. The block then closes the file ahead of the rename.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> ProfileSectionNames(const std::string& path)
{
    std::vector<std::string> names;
    std::string name;
    for (const std::string& line : ReadLines(path))
        if (SectionOf(line, name))
            names.push_back(name);
    return names;
}

std::vector<std::pair<std::string, std::string>> ProfileReadSection(const std::string& path,
                                                                    const std::string& section)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::string current;
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        if (SectionOf(line, current)) {
            inSection = SameName(current, section);
            continue;
        }
        std::string key;
        std::string value;
        // An entry with an empty value is kept, a line such as "=x" is not, and a repeated key is
        // listed each time.
        if (inSection && KeyOf(line, key, value) && !key.empty())
            entries.emplace_back(key, value);
    }
    return entries;
}
