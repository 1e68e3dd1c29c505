// Which packets of a video stream hold a picture that no other picture is
// predicted from, so that leaving it out of the decoding changes no other
// picture: H.264 access units whose slices all have nal_ref_idc 0, HEVC access
// units of sub-layer non-reference pictures in the highest sub-layer, MPEG-1/2
// B-pictures and MPEG-4 part 2 B-VOPs. A packet that also carries anything a
// later picture may need (parameter sets, a sequence header) is never
// disposable, nor one whose layout is not understood.
#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavcodec/packet.h>
}

class DisposablePackets {
public:
    /// Reads the stream's codec and how its packets are laid out (start codes, or NAL units
    /// with length prefixes as the codec's extradata says).
    void Reset(const AVCodecParameters* parameters);
    /// True when packet holds one picture that nothing refers to, and nothing else needed.
    bool Disposable(const AVPacket* packet) const;
    /// Whether any packet of the stream can be disposable at all.
    bool Any() const { return kind != Kind::kNone; }

private:
    enum class Kind { kNone, kH264, kHevc, kMpeg12, kMpeg4 };
    bool DisposableNalUnits(const uint8_t* data, int size) const;
    bool DisposableNalUnit(const uint8_t* unit, int size, bool& picture) const;
    bool DisposableStartCodes(const uint8_t* data, int size) const;

    Kind kind = Kind::kNone;
    /// Bytes of each NAL unit's length prefix; 0 for start codes.
    int lengthBytes = 0;
    /// HEVC: the highest sub-layer's TemporalId; -1 when unknown.
    int highestSubLayer = -1;
};
