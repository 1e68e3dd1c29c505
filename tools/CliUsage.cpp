/*
 * Builds usage text from the declared forms, either wrapped for a subcommand's own help or on one
 * line for a listing. Both return the text and leave printing to the caller.
 */
#include "tools/CliUsage.h"

namespace {

/// Columns a usage line may fill before its next argument goes on a line of its own.
constexpr std::size_t kUsageWidth = 120;

constexpr const char* kFirstLead = "usage: ";
constexpr const char* kFurtherLead = "       ";

} // namespace

std::string CommandUsage(const std::vector<UsageForm>& forms)
{
    std::string text;
    for (const UsageForm& form : forms) {
        std::string line = std::string(text.empty() ? kFirstLead : kFurtherLead) + "quenbar-cli " + form.command;
        // For "usage: quenbar-cli probe" the line has 24 characters, so indent is 25; 24 spaces
        // plus the argument's own leading space line up with it.
        const std::size_t indent = line.size() + 1;
        bool lineHasArgument = false;
        for (const std::string& argument : form.arguments) {
            // A line's first argument is never moved down, so an overlong one overruns the width.
            if (lineHasArgument && line.size() + 1 + argument.size() > kUsageWidth) {
                text += line + "\n";
                line = std::string(indent - 1, ' ');
            }
            line += " " + argument;
            lineHasArgument = true;
        }
        text += line + "\n";
    }
    return text;
}

std::string UsageLine(const UsageForm& form)
{
    std::string line = "quenbar-cli " + form.command;
    for (const std::string& argument : form.arguments)
        line += " " + argument;
    return line;
}
