// The subtitles of a job: which source becomes which stream, each drawn by libass and timed
// to the job's frames as the video supply shows them (frame ranges, repeats, joins and rate
// changes included), either as DVD subpicture streams for the module or burnt into the
// pictures after the fit.
#pragma once

#include "convert/EncodeJob.h"
#include "convert/JobPlan.h"
#include "convert/SubpictureReduce.h"
#include "convert/SubtitleRender.h"
#include "media/SubtitleSources.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A subtitle file the user gave for the input at table index input.
struct SubtitleFileChoice {
    int input = 0;
    GivenSubtitleFile file;
};

/// The subtitle sources one input (a table index) gives to the job, chosen for it alone: in
/// their order (the k-th is its part of stream k), each with the language it carries.
struct InputSubtitleChoice {
    int input = 0;
    std::vector<SubtitleSource> sources;
};

/// What a conversion does with subtitles.
struct SubtitleOptions {
    /// Files given for the inputs, in the order given.
    std::vector<SubtitleFileChoice> files;
    /// Inputs with a choice of their own (the window's track list): their sources are these
    /// alone, in place of the files beside them, those given and their own streams.
    std::vector<InputSubtitleChoice> inputs;
    /// The character set of subtitle files that are not UTF-8.
    std::string charset = kDefaultSubtitleCharset;
    /// Draw one track into the pictures (a VCD's and SVCD's only way; on DVD by choice).
    bool burn = false;
    /// The language of the track to burn in; empty: each input's first track.
    std::string burnLanguage;
};

/// The files given for input index.
std::vector<GivenSubtitleFile> GivenFilesOf(const SubtitleOptions& options, int input);

/// A job's subpicture streams as the module takes them, held until its StartEncoder returns.
struct JobSubpictures {
    /// The streams, 0x20 first, pointing into pictures and pixels below.
    std::vector<EncoderSubpictureStream> streams;
    /// Each stream's two-letter language; empty when unknown.
    std::vector<std::string> languages;
    /// The disc's 16 colours, 0xRRGGBB, that the streams' colours are among.
    std::array<uint32_t, kSubpicturePaletteColours> palette{};
    std::vector<std::vector<EncoderSubpicture>> pictures;
    std::deque<std::vector<uint8_t>> pixels;
    /// Why the streams could not be built: the one line that names the source and the
    /// subtitle a DVD cannot hold; empty when they were built or stopped.
    std::string refusal;
};

/// A subtitle whose subpicture unit is too long for a DVD even in fewer colours: the source,
/// the time it is shown at, then its bytes.
inline constexpr const char* kSubpictureTooLongFormat =
    "%s: the subtitle shown at %s would take %s bytes as a DVD subpicture, more than the 53,220 a player holds; "
    "nothing more is converted.";

/// Builds the subpicture streams of plan's inputs for a width x height output: stream k holds
/// the k-th source of each input (text drawn by libass, pictures scaled to the frame) (at most kMaxSubpictureStreams). A source that cannot be
/// read is named in one line and left out.
/// stopped is asked every so many frames; once it says so, the build ends and returns false.
/// A picture too long for a DVD's unit is coded in fewer colours (FitSubpictureUnit), or the
/// build ends and returns false with subpictures.refusal set.
bool BuildJobSubpictures(const JobPlan& plan, int width, int height, const SubtitleOptions& options,
                         JobSubpictures& subpictures, const std::function<bool()>& stopped = {});

/// Source time in milliseconds of job frame frameNumber of segment: the source frame the
/// video supply shows there, at its input's frame duration.
int64_t SourceMillisecondsOf(const JobSegment& segment, int64_t frameNumber, double outputFrameRate);

/// Burns one subtitle track of each input into the pictures of a job.
class SubtitleBurner {
public:
    /// Picks and loads each input's track; false when no input of plan has one to burn.
    bool Prepare(const JobPlan& plan, const SubtitleOptions& options);
    /// Draws what is shown at job frame frameNumber onto the width x height picture (bottom row
    /// first, stride bytes a row), inside the rectangle of the picture itself (x, y from the top
    /// left, pictureWidth x pictureHeight), not on its bars.
    void Burn(unsigned frameNumber, uint8_t* pixels, int stride, int width, int height, int x, int y,
              int pictureWidth, int pictureHeight);

private:
    /// One input's track to burn.
    struct Track {
        /// The input has a track to burn: source, read in charset.
        bool chosen = false;
        SubtitleSource source;
        std::string charset;
        /// Drawn at width x height, the size of the picture in the frame.
        std::unique_ptr<SubtitleRenderer> renderer;
        int width = 0;
        int height = 0;
        SubtitleCanvas canvas;
    };
    const JobPlan* plan_ = nullptr;
    std::size_t segmentHint_ = 0;
    /// By segment.
    std::vector<Track> tracks_;
};
