// What the tests of the preview panes and playback share: the dialog with both
// panes placed and every extended control, a clock the test moves by hand, and
// real clips made with the ffmpeg tool.
#pragma once

#include "frame/TPreviewDib.h"
#include "tests/dialog/ExtendedWindowFixture.h"
#include "dialog/PlaybackClock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace preview_test {

/// A clock that moves only when told.
class FakeClock final : public IPlaybackClock {
public:
    int64_t TickCount() override { return now; }
    int64_t now = 100000;
};

/// frames of 64 x 48 moving test pattern at 25 frames per second in an MPEG-4 Part 2
/// stream with a key frame every gop frames, and 44100 Hz stereo sound.
inline bool MakeGopClip(const std::string& path, int frames, int gop)
{
    ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=s=64x48:r=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                     "-frames:v", std::to_string(frames), "-shortest", "-c:v", "mpeg4", "-q:v", "3",
                                     "-g", std::to_string(gop), "-bf", "0", "-ac", "2", "-c:a", "pcm_s16le", path});
    return made.exitCode == 0;
}

/// The pane's pixels, row by row without padding.
inline std::vector<uint8_t> PanePixels(const TPreviewDib& pane)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < pane.Height; ++y) {
        const uint8_t* row = pane.Bits + static_cast<size_t>(y) * pane.Stride;
        pixels.insert(pixels.end(), row, row + pane.Width * 3);
    }
    return pixels;
}

inline bool AllBlack(const std::vector<uint8_t>& pixels)
{
    for (uint8_t value : pixels)
        if (value != 0)
            return false;
    return true;
}

} // namespace preview_test

class PreviewWindowTest : public ExtendedWindowTest {
protected:
    void SetUp() override
    {
        ExtendedWindowTest::SetUp();
        dialog->playbackClock = &clock;
        dialog->sourcePane = {0, 0, 160, 120};
        dialog->outputPane = {170, 0, 330, 120};
        ASSERT_TRUE(dialog->CreatePanes());
        PlaceExtendedControls();
    }

    std::vector<uint8_t> SourcePixels() const { return preview_test::PanePixels(*dialog->sourcePreview); }
    std::vector<uint8_t> OutputPixels() const { return preview_test::PanePixels(*dialog->outputPreview); }

    preview_test::FakeClock clock;
};
