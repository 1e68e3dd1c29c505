// The options the user set for the components that read inputs, kept in the
// profile beside the main settings: one section per component, named after the
// program, the kind and the library's name ("QUENBAR 2.02 decoder h264"), with
// one key per option. The main section stays as it is.
#pragma once

#include <string>

/// The profile section of a component: appTitle, then the kind ("demuxer" or "decoder"), then
/// the library's name, separated by blanks.
std::string ComponentSection(const std::string& kind, const std::string& component);

/// Reads every component section of the profile into the saved component options (those of
/// earlier runs are replaced), so that the readers apply them when they open such a component.
void ReadComponentSettings();

/// Writes one option of a component to the profile; false when the profile cannot be written.
bool WriteComponentSetting(const std::string& kind, const std::string& component, const std::string& option,
                           const std::string& value);
