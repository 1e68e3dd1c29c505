/*
 * Carries component options between the profile and the saved options held in memory. Reading goes
 * through the profile's sections, picks out component sections by their prefix and stores their
 * keys; writing builds the same name and changes the profile, not the options in memory.
 * ComponentOfSection undoes ComponentSection, so the two must change together.
 */
#include "app/ComponentSettings.h"

#include "app/AppState.h"
#include "platform/Profile.h"
#include "platform/SavedComponentOptions.h"

namespace {

/// The kind and name of a component section; false for any other section.
bool ComponentOfSection(const std::string& section, std::string& kind, std::string& component)
{
    for (const char* candidate : {kDemuxerKind, kDecoderKind}) {
        const std::string prefix = std::string(appTitle) + " " + candidate + " ";
        // The name must be longer than the prefix, so a section without a component name is
        // refused. appTitle followed by " decoder h264" gives "h264".
        if (section.size() > prefix.size() && section.compare(0, prefix.size(), prefix) == 0) {
            kind = candidate;
            component = section.substr(prefix.size());
            return true;
        }
    }
    return false;
}

} // namespace

std::string ComponentSection(const std::string& kind, const std::string& component)
{
    return std::string(appTitle) + " " + kind + " " + component;
}

void ReadComponentSettings()
{
    const std::string path = ProfilePath();
    // Clearing first keeps options since removed from the profile from surviving a second read.
    ClearSavedComponentOptions();
    for (const std::string& section : ProfileSectionNames(path)) {
        std::string kind;
        std::string component;
        if (!ComponentOfSection(section, kind, component))
            continue;
        for (const auto& [option, value] : ProfileReadSection(path, section))
            SetSavedComponentOption(kind, component, option, value);
    }
}

bool WriteComponentSetting(const std::string& kind, const std::string& component, const std::string& option,
                           const std::string& value)
{
    return ProfileWriteString(ProfilePath(), ComponentSection(kind, component), option, value);
}
