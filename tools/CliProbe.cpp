// quenbar-cli probe FILE: opens FILE as the program opens an input and prints its record.
#include "tools/CliCommands.h"

#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"
#include "media/MediaOpen.h"
#include "platform/MediaFailure.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

/// The program's test for an image list: ".lst" anywhere in the path, in any case.
bool IsImageListPath(const char* path)
{
    std::string lower(path);
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // non-ASCII byte in a path can be.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The match is not tied to the end of the path: "Clips/A.LST" is a list, and so are
    // "a.lst.mp4" and a plain file inside a folder named "x.lst".
    return lower.find(".lst") != std::string::npos;
}

// Prints one key=value pair per line on stdout, with flags as 0 or 1.
void PrintRecord(const MediaFileRecord& r)
{
    std::printf("inputPath=%s\n", r.inputPath);
    std::printf("isMediaFile=%d\n", r.isMediaFile ? 1 : 0);
    std::printf("width=%d\n", r.width());
    std::printf("height=%d\n", r.height());
    // Seventeen significant digits let a reader get back exactly the same double.
    std::printf("frameRate=%.17g\n", r.frameRate);
    std::printf("timePerFrame=%" PRId64 "\n", r.timePerFrame);
    std::printf("duration=%" PRId64 "\n", r.duration);
    std::printf("firstFrame=%d\n", r.firstFrame);
    std::printf("lastFrame=%d\n", r.lastFrame);
    std::printf("frameCount=%d\n", r.frameCount);
    std::printf("hasAudio=%d\n", r.hasAudio ? 1 : 0);
    std::printf("nChannels=%u\n", static_cast<unsigned>(r.audioFormat.nChannels));
    std::printf("nSamplesPerSec=%u\n", static_cast<unsigned>(r.audioFormat.nSamplesPerSec));
    std::printf("wBitsPerSample=%u\n", static_cast<unsigned>(r.audioFormat.wBitsPerSample));
    std::printf("sampleCount=%d\n", r.sampleCount);
    std::printf("samplesPerFrame=%d\n", r.samplesPerFrame);
    std::printf("bytesPerSample=%d\n", r.bytesPerSample);
    std::printf("audioBufferSize=%d\n", r.audioBufferSize);
    std::printf("bitsPerPixel=%d\n", r.bitsPerPixel);
    std::printf("listFolder=%s\n", r.listFolder);
}

} // namespace

const std::vector<UsageForm>& ProbeUsage()
{
    static const std::vector<UsageForm> forms = {{"probe", {"FILE"}}};
    return forms;
}

// Returns 2 for a wrong argument count, 1 when the file does not open and 0 once the record is
// printed.
int RunProbeCommand(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs(CommandUsage(ProbeUsage()).c_str(), stderr);
        return 2;
    }
    const char* path = argv[0];
    // The record is read from slot 0 below, so the table is cleared before the open.
    ClearMediaFileTable();
    const bool opened = IsImageListPath(path) ? OpenImageList(path) : OpenMediaFile(path);
    if (!opened) {
        // Without a recorded reason nothing is printed, and only the exit status 1 tells of the
        // failure.
        const std::string reason = LastMediaFailure();
        if (!reason.empty())
            std::fprintf(stderr, "probe: %s\n", reason.c_str());
        return 1;
    }
    // Counted as the input list would count it, so that closing finds it.
    ++inputCount;
    // Printing comes before CloseAllInputs, while the input is still open.
    PrintRecord(MediaFileTable[0]);
    std::fflush(stdout);
    CloseAllInputs();
    return 0;
}
