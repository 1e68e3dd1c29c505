// quenbar-cli: the converter's logic without a window.
#include "tools/CliCommands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

constexpr Subcommand kSubcommands[] = {
    {"image", RunImageCommand, "image IN OUT.ppm"},
    {"probe", RunProbeCommand, "probe FILE"},
    {"convert", RunConvertCommand,
     "convert [--type vcd|svcd|dvd] [--pal|--ntsc] [--split MB] [--batch] [--output FILE] [--disc] [--disc-folder] [--volume NAME] INPUT..."},
};

int PrintUsage()
{
    std::fprintf(stderr, "usage:\n");
    for (const Subcommand& command : kSubcommands)
        std::fprintf(stderr, "  quenbar-cli %s\n", command.usage);
    return 2;
}

} // namespace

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
