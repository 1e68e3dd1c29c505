// quenbar-cli: the converter's logic without a window.
#include "tools/CliCommands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    /// The forms the subcommand declares for its own usage.
    const std::vector<UsageForm>& (*usage)();
};

// The order here is the order of the usage listing; a new subcommand needs only a row.
constexpr Subcommand kSubcommands[] = {
    {"image", RunImageCommand, ImageUsage},
    {"probe", RunProbeCommand, ProbeUsage},
    {"convert", RunConvertCommand, ConvertUsage},
};

// Returns the status for a wrong call, so main can pass it straight on.
int PrintUsage()
{
    std::fprintf(stderr, "usage:\n");
    for (const Subcommand& command : kSubcommands)
        for (const UsageForm& form : command.usage())
            std::fprintf(stderr, "  %s\n", UsageLine(form).c_str());
    return 2;
}

} // namespace

// The subcommand sees only its own arguments: for "quenbar-cli probe a.mp4" argc is 3, and
// RunProbeCommand gets 1 with argv[0] as "a.mp4".
int main(int argc, char** argv)
{
    if (argc < 2)
        return PrintUsage();
    for (const Subcommand& command : kSubcommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 2, argv + 2);
    }
    return PrintUsage();
}
