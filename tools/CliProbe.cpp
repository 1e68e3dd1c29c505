#include "tools/CliCommands.h"

#include <cstdio>

int RunProbeCommand(int, char**)
{
    std::fprintf(stderr, "not built yet\n");
    return 1;
}
