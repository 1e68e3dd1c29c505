// Cost of one subtitle event on a DVD: libass drawing it at 720 x 576, the reduction to a
// subpicture's four colours, and libavcodec's DVD subtitle encoder coding it; and the bytes
// each event takes in the stream. No other tool turns text into DVD subpictures to compare
// with. Medians of the repeats; pin it (taskset -c 0,1) on a quiet machine.
//   bench_subtitles [repeats]
#include "convert/SubpictureReduce.h"
#include "convert/SubtitleRender.h"
#include "platform/SubtitleStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Events start two seconds apart, so 200 of them cover 400 seconds of film time.
constexpr int kEvents = 200;
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// Builds a SubRip timestamp. Minutes and seconds wrap at 60 and hours do not, so 398000 ms becomes
// 00:06:38,000.
std::string Clock(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return text;
}

/// kEvents events of two lines each, two seconds apart.
std::string SubRip()
{
    std::string text;
    // Event i is visible from i * 2000 to i * 2000 + 1500 ms, which leaves a gap of 500 ms before
    // the next one. Event 3 runs from 00:00:06,000 to 00:00:07,500.
    for (int i = 0; i < kEvents; ++i)
        text += std::to_string(i + 1) + "\n" + Clock(i * 2000) + " --> " + Clock(i * 2000 + 1500) + "\n"
            + "Line " + std::to_string(i) + " of the film, with some words\nand a second line under it\n\n";
    return text;
}

// Sorts its own copy, so the caller's order stays as it was. An even count gives the upper of the
// two middle values. The list must not be empty, which main ensures by running at least one
// repeat.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number makes atoi return 0, which is raised to 1 here.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TextSubtitles text;
    std::string error;
    if (!ReadSubtitleText("bench.srt", SubRip(), text, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* coder = avcodec_alloc_context3(codec);
    coder->width = kWidth;
    coder->height = kHeight;
    coder->time_base = {1, 90000};
    // The palette is a private option of the encoder, read when the codec is opened, so it has to
    // be set before avcodec_open2. It lists sixteen RRGGBB colours.
    av_opt_set(coder->priv_data, "palette", "ffffff,000000,7f7f7f,000000,000000,000000,000000,000000,"
                                            "000000,000000,000000,000000,000000,000000,000000,000000", 0);
    if (avcodec_open2(coder, codec, nullptr) < 0)
        return 1;
    std::vector<double> drawMs;
    std::vector<double> reduceMs;
    std::vector<double> codeMs;
    int64_t bytes = 0;
    // One byte for each pixel plus 1024 spare: 414720 + 1024 = 415744 bytes.
    std::vector<uint8_t> buffer(kWidth * kHeight + 1024);
    for (int repeat = 0; repeat < repeats; ++repeat) {
        // A fresh renderer for each repeat keeps one run's state out of the next. Loading the text
        // and choosing the palette happen outside the timed spans.
        SubtitleRenderer renderer;
        renderer.Load(text, kWidth, kHeight, 4, 3);
        const SubpicturePalette palette = PaletteFor(renderer.Colours());
        double draw = 0;
        double reduce = 0;
        double code = 0;
        // Restarted with each repeat, so the figure printed at the end describes one run and not
        // the sum of them.
        bytes = 0;
        for (int i = 0; i < kEvents; ++i) {
            SubtitleCanvas canvas;
            bool changed = false;
            const auto t0 = std::chrono::steady_clock::now();
            // Half a second into the event lies inside its 1500 ms: event 3 is drawn at 6500 ms.
            renderer.Render(i * 2000 + 500, canvas, changed);
            const auto t1 = std::chrono::steady_clock::now();
            ReducedSubpicture reduced;
            ReduceToSubpicture(canvas, palette, reduced);
            const auto t2 = std::chrono::steady_clock::now();
            // The rectangle only borrows its pixels, colours and pointer array from locals of this
            // iteration, so nothing in it is to be freed through libavcodec. Filling it in counts
            // towards the coding time.
            AVSubtitleRect rect{};
            AVSubtitleRect* rects[] = {&rect};
            uint32_t colours[4] = {palette[0], palette[1], palette[2], palette[3]};
            rect.x = reduced.x;
            rect.y = reduced.y;
            rect.w = reduced.width;
            rect.h = reduced.height;
            rect.nb_colors = 4;
            rect.type = SUBTITLE_BITMAP;
            rect.data[0] = reduced.indexes.data();
            // Rows of indexes are packed without padding, one byte to a pixel, so the stride
            // equals the width.
            rect.linesize[0] = rect.w;
            rect.data[1] = reinterpret_cast<uint8_t*>(colours);
            AVSubtitle subtitle{};
            subtitle.num_rects = 1;
            subtitle.rects = rects;
            subtitle.end_display_time = 1500;
            const int size = avcodec_encode_subtitle(coder, buffer.data(), static_cast<int>(buffer.size()), &subtitle);
            const auto t3 = std::chrono::steady_clock::now();
            // A negative size is an error code and adds nothing to the total.
            bytes += std::max(size, 0);
            draw += std::chrono::duration<double, std::milli>(t1 - t0).count();
            reduce += std::chrono::duration<double, std::milli>(t2 - t1).count();
            code += std::chrono::duration<double, std::milli>(t3 - t2).count();
        }
        // Each repeat contributes its mean per event; the median is then taken over the repeats.
        drawMs.push_back(draw / kEvents);
        reduceMs.push_back(reduce / kEvents);
        codeMs.push_back(code / kEvents);
    }
    avcodec_free_context(&coder);
    std::printf("per event (median of %d runs of %d two-line events at %d x %d):\n", repeats, kEvents, kWidth, kHeight);
    std::printf("  libass drawing  %.3f ms\n  reduction       %.3f ms\n  dvdsub coding   %.3f ms\n",
                Median(drawMs), Median(reduceMs), Median(codeMs));
    std::printf("  stream bytes    %.0f per event\n", static_cast<double>(bytes) / kEvents);
    return 0;
}
