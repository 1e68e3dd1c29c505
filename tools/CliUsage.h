// How quenbar-cli shows the ways of calling its subcommands: each subcommand
// declares its forms once, and both the tool's overview and the subcommand's
// own usage are printed from them.
#pragma once

#include <string>
#include <vector>

/// One way of calling a subcommand: its name and its arguments as the usage shows them. An
/// argument in brackets may be left out; an argument is never split across lines.
struct UsageForm {
    std::string command;
    std::vector<std::string> arguments;
};

/// The subcommand's usage as it prints it after a wrong argument: "usage: quenbar-cli " before
/// the first form, the others under it, each wrapped at kUsageWidth columns with its further
/// lines under its first argument.
std::string CommandUsage(const std::vector<UsageForm>& forms);

/// A form on one line, "quenbar-cli NAME ARGUMENTS...", as the tool's overview lists it.
std::string UsageLine(const UsageForm& form);
