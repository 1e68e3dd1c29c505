#include "platform/DisposablePackets.h"

#include <cstdint>

namespace {

/// Calls unit(start, size) for each unit of data that follows a 00 00 01 start code, the code
/// itself left out; stops and returns false when unit does.
template <typename Unit>
bool EachStartCodeUnit(const uint8_t* data, int size, Unit unit)
{
    int start = -1;
    int i = 0;
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start >= 0) {
                // Zero bytes before the code belong to it, not to the unit before.
                int end = i;
                while (end > start && data[end - 1] == 0)
                    --end;
                if (!unit(data + start, end - start))
                    return false;
            }
            start = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    if (start >= 0 && start < size)
        return unit(data + start, size - start);
    return start >= 0;
}

/// Calls unit(start, size) for each NAL unit of data stored after a big-endian length of
/// lengthBytes; false when a length runs past the end or unit returns false.
template <typename Unit>
bool EachPrefixedUnit(const uint8_t* data, int size, int lengthBytes, Unit unit)
{
    int at = 0;
    while (at < size) {
        if (size - at < lengthBytes)
            return false;
        uint32_t length = 0;
        for (int b = 0; b < lengthBytes; ++b)
            length = (length << 8) | data[at + b];
        at += lengthBytes;
        if (length == 0 || length > static_cast<uint32_t>(size - at))
            return false;
        if (!unit(data + at, static_cast<int>(length)))
            return false;
        at += static_cast<int>(length);
    }
    return true;
}

constexpr int kHevcSps = 33;

/// sps_max_sub_layers_minus1 of an HEVC SPS NAL unit; -1 when it is too short.
int HevcHighestSubLayer(const uint8_t* unit, int size)
{
    return size >= 3 ? (unit[2] >> 1) & 7 : -1;
}

int HevcUnitType(const uint8_t* unit)
{
    return (unit[0] >> 1) & 0x3f;
}

} // namespace

void DisposablePackets::Reset(const AVCodecParameters* parameters)
{
    kind = Kind::kNone;
    lengthBytes = 0;
    highestSubLayer = -1;
    if (!parameters)
        return;
    const uint8_t* extra = parameters->extradata;
    const int extraSize = parameters->extradata_size;
    switch (parameters->codec_id) {
    case AV_CODEC_ID_H264:
        kind = Kind::kH264;
        // avcC: version 1, then the length size in the fifth byte.
        if (extra && extraSize >= 7 && extra[0] == 1)
            lengthBytes = (extra[4] & 3) + 1;
        break;
    case AV_CODEC_ID_HEVC:
        if (extra && extraSize >= 23 && extra[0] == 1) {
            // hvcC: the length size in byte 21, then arrays of NAL units by type.
            lengthBytes = (extra[21] & 3) + 1;
            int at = 23;
            for (int array = 0; array < extra[22] && at + 3 <= extraSize; ++array) {
                const int type = extra[at] & 0x3f;
                const int units = (extra[at + 1] << 8) | extra[at + 2];
                at += 3;
                for (int u = 0; u < units && at + 2 <= extraSize; ++u) {
                    const int length = (extra[at] << 8) | extra[at + 1];
                    at += 2;
                    if (length > extraSize - at)
                        break;
                    if (type == kHevcSps && highestSubLayer < 0)
                        highestSubLayer = HevcHighestSubLayer(extra + at, length);
                    at += length;
                }
            }
        } else if (extra && extraSize > 0) {
            EachStartCodeUnit(extra, extraSize, [this](const uint8_t* unit, int size) {
                if (size >= 2 && HevcUnitType(unit) == kHevcSps && highestSubLayer < 0)
                    highestSubLayer = HevcHighestSubLayer(unit, size);
                return true;
            });
        }
        // Without the sub-layers known, no picture is known to be left alone by all others.
        kind = highestSubLayer >= 0 ? Kind::kHevc : Kind::kNone;
        break;
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
        kind = Kind::kMpeg12;
        break;
    case AV_CODEC_ID_MPEG4:
        kind = Kind::kMpeg4;
        break;
    default:
        break;
    }
}

bool DisposablePackets::Disposable(const AVPacket* packet) const
{
    if (kind == Kind::kNone || !packet || !packet->data || packet->size <= 0 || (packet->flags & AV_PKT_FLAG_KEY))
        return false;
    if (kind == Kind::kH264 || kind == Kind::kHevc)
        return DisposableNalUnits(packet->data, packet->size);
    return DisposableStartCodes(packet->data, packet->size);
}

bool DisposablePackets::DisposableNalUnits(const uint8_t* data, int size) const
{
    bool picture = false;
    auto unit = [this, &picture](const uint8_t* start, int length) {
        return DisposableNalUnit(start, length, picture);
    };
    const bool allDisposable
        = lengthBytes > 0 ? EachPrefixedUnit(data, size, lengthBytes, unit) : EachStartCodeUnit(data, size, unit);
    return allDisposable && picture;
}

bool DisposablePackets::DisposableNalUnit(const uint8_t* unit, int size, bool& picture) const
{
    if (size < 2)
        return false;
    if (kind == Kind::kH264) {
        const int referenceIdc = (unit[0] >> 5) & 3;
        const int type = unit[0] & 0x1f;
        // A slice of a picture that is not a reference.
        if (type == 1) {
            picture = true;
            return referenceIdc == 0;
        }
        // Supplemental information, access unit delimiter, filler: about this picture alone.
        return type == 6 || type == 9 || type == 12;
    }
    const int type = HevcUnitType(unit);
    const int temporalId = (unit[1] & 7) - 1;
    if (type < 32) {
        picture = true;
        // Sub-layer non-reference pictures (the even types below 16) are left alone by the
        // pictures of their own sub-layer; in the highest one, by every picture.
        return type < 16 && type % 2 == 0 && temporalId == highestSubLayer;
    }
    // Delimiter, filler, supplemental information before and after the picture.
    return type == 35 || type == 38 || type == 39 || type == 40;
}

bool DisposablePackets::DisposableStartCodes(const uint8_t* data, int size) const
{
    int pictures = 0;
    bool bidirectional = false;
    const bool mpeg4 = kind == Kind::kMpeg4;
    const bool understood = EachStartCodeUnit(data, size, [&](const uint8_t* unit, int length) {
        if (length < 1)
            return false;
        const int code = unit[0];
        if (mpeg4) {
            if (code == 0xb6) {
                ++pictures;
                bidirectional = length >= 2 && (unit[1] >> 6) == 2;
                return true;
            }
            // User data only.
            return code == 0xb2;
        }
        if (code == 0x00) {
            ++pictures;
            bidirectional = length >= 3 && ((unit[2] >> 3) & 7) == 3;
            return true;
        }
        // Slices and user data.
        if ((code >= 0x01 && code <= 0xaf) || code == 0xb2)
            return true;
        // The extensions that belong to the picture alone: picture display and picture coding.
        if (code == 0xb5)
            return length >= 2 && ((unit[1] >> 4) == 7 || (unit[1] >> 4) == 8);
        return false;
    });
    return understood && pictures == 1 && bidirectional;
}
