// The option values the user chose for the components that read inputs (a
// demuxer or a decoder, by its library name), kept for the run and applied
// whenever such a component is opened. One table for the process: every input
// read by the same kind of component decodes alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// Kinds of component, as the table and the profile name them.
inline constexpr const char* kDemuxerKind = "demuxer";
inline constexpr const char* kDecoderKind = "decoder";

/// One option value of one component.
struct SavedComponentOption {
    std::string kind;
    std::string component;
    std::string option;
    std::string value;
};

/// Sets option of the component (kind, name) to value, as the library writes it.
void SetSavedComponentOption(const std::string& kind, const std::string& component, const std::string& option,
                             const std::string& value);
/// The options saved for (kind, component), as name and value.
std::vector<std::pair<std::string, std::string>> SavedComponentOptions(const std::string& kind,
                                                                       const std::string& component);
/// Every saved option, by kind, component and option.
std::vector<SavedComponentOption> AllSavedComponentOptions();
/// Forgets every saved option.
void ClearSavedComponentOptions();
/// Grows with every change of the table, so that a reader can tell whether its decoder still
/// has the options the table holds.
unsigned SavedComponentOptionsGeneration();
