#include "tools/CliCommands.h"

#include <cstdio>

int RunImageCommand(int, char**)
{
    std::fprintf(stderr, "not built yet\n");
    return 1;
}
