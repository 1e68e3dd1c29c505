// A test tone read back from a file: one audio stream decoded by ffmpeg at its
// own rate, and how well a sine of a known frequency explains it. A tone that
// comes out at another speed, with samples dropped or repeated, or from
// another stream, leaves a large residue; resampling and coding leave a small one.
#pragma once

#include "support/TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// How a stretch of a decoded stream compares with a sine.
struct ToneFit {
    /// The samples were read.
    bool read = false;
    /// Seconds the stream lasts, decoded.
    double seconds = 0.0;
    /// Peak of the fitted sine (full scale 32768).
    double amplitude = 0.0;
    /// Energy of the fitted sine over that of what is left, in dB.
    double snrDb = 0.0;
};

/// Decodes stream audioStream (0 the first audio stream) of file as mono 16-bit at rate and
/// fits a sine of frequency Hz to the samples from seconds from to seconds to.
inline ToneFit FitTone(const std::string& file, int audioStream, double frequency, int rate, double from, double to)
{
    ToneFit fit;
    const ProgramResult decoded =
        RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:a:" + std::to_string(audioStream), "-ac",
                    "1", "-ar", std::to_string(rate), "-f", "s16le", "-"});
    if (decoded.exitCode != 0)
        return fit;
    std::vector<int16_t> samples(decoded.out.size() / 2);
    std::memcpy(samples.data(), decoded.out.data(), samples.size() * 2);
    fit.seconds = static_cast<double>(samples.size()) / rate;
    const auto first = static_cast<std::size_t>(from * rate);
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    if (first >= end)
        return fit;
    // Least squares over sine and cosine: the phase is whatever the stream has.
    double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0, yy = 0;
    for (std::size_t i = first; i < end; ++i) {
        const double t = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
        const double s = std::sin(t), c = std::cos(t), y = samples[i];
        ss += s * s, cc += c * c, sc += s * c, sy += s * y, cy += c * y, yy += y * y;
    }
    const double det = ss * cc - sc * sc;
    const double a = (sy * cc - cy * sc) / det;
    const double b = (cy * ss - sy * sc) / det;
    const double explained = a * sy + b * cy;
    fit.read = true;
    fit.amplitude = std::hypot(a, b);
    fit.snrDb = 10.0 * std::log10(explained / std::max(yy - explained, 1e-9));
    return fit;
}
