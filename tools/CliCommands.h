// The subcommands of quenbar-cli, one file each. Each takes the arguments after
// its own name and returns the process exit code.
#pragma once

int RunImageCommand(int argc, char** argv);
int RunProbeCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
