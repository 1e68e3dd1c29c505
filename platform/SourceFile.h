// Opening a media file for reading, and what is known of it once it is opened:
// which streams are the primary ones, the time per frame, the common time
// origin of picture and sound, the true length, and how the picture is to be
// shown (rotation, pixel aspect).
#pragma once

#include "platform/AvOwners.h"
#include "platform/MediaCancel.h"

#include <cstdint>
#include <string>

/// What is known of a file once it is opened; times in 100-nanosecond units.
struct MediaLayout {
    /// Primary streams, or -1.
    int videoIndex = -1;
    int audioIndex = -1;
    /// Nominal frame rate of the video, and one frame of it truncated to 100-nanosecond units.
    AVRational frameRate{0, 1};
    int64_t timePerFrame = 0;
    /// Time of the earlier of the two streams' first timestamps; every read is placed from here.
    int64_t origin = 0;
    /// From the origin to the end of the later stream; -1 when unknown.
    int64_t duration = -1;
    /// How far from the origin the video is known to reach: the end of its last picture where
    /// the file was read to find its length, else the last picture its index holds (its true
    /// end lies at or after that); -1 when neither is known.
    int64_t videoEnd = -1;
    /// Size of the decoded pictures, and of the pictures as shown (rotation applied).
    int codedWidth = 0;
    int codedHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    /// Clockwise turn that makes the picture upright: 0, 90, 180 or 270.
    int rotation = 0;
    /// Width of one shown pixel over its height.
    AVRational pixelAspect{1, 1};
    /// Audio as announced at open.
    int sampleRate = 0;
    int channels = 0;
    bool eightBitAudio = false;
    /// Why the file has no usable video stream, when it has none ("step: reason"); empty otherwise.
    std::string noVideoReason;
    /// The codec of the video stream when no decoder for it is installed, else empty.
    std::string noVideoDecoder;
    /// Name of the demuxer that reads the file ("mov,mp4,m4a,3gp,3g2,mj2").
    std::string demuxer;
};

/// Opens path for reading with its stream information found; logs the failing step. options,
/// when given, go to the demuxer; those it does not know are left in the dictionary. Only a
/// regular file or a block device is opened. Every blocking read of the file, on any thread,
/// asks the media cancel token and gives up (AVERROR_EXIT) once it says so.
FormatContextPtr OpenMediaSource(const char* path, AVDictionary** options = nullptr);

/// Reading only the primary streams lets the demuxer skip the others' packets.
void DiscardAllBut(AVFormatContext* format, int videoIndex, int audioIndex);
