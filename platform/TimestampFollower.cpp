/*
 * Keeps a clock per stream in 100-nanosecond units, compares each packet with where its stream
 * should continue, and folds a jump into one offset shared by the streams. Reset must come before
 * the first packet: it decides whether Follow acts at all and forgets earlier clocks.
 */
#include "platform/TimestampFollower.h"

namespace {

constexpr AVRational kUnits{1, 10'000'000};
/// A forward step longer than this is a jump, not a gap in the recording.
constexpr int64_t kForwardJump = 10 * 10'000'000LL;
/// A step back longer than this is a jump.
constexpr int64_t kBackwardJump = 10'000'000LL / 10;

} // namespace

void TimestampFollower::Reset(const AVFormatContext* format)
{
    enabled = format->iformat && (format->iformat->flags & AVFMT_TS_DISCONT);
    offset = 0;
    clocks.assign(format->nb_streams, StreamClock{});
}

void TimestampFollower::Follow(AVPacket* packet, const AVStream* stream)
{
    if (!enabled)
        return;
    const int64_t raw = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (raw == AV_NOPTS_VALUE)
        return;
    if (static_cast<size_t>(packet->stream_index) >= clocks.size())
        clocks.resize(static_cast<size_t>(packet->stream_index) + 1);
    StreamClock& clock = clocks[static_cast<size_t>(packet->stream_index)];
    int64_t time = av_rescale_q(raw, stream->time_base, kUnits) + offset;
    if (clock.nextTime != AV_NOPTS_VALUE && !clock.resync) {
        const int64_t step = time - clock.nextTime;
        // With lastTime 49.96 s, nextTime 50 s and a packet at 0 s, step is -50 s: offset grows by
        // 50 s and time becomes 50 s.
        if (step > kForwardJump || time + kBackwardJump < clock.lastTime) {
            offset -= step;
            time -= step;
            // The other streams meet the same clock change in their own next packets; without this
            // mark they could add it to offset again.
            for (StreamClock& other : clocks)
                other.resync = true;
        }
    }
    clock.resync = false;
    const int64_t length = packet->duration > 0 ? av_rescale_q(packet->duration, stream->time_base, kUnits) : 0;
    clock.lastTime = clock.lastTime == AV_NOPTS_VALUE || time > clock.lastTime ? time : clock.lastTime;
    clock.nextTime = time + length;
    if (offset != 0) {
        const int64_t shift = av_rescale_q(offset, kUnits, stream->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += shift;
    }
}
