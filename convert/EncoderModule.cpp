#include "convert/EncoderModule.h"

#include "platform/ModuleLoader.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

TMainWindow* mainDialog = nullptr;
EncoderShowFn EncoderShow = nullptr;
EncoderOptionFn EncoderOption = nullptr;

const char* EncoderModulePath()
{
    static std::string path;
    const char* chosen = std::getenv(kEncoderModuleVariable);
    if (chosen && *chosen) {
        path = chosen;
    } else {
        std::string directory = ExecutableDirectory();
        path = directory + "/" + kEncoderModuleName;
        std::string installed = directory + kInstalledModuleFolder + kEncoderModuleName;
        if (access(path.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0)
            path = installed;
    }
    return path.c_str();
}
