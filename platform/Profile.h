// The user's profile: a plain INI file of [section] headers and key=value
// lines, read and written the way the Windows profile functions do, so that
// any INI reader sees exactly what we wrote (no escaping of blanks).
#pragma once

#include <string>
#include <utility>
#include <vector>

/// Path of the profile file: $QUENBAR_PROFILE when set, else
/// $XDG_CONFIG_HOME/quenbar.ini, else ~/.config/quenbar.ini.
std::string ProfilePath();

/// Reads key in section as a decimal integer; defaultValue when the file, the
/// section or the key is missing. Like the Windows reader, leading digits count
/// ("7x" reads 7) and a value without digits reads 0.
int ProfileReadInt(const std::string& path, const std::string& section, const std::string& key,
                   int defaultValue);

/// Sets key in section to value, adding the section or the key when missing and
/// keeping every other line as it was. The file is replaced in one step, so a
/// failed write never leaves a half-written profile. False when it cannot be written.
bool ProfileWriteString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

/// The names of every section of the profile, in file order.
std::vector<std::string> ProfileSectionNames(const std::string& path);

/// Every key and value of section, in file order; empty when the section is missing.
std::vector<std::pair<std::string, std::string>> ProfileReadSection(const std::string& path,
                                                                    const std::string& section);
