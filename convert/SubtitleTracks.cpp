/*
 * Turns the subtitle sources of a job's inputs into subpicture streams built ahead of the encode,
 * or into pixels blended into each frame as it passes. Both ways choose sources with SourcesOf,
 * load them with LoadSource and ask the renderer for the time that SourceMillisecondsOf gives a
 * job frame. For streams, TimeSegment reduces each new drawing, fits it to the unit size and
 * records the range of job frames it lasts. For burning, Prepare must come before Burn, and it
 * keeps a pointer to the plan, which has to outlive the burner's use.
 */
#include "convert/SubtitleTracks.h"

#include "convert/DiscFit.h"
#include "convert/Timeline.h"
#include "media/LanguageCodes.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"

#include <algorithm>

namespace {

/// The subtitle sources of input index, in their order.
std::vector<SubtitleSource> SourcesOf(int index, const SubtitleOptions& options)
{
    const MediaFileRecord& record = MediaFileTable[index];
    if (!record.isMediaFile)
        return {};
    // An input's own choice wins even when its list is empty, and the input then has no subtitles.
    // Without one, the sources are searched for, with the files given for this input taken into
    // account.
    for (const InputSubtitleChoice& own : options.inputs)
        if (own.input == index)
            return own.sources;
    return FindSubtitleSources(record.inputPath, GivenFilesOf(options, index));
}

/// Reads source and gives it to renderer for a width x height frame shown displayNum wide for
/// every displayDen high; false (its message shown) when it cannot be read.
bool LoadSource(const SubtitleSource& source, const std::string& charset, int width, int height, int displayNum,
                int displayDen, SubtitleRenderer& renderer)
{
    // Pictures are stretched from their canvas to the frame's size, so the display shape matters
    // for text alone.
    if (!source.text) {
        PictureSubtitles pictures;
        return ReadPictureSource(source, pictures) && renderer.LoadPictures(pictures, width, height);
    }
    TextSubtitles text;
    return ReadTextSource(source, charset, text) && renderer.Load(text, width, height, displayNum, displayDen);
}

/// The two halves of a display aspect code.
void DisplayShape(int displayAspect, int& num, int& den)
{
    // A code other than 16:9 is taken as 4:3.
    const bool wide = displayAspect == kDisplayAspect16x9;
    num = wide ? 16 : 4;
    den = wide ? 9 : 3;
}

/// Adds colour to the disc's palette unless it is there; false when the palette is full.
bool AddToPalette(uint32_t colour, std::vector<uint32_t>& palette)
{
    // Drops the alpha byte, so colours that differ in alpha alone share one entry: 0xFFFFFFFF and
    // 0x80FFFFFF are both 0xFFFFFF.
    colour &= 0xFFFFFF;
    if (std::find(palette.begin(), palette.end(), colour) != palette.end())
        return true;
    if (palette.size() >= kSubpicturePaletteColours)
        return false;
    palette.push_back(colour);
    return true;
}

/// Frames drawn between two questions whether to stop.
constexpr int64_t kFramesBetweenStopChecks = 500;

/// Walks the job frames of segment, drawing source at each, and adds the pictures that show
/// to pictures (pixels to store); false when stopped said to stop.
bool TimeSegment(const JobPlan& plan, const JobSegment& segment, SubtitleRenderer& renderer,
                 const SubpicturePalette& palette, bool forced, std::vector<EncoderSubpicture>& pictures,
                 std::deque<std::vector<uint8_t>>& pixels, const std::function<bool()>& stopped,
                 const std::string& path, std::string& refusal)
{
    SubtitleCanvas canvas;
    bool open = false;
    // Gives the last picture its real end, the first frame that no longer shows it. The open flag
    // makes a call harmless when nothing is showing, as after a gap.
    const auto close = [&](int64_t frame) {
        if (open)
            pictures.back().endFrame = static_cast<int32_t>(frame);
        open = false;
    };
    const int64_t end = segment.firstJobFrame + segment.jobFrames;
    for (int64_t frame = segment.firstJobFrame; frame < end; ++frame) {
        // Asked at the segment's first frame and then at offsets 500, 1000 and so on, since asking
        // at each frame would be needless work.
        if (stopped && (frame - segment.firstJobFrame) % kFramesBetweenStopChecks == 0 && stopped())
            return false;
        bool changed = false;
        const bool drawn =
            renderer.Render(SourceMillisecondsOf(segment, frame, plan.outputFrameRate), canvas, changed);
        // An unchanged frame simply prolongs the open picture. A subtitle seen on frames 100 to
        // 149 is added at 100, and the change at 150 closes it with endFrame 150.
        if (!changed && frame != segment.firstJobFrame)
            continue;
        close(frame);
        ReducedSubpicture reduced;
        // Comes after close, so a moment that shows nothing leaves a gap between pictures.
        if (!drawn || !ReduceToSubpicture(canvas, palette, reduced))
            continue;
        uint64_t unitBytes = 0;
        if (!FitSubpictureUnit(reduced, unitBytes)) {
            const int64_t ms = SourceMillisecondsOf(segment, frame, plan.outputFrameRate);
            refusal = FormatMessage(kSubpictureTooLongFormat, ShortenedPath(path.c_str()).c_str(),
                                    FormatClockTime(static_cast<double>(ms) / 1000.0).c_str(),
                                    GroupedNumber(unitBytes).c_str());
            // Only this way out sets refusal; a stop leaves it empty, and that is how the two are
            // told apart.
            return false;
        }
        // The picture below keeps a bare pointer to these indexes. Adding to the end of a deque
        // leaves its existing elements in place, so earlier pointers stay valid.
        pixels.push_back(std::move(reduced.indexes));
        // The end of frame + 1 is provisional; close overwrites it.
        pictures.push_back({static_cast<int32_t>(frame), static_cast<int32_t>(frame + 1), reduced.x, reduced.y,
                            reduced.width, reduced.height, pixels.back().data(), forced ? 1 : 0});
        open = true;
    }
    close(end);
    return true;
}

} // namespace

std::vector<GivenSubtitleFile> GivenFilesOf(const SubtitleOptions& options, int input)
{
    std::vector<GivenSubtitleFile> files;
    for (const SubtitleFileChoice& choice : options.files)
        if (choice.input == input)
            files.push_back(choice.file);
    return files;
}

int64_t SourceMillisecondsOf(const JobSegment& segment, int64_t frameNumber, double outputFrameRate)
{
    const MediaFileRecord& record = MediaFileTable[segment.input];
    const int32_t offset = SegmentTimelineOffset(segment, frameNumber, outputFrameRate);
    // The source frame counts from the start of the input, its selection start included, so a
    // trimmed input keeps its subtitles in step. Frame 100 at 333667 units a frame gives 33366700
    // / 10000 = 3336 ms.
    const int32_t source = ToSourceFrame(static_cast<uint32_t>(offset), record);
    // timePerFrame is in 100-nanosecond units.
    return static_cast<int64_t>(source) * record.timePerFrame / 10000;
}

bool BuildJobSubpictures(const JobPlan& plan, int width, int height, const SubtitleOptions& options,
                         JobSubpictures& subpictures, const std::function<bool()>& stopped)
{
    subpictures = JobSubpictures{};
    std::vector<std::vector<SubtitleSource>> sources;
    std::size_t streamCount = 0;
    for (const JobSegment& segment : plan.segments) {
        sources.push_back(SourcesOf(segment.input, options));
        // The input with the most sources sets the number of streams. With inputs of 2 and 1
        // sources there are two streams, and the second has no pictures during the other input's
        // segment.
        streamCount = std::max(streamCount, sources.back().size());
    }
    streamCount = std::min<std::size_t>(streamCount, kMaxSubpictureStreams);
    int displayNum = 4;
    int displayDen = 3;
    DisplayShape(plan.displayAspect, displayNum, displayDen);
    std::vector<uint32_t> palette;
    for (std::size_t k = 0; k < streamCount; ++k) {
        std::vector<EncoderSubpicture> pictures;
        SubpicturePalette colours{};
        bool coloured = false;
        std::string language;
        for (std::size_t s = 0; s < plan.segments.size(); ++s) {
            if (k >= sources[s].size())
                continue;
            const SubtitleSource& source = sources[s][k];
            SubtitleRenderer renderer;
            if (!LoadSource(source, options.charset, width, height, displayNum, displayDen, renderer))
                continue;
            // A stream has one set of colours and one language, taken from its first source that
            // loads; later segments are reduced to the same colours.
            if (!coloured) {
                colours = PaletteFor(renderer.Colours());
                coloured = true;
                language = source.language;
            }
            std::string refusal;
            if (!TimeSegment(plan, plan.segments[s], renderer, colours, source.forced, pictures, subpictures.pixels,
                             stopped, source.path, refusal)) {
                // The reset drops the half-built streams and would clear refusal too, so the
                // reason is held in a local and stored afterwards.
                subpictures = JobSubpictures{};
                subpictures.refusal = refusal;
                return false;
            }
        }
        // A stream with no source that loads is left out, and those after it move up one place.
        if (!coloured)
            continue;
        // Past the 16 colours the disc holds, a stream's are coded as the nearest there.
        for (int i = 1; i < 4; ++i)
            AddToPalette(colours[i], palette);
        subpictures.pictures.push_back(std::move(pictures));
        subpictures.languages.push_back(language);
        EncoderSubpictureStream stream{};
        std::copy(colours.begin(), colours.end(), stream.colours);
        subpictures.streams.push_back(stream);
    }
    // Done once pictures has all its lists, so that each pointer and count comes from a finished
    // one.
    for (std::size_t k = 0; k < subpictures.streams.size(); ++k) {
        subpictures.streams[k].pictures = subpictures.pictures[k].data();
        subpictures.streams[k].count = static_cast<int32_t>(subpictures.pictures[k].size());
    }
    // AddToPalette keeps the size within the array; entries not filled stay 0.
    std::copy(palette.begin(), palette.end(), subpictures.palette.begin());
    return true;
}

// Only chooses the tracks: reading and laying out wait for the first Burn that needs them, when
// the picture's size is known.
bool SubtitleBurner::Prepare(const JobPlan& plan, const SubtitleOptions& options)
{
    plan_ = &plan;
    segmentHint_ = 0;
    tracks_.clear();
    bool any = false;
    for (const JobSegment& segment : plan.segments) {
        // Added even for a segment with nothing to burn, so that tracks_ and plan.segments share
        // their indexes.
        tracks_.emplace_back();
        const std::vector<SubtitleSource> sources = SourcesOf(segment.input, options);
        const std::string wanted = DiscLanguageCode(options.burnLanguage);
        // Takes the first source when no language is asked for, otherwise the first in that
        // language; another language is not used in its place.
        const auto chosen = std::find_if(sources.begin(), sources.end(), [&](const SubtitleSource& source) {
            return options.burnLanguage.empty() || source.language == wanted;
        });
        if (chosen == sources.end())
            continue;
        tracks_.back().source = *chosen;
        tracks_.back().charset = options.charset;
        tracks_.back().chosen = true;
        any = true;
    }
    return any;
}

void SubtitleBurner::Burn(unsigned frameNumber, uint8_t* pixels, int stride, int width, int height, int x, int y,
                          int pictureWidth, int pictureHeight)
{
    if (plan_ == nullptr || plan_->segments.empty() || pictureWidth <= 0 || pictureHeight <= 0)
        return;
    const std::size_t s = SegmentOfFrame(*plan_, frameNumber, segmentHint_);
    Track& track = tracks_[s];
    if (!track.chosen)
        return;
    // The text is laid out on the picture as it is shown, so the renderer follows its size.
    if (track.width != pictureWidth || track.height != pictureHeight) {
        int displayNum = 4;
        int displayDen = 3;
        DisplayShape(plan_->displayAspect, displayNum, displayDen);
        // The picture's share of the frame is shown at the frame's pixel shape.
        const int64_t shownNum = static_cast<int64_t>(displayNum) * pictureWidth * height;
        // For a 720x480 frame shown at 4:3 with a 720x360 picture in it, this gives 4 * 720 * 480
        // = 1382400 to 3 * 360 * 720 = 777600, which is 16:9.
        const int64_t shownDen = static_cast<int64_t>(displayDen) * pictureHeight * width;
        track.renderer = std::make_unique<SubtitleRenderer>();
        track.width = pictureWidth;
        track.height = pictureHeight;
        // A track that cannot be read is named once and burns nothing.
        if (!LoadSource(track.source, track.charset, pictureWidth, pictureHeight, static_cast<int>(shownNum),
                        static_cast<int>(shownDen), *track.renderer)) {
            // Makes later frames of this segment return early instead of reading the source again.
            track.chosen = false;
            return;
        }
    }
    // Not looked at afterwards: each frame brings new pixels, so the canvas is blended even when
    // it has not changed.
    bool changed = false;
    if (track.renderer->Render(SourceMillisecondsOf(plan_->segments[s], frameNumber, plan_->outputFrameRate), track.canvas,
                               changed))
        BlendOverPicture(track.canvas, pixels, stride, width, height, x, y);
}
