// An encoder stand-in injected into the dialog: it records every job and, when
// asked to, pulls the whole job through the two callbacks the way the module
// does, keeping what it was given.
#pragma once

#include "support/RecordingPrompt.h"
#include "convert/EncoderModule.h"

#include <functional>
#include <string>
#include <vector>

struct PulledJob {
    EncodeJob job;
    std::string outputName;
    /// Result of every frame request, in order.
    std::vector<int> frameResults;
    /// The counter stripes each delivered frame shows (-1 when unreadable).
    std::vector<int> frameCounters;
    /// The pixels of the first frame delivered (rows bottom up, 4 bytes a pixel).
    std::vector<uint8_t> firstFrame;
    /// With keepFrames, the pixels of every frame (empty for a refused one).
    std::vector<std::vector<uint8_t>> frames;
    /// Every audio pair delivered (left and right interleaved).
    std::vector<int16_t> audio;
    /// Result of every audio request.
    std::vector<int> audioResults;
    /// With keepCoded, every frame as the module codes it: 4:2:0 BT.601 limited-range planes,
    /// packed (Y', Cb, Cr), whether it came as planes or pixels; and which came as planes.
    std::vector<std::vector<uint8_t>> coded;
    std::vector<bool> asPlanes;
    /// The pass EncoderPass gave the job (0 for none), and the video rate EncoderRates announced (-1 for none).
    int pass = 0;
    int announcedVideoKbps = -1;
};

struct FakeEncoder {
    /// Results StartEncoder returns, job after job (31 when the list runs out).
    std::vector<int> results;
    /// Pull frames and audio through the callbacks.
    bool pull = false;
    /// Audio first, then video (the module may ask in either order).
    bool audioFirst = false;
    /// End the pull at the first refused frame, as the module ends the job.
    bool stopAtFailure = false;
    /// Keep the pixels of every frame delivered, not only the first.
    bool keepFrames = false;
    /// Called after each frame request with the frame's number, as time passes in a job.
    std::function<void(int)> afterFrame;
    std::vector<PulledJob> jobs;
    /// Export EncoderPass and EncoderRates.
    bool passes = false;
    /// Export EncoderYuvFrames, and pull the frames through the callback it is given.
    bool yuvFrames = false;
    /// Keep every frame as the module codes it (PulledJob::coded).
    bool keepCoded = false;
    /// The callback EncoderYuvFrames gave for the next job.
    YuvFrameCallbackFn nextYuvCallback = nullptr;
    /// Set the program's cancel token while pulling this frame of the job whose index is cancelJob (-1: never).
    int cancelJob = -1;
    int cancelAtFrame = -1;
    std::function<void()> cancel;
    int nextPass = 0;
    int nextVideoKbps = -1;
    int initCalls = 0;
    int optionCalls = 0;

    static EncoderEntryPoints EntryPoints();
};

/// The one fake the entry points talk to; reset by each test.
FakeEncoder& TheFakeEncoder();

/// Reads the ten counter stripes from a delivered frame (bottom row first, 4 bytes a pixel).
int ReadStripes(const uint8_t* pixels, int width, int height);
