// Real media for the media input tests: files made with the ffmpeg tool in a
// temporary folder, checked against ffprobe, and a prompt and a host that
// record what the media code shows and asks of the dialog.
#pragma once

#include "support/CleanStateTest.h"
#include "support/RecordingHost.h"
#include "support/RecordingPrompt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// The lines of a text, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

/// Makes path with ffmpeg from the given arguments (inputs, codecs), failing the test on error.
void MakeMedia(const std::string& path, const std::vector<std::string>& arguments);

/// What ffprobe says of a file, in the units of the media file record.
struct ProbedFacts {
    int width = 0;
    int height = 0;
    /// 100-nanosecond units, from the video's average frame rate.
    int64_t timePerFrame = 0;
    /// 100-nanosecond units, from the format's duration.
    int64_t duration = 0;
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
    /// Bits of the source samples: 8 for unsigned 8-bit, else 16.
    int bits = 0;
};
ProbedFacts ProbeFacts(const std::string& path);

/// The fixture files, made once per build of the suite (support/SharedFixtures.h).
struct MediaFiles {
    /// MPEG-4 video 320x240 at 25 fps with 16-bit stereo PCM at 44100 Hz, 2 s.
    std::string aviStereo;
    /// MPEG-4 video 176x144 at 25 fps with 8-bit mono PCM at 22050 Hz, 1 s.
    std::string aviMono8;
    /// H.264 video 320x240 at 30000/1001 fps with stereo AAC at 48000 Hz, 2 s.
    std::string mp4;
    /// FFV1 video 160x120 at 25 fps, no audio, 1 s.
    std::string mkvSilent;
    /// MPEG-4 video at 25 fps with a 6-channel 16-bit PCM track at 48000 Hz, 1 s.
    std::string sixChannels;
    /// One frame at 25 fps whose container says it lasts 20 ms, with audio.
    std::string shorterThanFrame;
    /// 64x48 FFV1 at 25 fps, 20 frames; frame n is a flat grey of luma 16 + 8n.
    std::string counter25;
    /// The same grey ramp at 30 fps.
    std::string counter30;
    /// Folder of the files.
    std::string folder;
};
const MediaFiles& SharedMediaFiles();

/// Every frame of a standard-definition file as ffmpeg decodes it, converted to 32-bit
/// blue-green-red-x (width*4 per row) with BT.601 limited range, as the stream layer converts it.
std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& path, int width, int height);

/// The media tests' names for the shared doubles.
using MessageLog = RecordingPrompt;

/// A clean table with the log and the host installed; everything is closed and freed after.
class MediaTableTest : public CleanStateTest {
protected:
    /// Opens a video file as the Open command does, counting it in the table.
    bool AddMedia(const std::string& path);
    MessageLog log;
    RecordingHost host;
};
