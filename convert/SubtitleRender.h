// Text subtitles drawn by libass, the library players use for SubRip and ASS, styles
// included, onto a canvas the size of the output frame and shown at its display aspect.
#pragma once

#include "platform/SubtitleStreams.h"

#include <cstdint>
#include <memory>
#include <vector>

/// A width x height picture of straight (not premultiplied) RGBA pixels, top row first.
struct SubtitleCanvas {
    int width = 0;
    int height = 0;
    /// Four bytes a pixel: red, green, blue, alpha (255 opaque).
    std::vector<uint8_t> pixels;
};

/// The colours a track's text is drawn in by default, 0xRRGGBB.
struct SubtitleColours {
    uint32_t fill = 0xFFFFFF;
    uint32_t outline = 0x000000;
};

class SubtitleRenderer {
public:
    SubtitleRenderer();
    ~SubtitleRenderer();
    SubtitleRenderer(const SubtitleRenderer&) = delete;
    SubtitleRenderer& operator=(const SubtitleRenderer&) = delete;

    /// Takes subtitles to draw on a width x height frame shown displayNum wide for every
    /// displayDen high; false when libass cannot be set up.
    bool Load(const TextSubtitles& subtitles, int width, int height, int displayNum, int displayDen);
    /// Takes subtitles coded as pictures, to scale from their canvas onto a width x height frame.
    bool LoadPictures(const PictureSubtitles& subtitles, int width, int height);
    /// The colours of the track's default style (white outlined in black for pictures).
    SubtitleColours Colours() const;
    /// Draws what is shown at ms onto canvas (cleared first); changed is false when it is
    /// what the call before drew onto the same canvas, which is then left as it is. False
    /// when nothing is shown.
    bool Render(int64_t ms, SubtitleCanvas& canvas, bool& changed);

private:
    bool RenderPictures(int64_t ms, SubtitleCanvas& canvas, bool& changed);

    struct Library;
    std::unique_ptr<Library> library_;
};

/// Blends canvas over the width x height 32-bit (blue, green, red, unused) picture whose
/// rows lie stride bytes apart, bottom row first, with canvas's top-left at (x, y) of it.
void BlendOverPicture(const SubtitleCanvas& canvas, uint8_t* pixels, int stride, int width, int height, int x, int y);
