// The subpicture streams of a DVD job: the pictures EncoderSubpictures named, coded with
// libavcodec's DVD subtitle encoder into packets the program stream writer multiplexes
// beside the video and audio.
#pragma once

#include "convert/EncodeJob.h"
#include "platform/AvOwners.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rendrel {

/// What EncoderSubpictures handed over for the next job; the pictures stay the program's.
struct SubpictureRequest {
    std::array<uint32_t, kSubpicturePaletteColours> palette{};
    std::vector<EncoderSubpictureStream> streams;
};

/// Empty when streams can be coded; otherwise what is wrong with them.
std::string SubpictureStreamsError(const EncoderSubpictureStream* streams, int count);

/// One coded subpicture stream.
struct SubpictureTrack {
    CodecParametersPtr parameters;      ///< Stream description for every piece.
    std::vector<PacketPtr> packets;     ///< In presentation order, times in 90 kHz ticks.
    std::size_t next = 0;               ///< First packet not yet multiplexed.
    int64_t bytes = 0;                  ///< Coded bytes of all packets.
};

/// Codes every picture of request for a frameWidth x frameHeight output whose frames last
/// frameDuration seconds; false with the reason in error.
bool CodeSubpictureTracks(const SubpictureRequest& request, int frameWidth, int frameHeight,
                          AVRational frameDuration, std::vector<SubpictureTrack>& tracks, std::string& error);

} // namespace rendrel
