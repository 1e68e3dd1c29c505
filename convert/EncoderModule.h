// The encoder module's entry points as the program holds them, and the
// pointer through which the module's callbacks reach the main dialog.
#pragma once

#include "convert/EncodeJob.h"

class TMainWindow;

/// The main dialog, set by its SetupWindow; the callbacks reach it through this.
extern TMainWindow* mainDialog;

/// Process-wide because the frame window calls EncoderShow when it gets the focus.
extern EncoderShowFn EncoderShow;
/// Called with the frame window's handle before every job.
extern EncoderOptionFn EncoderOption;

/// The five entry points, resolved from the module or given by a test.
struct EncoderEntryPoints {
    EncoderInitFn init = nullptr;
    StartEncoderFn start = nullptr;
    EndEncoderFn end = nullptr;
    EncoderShowFn show = nullptr;
    EncoderOptionFn option = nullptr;
};

/// Environment variable that names another encoder module to load (tests use it).
inline constexpr const char* kEncoderModuleVariable = "QUENBAR_ENCODER";
/// Folder of an installed program's module, relative to the executable's folder.
inline constexpr const char* kInstalledModuleFolder = "/../lib/quenbar/";
/// The module to load: QUENBAR_ENCODER when set, else rendrel.so beside the
/// executable (the build tree), else the one in the installed library folder;
/// when neither exists, the path beside the executable, so the load names it.
const char* EncoderModulePath();

/// The callbacks handed to the module with every job.
int VideoFrameCallback(unsigned frameNumber, int* stride, uint8_t** pixels);
int AudioSampleCallback(int ignored, int* sampleCount, int* byteCount, int16_t** buffer);
