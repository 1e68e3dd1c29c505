#include "convert/EncoderModule.h"

#include "platform/ModuleLoader.h"

#include <cstdlib>
#include <string>

TMainWindow* mainDialog = nullptr;
EncoderShowFn EncoderShow = nullptr;
EncoderOptionFn EncoderOption = nullptr;

const char* EncoderModulePath()
{
    static std::string path;
    const char* chosen = std::getenv(kEncoderModuleVariable);
    if (chosen && *chosen)
        path = chosen;
    else
        path = ExecutableDirectory() + "/" + kEncoderModuleName;
    return path.c_str();
}
