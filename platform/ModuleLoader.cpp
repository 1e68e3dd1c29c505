#include "platform/ModuleLoader.h"
#include "platform/FileNameParts.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

ModuleHandle LoadModule(const char* path, std::string& errorText)
{
    // RTLD_NOW: a module with unresolved symbols fails here, where the caller
    // can report it, rather than in the middle of a job.
    ModuleHandle module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* cause = dlerror();
        errorText = cause ? cause : "The module could not be loaded.";
    }
    return module;
}

void* FindModuleSymbol(ModuleHandle module, const char* name)
{
    return module ? dlsym(module, name) : nullptr;
}

void UnloadModule(ModuleHandle module)
{
    if (module)
        dlclose(module);
}

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string folder = FolderPart(std::string(path, static_cast<std::size_t>(length)));
    return folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1);
}
