// What every test suite needs to use real tools: running a program with an
// argument vector and a temporary folder that cleans up after itself.
#pragma once

#include <string>
#include <vector>

/// Output of a program run with an argument vector.
struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs a program with an argument vector (no shell), with the extra environment
/// entries ("NAME=value") given, and collects its exit code and both outputs.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

/// A fresh temporary folder, removed with its contents at the end of the scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    /// Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path;
};
