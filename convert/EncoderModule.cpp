/*
 * Chooses the encoder module's path, loads it and resolves its entry points into the caller's
 * struct. The path is worked out afresh at each load. The process-wide pointers start null and
 * loading does not set them.
 */
#include "convert/EncoderModule.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

EncoderShowFn EncoderShow = nullptr;
EncoderOptionFn EncoderOption = nullptr;

const char* EncoderModulePath()
{
    // Static so the returned pointer outlives the call; a later call rewrites the string, so copy
    // the text to keep it.
    static std::string path;
    const char* chosen = std::getenv(kEncoderModuleVariable);
    // A variable set to empty text counts as unset.
    if (chosen && *chosen) {
        path = chosen;
    } else {
        std::string directory = ExecutableDirectory();
        path = directory + "/" + kEncoderModuleName;
        // From /opt/q/bin this gives /opt/q/bin/../lib/quenbar/ plus the module name.
        std::string installed = directory + kInstalledModuleFolder + kEncoderModuleName;
        if (access(path.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0)
            path = installed;
    }
    return path.c_str();
}

ModuleHandle LoadEncoderModule(EncoderEntryPoints& points, std::string& errorText)
{
    ModuleHandle module = LoadModule(EncoderModulePath(), errorText);
    // On failure points keeps whatever it held before.
    if (!module)
        return nullptr;
    points.init = reinterpret_cast<EncoderInitFn>(FindModuleSymbol(module, "EncoderInit"));
    points.start = reinterpret_cast<StartEncoderFn>(FindModuleSymbol(module, "StartEncoder"));
    points.end = reinterpret_cast<EndEncoderFn>(FindModuleSymbol(module, "EndEncoder"));
    points.show = reinterpret_cast<EncoderShowFn>(FindModuleSymbol(module, "EncoderShow"));
    points.option = reinterpret_cast<EncoderOptionFn>(FindModuleSymbol(module, "EncoderOption"));
    points.chapters = reinterpret_cast<EncoderChaptersFn>(FindModuleSymbol(module, "EncoderChapters"));
    points.filesWritten = reinterpret_cast<EncoderFilesWrittenFn>(FindModuleSymbol(module, "EncoderFilesWritten"));
    points.rates = reinterpret_cast<EncoderRatesFn>(FindModuleSymbol(module, "EncoderRates"));
    points.pass = reinterpret_cast<EncoderPassFn>(FindModuleSymbol(module, "EncoderPass"));
    points.subpictures = reinterpret_cast<EncoderSubpicturesFn>(FindModuleSymbol(module, "EncoderSubpictures"));
    return module;
}
