// Reading the pictures of an opened stream as it delivers them, for tests that
// check what an option does to the decoding.
#pragma once

#include "platform/MediaStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

/// The next count pictures (fewer at the end) that sample delivers into surface, each as packed rows.
/// When stopped is given, it receives the result of the read that ended the pictures (S_OK when
/// all count came).
inline std::vector<std::vector<uint8_t>> ReadSamplePictures(VideoSample& sample, VideoSurface& surface, int count,
                                                            MediaResult* stopped = nullptr)
{
    std::vector<std::vector<uint8_t>> pictures;
    if (stopped)
        *stopped = S_OK;
    for (int i = 0; i < count; ++i) {
        MediaResult result = sample.Update();
        if (result == MS_S_PENDING)
            result = sample.CompletionStatus(COMPSTAT_WAIT, 20000);
        if (result != S_OK) {
            if (stopped)
                *stopped = result;
            break;
        }
        SurfaceDesc desc;
        EXPECT_EQ(surface.Lock(&desc), S_OK);
        std::vector<uint8_t> picture;
        for (uint32_t y = 0; y < desc.dwHeight; ++y) {
            const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
            picture.insert(picture.end(), row, row + desc.dwWidth * 4);
        }
        surface.Unlock();
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

/// The first count pictures of a stream nobody has read from yet (fewer at its end); stopped as
/// for ReadSamplePictures.
inline std::vector<std::vector<uint8_t>> ReadPictures(MediaStream& stream, int count, MediaResult* stopped = nullptr)
{
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(stream.GetPictureSize(&width, &height), S_OK);
    VideoSurface surface(width, height);
    VideoSample* sample = nullptr;
    EXPECT_EQ(stream.CreateVideoSample(&surface, &sample), S_OK);
    EXPECT_EQ(stream.SetRunning(), S_OK);
    std::vector<std::vector<uint8_t>> pictures;
    if (stopped)
        *stopped = E_FAIL;
    if (sample)
        pictures = ReadSamplePictures(*sample, surface, count, stopped);
    delete sample;
    return pictures;
}

/// How often a picture differs from the one before it.
inline int PictureChanges(const std::vector<std::vector<uint8_t>>& pictures)
{
    int changes = 0;
    for (size_t i = 1; i < pictures.size(); ++i)
        changes += pictures[i] != pictures[i - 1];
    return changes;
}
