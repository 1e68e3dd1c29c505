// Loading a shared module at run time and looking up its entry points by name.
#pragma once

#include <string>

/// A handle to a loaded module; null when none is loaded.
using ModuleHandle = void*;

/// Loads the module at path; on failure returns null and puts the system's
/// text for the cause into errorText.
ModuleHandle LoadModule(const char* path, std::string& errorText);
/// The address of the exported symbol name, or null when the module lacks it.
void* FindModuleSymbol(ModuleHandle module, const char* name);
/// Unloads a module from LoadModule (null is allowed).
void UnloadModule(ModuleHandle module);
/// The folder of the running executable, without its final '/'.
std::string ExecutableDirectory();
