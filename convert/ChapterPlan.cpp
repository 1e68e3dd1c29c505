/*
 * Settles the spacing of timed chapters, then merges their frames with the input starts into one
 * sorted list without duplicates.
 */
#include "convert/ChapterPlan.h"

#include <algorithm>
#include <cmath>

double ChapterMinutes(double minutes, bool dvdImage, int64_t totalFrames, double frameRate)
{
    if (minutes != kChaptersEveryDefault)
        return minutes;
    const double seconds = frameRate > 0 ? static_cast<double>(totalFrames) / frameRate : 0;
    // The comparison is strict: 15000 frames at 25 a second last exactly 600 s and give 0.
    return dvdImage && seconds > kDefaultChaptersPastMinutes * 60 ? kDefaultChapterMinutes : 0;
}

std::vector<int64_t> ChapterFrames(const std::vector<int64_t>& inputStarts, int64_t totalFrames, double frameRate,
                                   double minutes)
{
    std::vector<int64_t> frames = inputStarts;
    if (minutes > 0 && frameRate > 0) {
        // Each chapter's frame is rounded from its own time, so the steps never drift.
        for (int64_t k = 1;; ++k) {
            const int64_t frame = std::llround(static_cast<double>(k) * minutes * 60 * frameRate);
            if (frame >= totalFrames)
                break;
            // A tiny interval can round to frame 0, which is left out.
            if (frame > 0)
                frames.push_back(frame);
        }
    }
    std::sort(frames.begin(), frames.end());
    // Only equal neighbours are dropped, hence the sort first.
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}
