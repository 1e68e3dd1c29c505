// Where a disc title's chapters (DVD) or entry points (VCD, SVCD) start: at each input's
// first frame, and every so many minutes of the title.
#pragma once

#include <cstdint>
#include <vector>

/// --chapters-every when it is not given: the default below applies.
inline constexpr double kChaptersEveryDefault = -1;
/// The default: a chapter every 5 minutes of a DVD title longer than 10 minutes.
inline constexpr double kDefaultChapterMinutes = 5;
inline constexpr double kDefaultChaptersPastMinutes = 10;

/// Minutes between timed chapters of a title of totalFrames at frameRate: minutes itself
/// unless it is kChaptersEveryDefault, then the default for a DVD disc image; 0 for none.
double ChapterMinutes(double minutes, bool dvdImage, int64_t totalFrames, double frameRate);

/// The frames past the first where chapters start: inputStarts (ascending, past 0) and every
/// minutes of the title (0: none), each once, ascending, before totalFrames.
std::vector<int64_t> ChapterFrames(const std::vector<int64_t>& inputStarts, int64_t totalFrames, double frameRate,
                                   double minutes);
