// The encoder module's entry points as the program holds them, and loading
// the module that provides them.
#pragma once

#include "convert/EncodeJob.h"
#include "platform/ModuleLoader.h"

#include <string>

/// Process-wide because the frame window calls EncoderShow when it gets the focus.
extern EncoderShowFn EncoderShow;
/// Called with the frame window's handle before every job.
extern EncoderOptionFn EncoderOption;

/// The entry points, resolved from the module or given by a test.
struct EncoderEntryPoints {
    EncoderInitFn init = nullptr;
    StartEncoderFn start = nullptr;
    EndEncoderFn end = nullptr;
    EncoderShowFn show = nullptr;
    EncoderOptionFn option = nullptr;
    /// Optional: without it a disc's chapters start at the GOP that holds their first frame.
    EncoderChaptersFn chapters = nullptr;
    /// Optional: without it the pieces of a split output are not known, and make no disc image.
    EncoderFilesWrittenFn filesWritten = nullptr;
    /// Optional: without it every job is coded at its type's own rates.
    EncoderRatesFn rates = nullptr;
    /// Optional: without it every job is coded in one pass.
    EncoderPassFn pass = nullptr;
    /// Optional: without it a DVD carries no subpicture streams.
    EncoderSubpicturesFn subpictures = nullptr;
};

/// Environment variable that names another encoder module to load (tests use it).
inline constexpr const char* kEncoderModuleVariable = "QUENBAR_ENCODER";
/// Folder of an installed program's module, relative to the executable's folder.
inline constexpr const char* kInstalledModuleFolder = "/../lib/quenbar/";
/// The module to load: QUENBAR_ENCODER when set, else rendrel.so beside the
/// executable (the build tree), else the one in the installed library folder;
/// when neither exists, the path beside the executable, so the load names it.
const char* EncoderModulePath();

/// Loads the module at EncoderModulePath() and looks up its entry points by name; an
/// entry point the module does not export stays null, for the caller to name. Null, with the
/// system's text for the cause in errorText, when the module cannot be loaded.
ModuleHandle LoadEncoderModule(EncoderEntryPoints& points, std::string& errorText);
