// Follows the timestamp jumps of a file through its packets: appended transport
// streams start their clock again, recorders reset it, and a 33-bit clock wraps.
// After a jump every stream's timestamps are moved by one offset so that the
// packets after the jump continue where the stream stood before it. The rule
// depends only on the packets seen, so two readers of one file that see the
// same packets in the same order agree on every offset.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

class TimestampFollower {
public:
    /// Jumps are looked for only in formats whose clock may jump (transport and program
    /// streams); in others the timestamps pass unchanged.
    void Reset(const AVFormatContext* format);
    /// Moves packet's timestamps by the offset in force, after updating it.
    void Follow(AVPacket* packet, const AVStream* stream);
    /// Offset in force, in 100-nanosecond units.
    int64_t Offset() const { return offset; }

private:
    struct StreamClock {
        int64_t nextTime = AV_NOPTS_VALUE;
        int64_t lastTime = AV_NOPTS_VALUE;
        /// The stream's first packet after another stream's jump is taken as it is.
        bool resync = false;
    };
    bool enabled = false;
    int64_t offset = 0;
    std::vector<StreamClock> clocks;
};
