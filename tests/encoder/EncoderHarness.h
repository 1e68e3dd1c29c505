// Loads rendrel.so the way the program does, feeds it synthetic pictures and a
// tone, and runs the real authoring and probing tools on what it writes.
#pragma once

#include "convert/EncodeJob.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace encodertest {

/// The module's five entry points, resolved by name from QUENBAR_BUILD_DIR/rendrel.so.
struct EncoderModule {
    EncoderInitFn init = nullptr;
    EncoderOptionFn option = nullptr;
    StartEncoderFn start = nullptr;
    EncoderShowFn show = nullptr;
    EndEncoderFn end = nullptr;
    void* handle = nullptr;
    std::string error;  ///< dlerror() text when loading failed.
};
/// Loads the module once per process; later calls return the same record.
EncoderModule& LoadEncoderModule();

/// What the synthetic supply does and what it saw.
struct SyntheticSource {
    int width = 352;
    int height = 288;
    /// Frame number whose request fails with videoFailure (-1: none).
    long failAtFrame = -1;
    int videoFailure = kFrameRead;
    /// Audio request (counted from 0) that fails with audioFailure (-1: none).
    long failAtAudioBlock = -1;
    int audioFailure = kAudioNoBlock;
    /// Frame number at which the callback calls EndEncoder, as a closing program would (-1: never).
    long endEncoderAtFrame = -1;
    /// Audio request (counted from 0) at which the callback calls EndEncoder (-1: never).
    long endEncoderAtAudioBlock = -1;
    /// Frame number at which the callback calls StartEncoder again (-1: never).
    long nestedStartAtFrame = -1;
    /// Frame number at which the callback kills its own process, as a crash would (-1: never).
    long killAtFrame = -1;
    /// Frame number whose request succeeds without a picture (-1: none).
    long unusableAtFrame = -1;
    /// Audio request (counted from 0) that succeeds with a byte count that is not the pairs' (-1: none).
    long unusableAtAudioBlock = -1;
    int nestedStartResult = 0;  ///< What that nested call returned.

    long videoRequests = 0;        ///< Frames asked for.
    long audioRequests = 0;        ///< Audio blocks asked for.
    long audioAfterVideo = 0;      ///< Audio blocks asked for after the first frame.
    long framesOutOfOrder = 0;     ///< Requests that were not the next frame number.
    long nextFrame = 0;            ///< Frame number expected next.
};
/// The source the two callbacks below serve; reset it before every job.
SyntheticSource& Source();
/// Moving texture, a white band along the top, a black band along the bottom,
/// and the frame number in large digits; bottom row first.
int SyntheticFrame(unsigned frameNumber, int* stride, uint8_t** pixels);
/// 440 Hz tone in blocks of varying size.
int SyntheticAudio(int ignored, int* sampleCount, int* byteCount, int16_t** buffer);

/// A job for the synthetic source: frames frames, the matching audio at 44100 Hz.
EncodeJob MakeJob(int outputType, bool pal, int width, int height, int frames, const std::string& output);

/// Outside tools run with their messages kept in order with their output: ffmpeg and the
/// authoring tools write what they find wrong on stderr.
inline const ChildOptions kOutputAndErrors{.errorsWithOutput = true};
/// Lines of output that contain WARN or ERR, the way vcdimager and dvdauthor flag problems.
std::vector<std::string> ProblemLines(const std::string& output);

/// The tests' one temporary folder.
using ::TempFolder;

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
long long FileSize(const std::string& path);

} // namespace encodertest
