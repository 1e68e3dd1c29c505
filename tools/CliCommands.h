// The subcommands of quenbar-cli, one file each. Each takes the arguments after
// its own name and returns the process exit code, and declares the forms its
// usage shows.
#pragma once

#include "tools/CliUsage.h"

#include <vector>

int RunImageCommand(int argc, char** argv);
int RunProbeCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);

const std::vector<UsageForm>& ImageUsage();
const std::vector<UsageForm>& ProbeUsage();
const std::vector<UsageForm>& ConvertUsage();
