// The clock a preview playback paces its frames by: a tick count in
// milliseconds. Tests put a clock of their own in its place.
#pragma once

#include <cstdint>

class IPlaybackClock {
public:
    virtual ~IPlaybackClock() = default;
    /// Milliseconds since an arbitrary start; never goes back.
    virtual int64_t TickCount() = 0;
};

/// The system's monotonic clock.
IPlaybackClock& SystemPlaybackClock();
