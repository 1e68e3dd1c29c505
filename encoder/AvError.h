// FFmpeg error codes as text for the module's failure messages.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace rendrel {

/// "what: FFmpeg's text for code", or just what when code is 0.
inline std::string WithAvError(const std::string& what, int code)
{
    if (code == 0)
        return what;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

} // namespace rendrel
