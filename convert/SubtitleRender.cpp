/*
 * Draws subtitles onto an RGBA canvas, text through libass and stored pictures by plain scaling,
 * and blends such a canvas into a video picture. Load or LoadPictures replaces the Library state
 * with a new one, and Render then picks its path by ofPictures. Both paths remember whether the
 * last drawing showed anything, so an unchanged moment can return early and leave the canvas as it
 * was. BlendOverPicture uses no renderer state: it takes a finished canvas and handles the change
 * of row order and byte order.
 */
#include "convert/SubtitleRender.h"

extern "C" {
#include <ass/ass.h>
}

#include <algorithm>
#include <cstring>

// What one load leaves for Render: either the three libass objects or pictures, with ofPictures
// telling which, plus what is needed to recognise an unchanged drawing.
struct SubtitleRenderer::Library {
    // Load fills these in the order library, renderer, track, so a track that is not null means
    // the other two exist. They stay null for picture subtitles.
    ASS_Library* library = nullptr;
    ASS_Renderer* renderer = nullptr;
    ASS_Track* track = nullptr;
    int width = 0;
    int height = 0;
    /// Render has drawn once; lastDrawn tells whether it showed anything.
    bool rendered = false;
    bool lastDrawn = false;
    /// Subtitles coded as pictures, when the track is of those; the event shown last (-1: none).
    PictureSubtitles pictures;
    bool ofPictures = false;
    long lastEvent = -1;

    // Frees in the reverse order of creation, as the track and the renderer were made from library
    // and must go before it. The null tests cover a Load that gave up halfway and picture
    // subtitles, which create none of the three.
    ~Library()
    {
        if (track != nullptr)
            ass_free_track(track);
        if (renderer != nullptr)
            ass_renderer_done(renderer);
        if (library != nullptr)
            ass_library_done(library);
    }
};

SubtitleRenderer::SubtitleRenderer() = default;
// Defined here, where Library is a complete type: unique_ptr needs that to delete it, and the
// header only declares it.
SubtitleRenderer::~SubtitleRenderer() = default;

namespace {

/// libass says much about fonts it looks for; none of it is the user's concern.
void QuietLibass(int, const char*, va_list, void*) {}

} // namespace

bool SubtitleRenderer::Load(const TextSubtitles& subtitles, int width, int height, int displayNum, int displayDen)
{
    // A new Library also starts with rendered false, so the next Render draws afresh. After an
    // early return it stays in place without a track, and Render then gives an empty canvas.
    library_ = std::make_unique<Library>();
    Library& ass = *library_;
    ass.width = width;
    ass.height = height;
    ass.library = ass_library_init();
    if (ass.library == nullptr)
        return false;
    ass_set_message_cb(ass.library, QuietLibass, nullptr);
    ass.renderer = ass_renderer_init(ass.library);
    if (ass.renderer == nullptr)
        return false;
    ass_set_frame_size(ass.renderer, width, height);
    ass_set_storage_size(ass.renderer, width, height);
    // The frame's pixels are shown wider or narrower than square: text keeps its shape on the screen.
    ass_set_pixel_aspect(ass.renderer, (static_cast<double>(displayNum) * height) / (static_cast<double>(displayDen) * width));
    // No default font file is given: text whose font is not found falls back to the sans-serif
    // family of the system's font provider.
    ass_set_fonts(ass.renderer, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    ass.track = ass_new_track(ass.library);
    if (ass.track == nullptr)
        return false;
    // The header goes in before the events, since it defines the styles their lines refer to.
    if (!subtitles.header.empty())
        ass_process_codec_private(ass.track, const_cast<char*>(subtitles.header.data()),
                                  static_cast<int>(subtitles.header.size()));
    for (const TextSubtitleEvent& event : subtitles.events)
        ass_process_chunk(ass.track, const_cast<char*>(event.line.data()), static_cast<int>(event.line.size()),
                          event.startMs, event.durationMs);
    return true;
}

bool SubtitleRenderer::LoadPictures(const PictureSubtitles& subtitles, int width, int height)
{
    library_ = std::make_unique<Library>();
    library_->width = width;
    library_->height = height;
    library_->pictures = subtitles;
    library_->ofPictures = true;
    // RenderPictures scales from the stream's canvas, so a stream without both its sizes is
    // refused.
    return subtitles.canvasWidth > 0 && subtitles.canvasHeight > 0;
}

bool SubtitleRenderer::RenderPictures(int64_t ms, SubtitleCanvas& canvas, bool& changed)
{
    Library& source = *library_;
    long shown = -1;
    // An event runs from startMs up to but not including endMs, so of two that touch, the later
    // one shows at the shared moment. The loop does not stop at a match: where events overlap, the
    // last in the list wins.
    for (std::size_t i = 0; i < source.pictures.events.size(); ++i) {
        const PictureSubtitleEvent& event = source.pictures.events[i];
        if (event.startMs <= ms && ms < event.endMs)
            shown = static_cast<long>(i);
    }
    // With no event to show, shown is -1, just as lastEvent is at the start; rendered is what
    // makes the first call count as a change.
    changed = !source.rendered || shown != source.lastEvent || canvas.width != source.width
        || canvas.height != source.height;
    if (!changed)
        return source.lastDrawn;
    source.rendered = true;
    source.lastEvent = shown;
    canvas.width = source.width;
    canvas.height = source.height;
    // Cleared before the test for no event, so that a subtitle that has ended leaves the canvas
    // transparent.
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0);
    source.lastDrawn = false;
    if (shown < 0)
        return false;
    // Each frame pixel takes the canvas pixel under its centre: the picture scaled from the
    // stream's canvas to the frame.
    const PictureSubtitleEvent& event = source.pictures.events[static_cast<std::size_t>(shown)];
    const int64_t canvasWidth = source.pictures.canvasWidth;
    const int64_t canvasHeight = source.pictures.canvasHeight;
    for (int y = 0; y < canvas.height; ++y) {
        // Doubling keeps the half-pixel centre in whole numbers. From a stream canvas 1080 high to
        // a frame of 480, row 0 reads 1 * 1080 / 960 = 1 and row 479 reads 959 * 1080 / 960 =
        // 1078. Subtracting event.y gives the row within the event's own picture.
        const int sourceY = static_cast<int>(((2 * y + 1) * canvasHeight) / (2 * canvas.height)) - event.y;
        if (sourceY < 0 || sourceY >= event.height)
            continue;
        for (int x = 0; x < canvas.width; ++x) {
            const int sourceX = static_cast<int>(((2 * x + 1) * canvasWidth) / (2 * canvas.width)) - event.x;
            if (sourceX < 0 || sourceX >= event.width)
                continue;
            const uint8_t* from = &event.pixels[(static_cast<std::size_t>(sourceY) * event.width + sourceX) * 4];
            std::copy(from, from + 4, &canvas.pixels[(static_cast<std::size_t>(y) * canvas.width + x) * 4]);
            // An event that puts only transparent pixels on the frame counts as nothing shown.
            source.lastDrawn = source.lastDrawn || from[3] != 0;
        }
    }
    return source.lastDrawn;
}

SubtitleColours SubtitleRenderer::Colours() const
{
    SubtitleColours colours;
    if (library_ == nullptr || library_->track == nullptr || library_->track->n_styles == 0)
        return colours;
    const ASS_Track* track = library_->track;
    const int index = std::clamp(track->default_style, 0, track->n_styles - 1);
    // libass keeps colours as 0xRRGGBBAA.
    colours.fill = track->styles[index].PrimaryColour >> 8;
    // The shift drops the low transparency byte: 0x10203000 becomes 0x102030.
    colours.outline = track->styles[index].OutlineColour >> 8;
    return colours;
}

bool SubtitleRenderer::Render(int64_t ms, SubtitleCanvas& canvas, bool& changed)
{
    if (library_ != nullptr && library_->ofPictures)
        return RenderPictures(ms, canvas, changed);
    int change = 0;
    const ASS_Image* image = library_ != nullptr && library_->track != nullptr
        ? ass_render_frame(library_->renderer, library_->track, ms, &change) : nullptr;
    // libass compares with its own previous frame, so the first call counts as a change whatever
    // it reports.
    changed = change != 0 || library_ == nullptr || !library_->rendered;
    // What libass says is unchanged is still on the canvas.
    if (!changed && canvas.width == library_->width && canvas.height == library_->height)
        return library_->lastDrawn;
    canvas.width = library_ != nullptr ? library_->width : 0;
    canvas.height = library_ != nullptr ? library_->height : 0;
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0);
    bool drawn = false;
    for (; image != nullptr; image = image->next) {
        const uint8_t red = image->color >> 24;
        const uint8_t green = (image->color >> 16) & 0xFF;
        const uint8_t blue = (image->color >> 8) & 0xFF;
        // libass's alpha is transparency: 0 is opaque.
        const int opacity = 255 - static_cast<int>(image->color & 0xFF);
        for (int y = 0; y < image->h; ++y) {
            const int row = image->dst_y + y;
            if (row < 0 || row >= canvas.height)
                continue;
            for (int x = 0; x < image->w; ++x) {
                const int column = image->dst_x + x;
                // The bitmap holds one byte of coverage a pixel, and its rows lie stride bytes
                // apart, which may be more than w.
                const int coverage = image->bitmap[y * image->stride + x];
                if (column < 0 || column >= canvas.width || coverage == 0)
                    continue;
                const int a = coverage * opacity / 255;
                uint8_t* pixel = &canvas.pixels[(static_cast<std::size_t>(row) * canvas.width + column) * 4];
                // Straight-alpha "over": the image's colour over what is there.
                const int below = pixel[3];
                // With a = 128 over a pixel of alpha 128, out is 128 + 128 * 127 / 255 = 191.
                // White over black there mixes to 255 * 128 / 191 = 170: dividing by out keeps the
                // colour straight, not premultiplied.
                const int out = a + below * (255 - a) / 255;
                // Both alphas are 0 here, and mix would divide by zero.
                if (out == 0)
                    continue;
                const auto mix = [&](uint8_t top, uint8_t under) {
                    return static_cast<uint8_t>((top * a + under * below * (255 - a) / 255) / out);
                };
                pixel[0] = mix(red, pixel[0]);
                pixel[1] = mix(green, pixel[1]);
                pixel[2] = mix(blue, pixel[2]);
                pixel[3] = static_cast<uint8_t>(out);
                drawn = true;
            }
        }
    }
    if (library_ != nullptr) {
        library_->rendered = true;
        library_->lastDrawn = drawn;
    }
    return drawn;
}

void BlendOverPicture(const SubtitleCanvas& canvas, uint8_t* pixels, int stride, int width, int height, int x, int y)
{
    for (int row = 0; row < canvas.height; ++row) {
        const int line = y + row;
        if (line < 0 || line >= height)
            continue;
        // The picture's rows are stored bottom row first.
        uint8_t* target = pixels + static_cast<std::ptrdiff_t>(height - 1 - line) * stride;
        for (int column = 0; column < canvas.width; ++column) {
            const int at = x + column;
            const uint8_t* source = &canvas.pixels[(static_cast<std::size_t>(row) * canvas.width + column) * 4];
            if (at < 0 || at >= width || source[3] == 0)
                continue;
            uint8_t* pixel = target + at * 4;
            const int a = source[3];
            // The canvas has red first and the picture blue first, hence source[2] into pixel[0];
            // the fourth byte is left alone. With a = 128, 255 over 100 gives (255 * 128 + 100 *
            // 127) / 255 = 177.
            pixel[0] = static_cast<uint8_t>((source[2] * a + pixel[0] * (255 - a)) / 255);
            pixel[1] = static_cast<uint8_t>((source[1] * a + pixel[1] * (255 - a)) / 255);
            pixel[2] = static_cast<uint8_t>((source[0] * a + pixel[2] * (255 - a)) / 255);
        }
    }
}
