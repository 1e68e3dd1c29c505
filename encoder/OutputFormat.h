// Stream parameters of the three disc formats, as authoring tools expect them.
#pragma once

// FFmpeg's headers need the C++ integer constant macros in place first.
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace rendrel {

/// Everything that differs between VCD, SVCD and DVD output.
struct OutputFormat {
    int outputType;              ///< 1 VCD, 3 SVCD, 4 DVD.
    const char* muxerName;       ///< libavformat's muxer for the disc's program stream.
    AVCodecID videoCodec;        ///< MPEG-1 for VCD, MPEG-2 otherwise.
    int width;                   ///< Standard picture width.
    int heightNtsc;              ///< Standard picture height at 30000/1001 frames per second.
    int heightPal;               ///< Standard picture height at 25 frames per second.
    int64_t videoBitRate;        ///< Average video bit rate.
    int64_t videoMaxRate;        ///< Peak video bit rate.
    int64_t videoMinRate;        ///< Floor of the video bit rate (VCD is constant rate).
    int vbvBufferBits;           ///< Decoder buffer the stream is coded for.
    int gopNtsc;                 ///< Longest GOP in NTSC.
    int gopPal;                  ///< Longest GOP in PAL.
    bool scanOffsets;            ///< SVCD players expect scan-offset placeholders in the pictures.
    AVCodecID audioCodec;        ///< MPEG-1 Layer II or AC-3.
    int audioSampleRate;         ///< Rate the audio is coded at.
    int64_t audioBitRate;        ///< Audio bit rate.
    int packetSize;              ///< Bytes per pack: a CD-ROM XA Form 2 sector or a DVD sector.
    int muxRate;                 ///< Multiplex rate in bit/s; 0 lets the multiplexer derive it.
    int packsPerSecond;          ///< Packs the multiplexer pads the stream to each second; 0 = no padding.
    int preloadMicroseconds;     ///< Delay between the first pack's clock and the first decode.
    /// The video rate was chosen for the job (a disc filled), not the type's own: its
    /// quantiser weighs rate and distortion, for the better picture at a longer coding.
    bool chosenRate = false;
};

/// The format of an output type, or null for a type that does not exist.
const OutputFormat* FindOutputFormat(int outputType);

} // namespace rendrel
