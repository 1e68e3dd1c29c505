#include "convert/DisplayAspect.h"

#include "convert/EncodeJob.h"
#include "media/MediaFileTable.h"

#include <cstdint>
#include <cstring>
#include <string>

bool ParseAspectChoice(const char* text, AspectChoice& choice)
{
    if (std::strcmp(text, "4:3") == 0)
        choice = AspectChoice::kStandard;
    else if (std::strcmp(text, "16:9") == 0)
        choice = AspectChoice::kWide;
    else if (std::strcmp(text, "auto") == 0)
        choice = AspectChoice::kAutomatic;
    else
        return false;
    return true;
}

namespace {

/// ProbePixelAspect, remembering the last file's answer: the output pane asks at every
/// frame it shows, and a probe opens the file.
bool ProbedPixelAspect(const char* path, int& num, int& den)
{
    static std::string lastPath;
    static bool lastKnown = false;
    static int lastNum = 0;
    static int lastDen = 0;
    if (lastPath != path) {
        lastKnown = ProbePixelAspect(path, &lastNum, &lastDen);
        lastPath = path;
    }
    num = lastNum;
    den = lastDen;
    return lastKnown;
}

} // namespace

bool ShownWide(const MediaFileRecord& record)
{
    // The stored size is the picture as shown, already turned upright.
    const int64_t width = record.surfaceDesc.dwWidth;
    const int64_t height = record.surfaceDesc.dwHeight;
    if (width <= 0 || height <= 0)
        return false;
    int num = 1;
    int den = 1;
    if (record.isMediaFile) {
        // The stream when it is open, else a probe of the file (a batch opens each input
        // only for its own job).
        int n = 0;
        int d = 0;
        const bool known = record.multiMediaStream ? record.multiMediaStream->GetPixelAspect(&n, &d) == S_OK
                                                   : ProbedPixelAspect(record.inputPath, n, d);
        if (known && n > 0 && d > 0) {
            num = n;
            den = d;
        }
    }
    return width * num * kWideShapeDen >= height * den * kWideShapeNum;
}

int ChooseDisplayAspect(AspectChoice choice, int outputType, const MediaFileRecord& first)
{
    if (outputType == kOutputVcd)
        return kDisplayAspect4x3;
    switch (choice) {
    case AspectChoice::kWide:
        return kDisplayAspect16x9;
    case AspectChoice::kAutomatic:
        return ShownWide(first) ? kDisplayAspect16x9 : kDisplayAspect4x3;
    case AspectChoice::kStandard:
        break;
    }
    return kDisplayAspect4x3;
}
