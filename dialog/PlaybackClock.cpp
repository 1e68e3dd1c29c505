/*
 * Reads the steady clock in whole milliseconds through one shared object, so changes to the system
 * time don't disturb pacing.
 */
#include "dialog/PlaybackClock.h"

#include <chrono>

namespace {

class SteadyPlaybackClock final : public IPlaybackClock {
public:
    int64_t TickCount() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

IPlaybackClock& SystemPlaybackClock()
{
    static SteadyPlaybackClock clock;
    return clock;
}
