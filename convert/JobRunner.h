// A conversion as a value: a front end fills a ConvertRequest (the window from
// its controls, quenbar-cli from its arguments), the JobRunner carries it out
// (checks the names, plans and runs the jobs, makes the disc images) and hands
// back a JobResult for the front end to show or print. One CancelToken stops it.
// The inputs are the first inputCount records of the media file table, opened
// and set up by the front end.
#pragma once

#include "convert/AudioSupply.h"
#include "convert/AudioTracks.h"
#include "convert/ChapterPlan.h"
#include "convert/DiscFit.h"
#include "convert/DiscImage.h"
#include "convert/DiscMenu.h"
#include "convert/DisplayAspect.h"
#include "convert/EncodeJob.h"
#include "convert/EncoderModule.h"
#include "convert/JobPlan.h"
#include "convert/SubtitleTracks.h"
#include "convert/VideoSupply.h"
#include "media/StreamSession.h"
#include "platform/CancelToken.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFullDib;
class SameFileSet;
struct ArtPicture;

inline constexpr const char* kConvertCaption = "Error";
inline constexpr const char* kNoInputMessage = "Please open a video file!";
inline constexpr const char* kNoAudioMessage = "The video file has no audio stream. the program does not convert it!";
/// The same refusal naming the input: "%s: " and kNoAudioMessage.
inline constexpr const char* kNoAudioFileFormat = "%s: The video file has no audio stream. the program does not convert it!";
inline constexpr const char* kOverwriteInputMessage =
    "The output file %s is the input file %s; it is not converted, so that the input is not overwritten.";
/// Two inputs of a batch whose outputs are one file: the inputs, then the output.
inline constexpr const char* kSharedOutputFormat =
    "The inputs %s and %s would both be converted to %s; nothing is converted, so that neither output replaces the other.";
/// A batch input left out for its sound; the others are converted.
inline constexpr const char* kNoSoundSkippedFormat =
    "%s has no audio stream that the program can decode; it is not converted.";
/// The input, then its rate, channels and bits per sample.
inline constexpr const char* kSoundLayoutSkippedFormat =
    "%s has sound the program cannot convert (%s Hz, %s channels, %s bits); it is not converted.";
/// A split output whose pieces the encoder module does not tell makes no disc image.
inline constexpr const char* kPiecesUnknownFormat =
    "No disc image is made of %s: the encoder module does not tell which pieces it wrote; the MPEG output is kept.";
/// A job result of ours: the batch left the input out before any job (its message was shown).
inline constexpr int kJobSkipped = -1;

/// True when input index has sound a job can convert.
bool InputSoundUsable(int index);

/// Width of the standard frame of an output type; 0 for an unknown type.
int StandardFrameWidth(int outputType);
/// Height of the standard frame; 0 for an unknown type.
int StandardFrameHeight(int outputType, bool pal);

/// The disc images to make after the jobs.
struct DiscOptions {
    /// Make them: one image of every output (or one per piece of a split joined output).
    bool make = false;
    /// Keep the DVD-Video folder beside the ISO.
    bool keepFolder = false;
    /// The volume name the user gave; empty: from the image's name.
    std::string volume;
    /// Batch mode: the image's name (its extension is replaced); empty: the first output's.
    std::string imageName;
    /// The menu the images start at.
    MenuSettings menu;
};

/// What one conversion needs.
struct ConvertRequest {
    /// Every input its own job (each named by its record's outputPath), else one joined job.
    bool batch = false;
    /// The input whose slot gives a joined job its type.
    int selectedInput = 0;
    /// Output type of each input slot (kOutputVcd, kOutputSvcd, kOutputDvd).
    std::vector<int> outputTypes;
    bool pal = false;
    /// Size of each piece in MiB; 0 writes one file.
    int splitSizeMB = 0;
    /// The split option is on (its size may still be 0): pieces are named name_N.ext.
    bool split = false;
    AspectChoice aspect = AspectChoice::kStandard;
    /// The joined job's output file.
    std::string outputFile;
    /// The joined job's frame size (a batch job takes its type's standard size).
    int frameWidth = 0;
    int frameHeight = 0;
    /// A project the inputs came from: read, so never written.
    std::string projectPath;
    DiscOptions disc;
    /// The disc whose room the rates are chosen to fill (see RatesAreFitted); a split output
    /// is never fitted, its pieces being discs of their own.
    DiscSize fit;
    /// Minutes between the chapters (DVD) or entry points (VCD, SVCD) of a disc's titles, past
    /// those where each input starts; 0 for none, kChaptersEveryDefault for the default.
    double chapterMinutes = kChaptersEveryDefault;
    /// Only check and plan: planNotes tells the titles, rates, image and chapters, and nothing
    /// is written.
    bool dryRun = false;
    /// Passes each job's video is coded in: 1, 2 (the rate control spends the bits as a first
    /// pass over the same pictures measured them; a module without EncoderPass codes one), or
    /// kPassesWhenFitted.
    int passes = 1;
    /// Subtitle files given for the inputs, their character set, and a track to burn in.
    SubtitleOptions subtitles;
    /// The audio streams of the inputs that become a DVD's tracks (a VCD or SVCD has one, the
    /// input's default).
    AudioChoice audio;
    /// The width of a DVD's pictures: kAuto is half width only when the rates are fitted low.
    PictureSize size = PictureSize::kAuto;
};

/// The outputs of request that exist already (for a split output, its first piece), each once.
std::vector<std::string> ExistingOutputs(const ConvertRequest& request);

/// ConvertRequest::passes: two passes when the rates are fitted to a disc, else one.
inline constexpr int kPassesWhenFitted = 0;

/// How one job ended.
struct JobOutcome {
    /// StartEncoder's result, kJobSkipped, or 0 for a job refused before the module ran.
    int code = 0;
    /// The files the job put in place, as the module tells them; empty unless it completed.
    std::vector<std::string> files;
    /// Display aspect of its output, "4:3" or "16:9"; empty for a job that did not run.
    std::string aspect;
    /// Frames past the first where its title's chapters start on a disc.
    std::vector<int64_t> chapters{};
    /// The language of each of its audio tracks as a disc names it; "" where unknown.
    std::vector<std::string> audioLanguages{};
    /// Languages of its DVD subpicture streams, 0x20 first (empty strings for unknown).
    std::vector<std::string> subpictureLanguages{};
    /// The 16 colours (0xRRGGBB) its subpictures are coded in.
    std::vector<uint32_t> subpicturePalette{};
};

/// What a conversion did.
struct JobResult {
    /// Refused before any job, with its message shown.
    bool refused = false;
    /// Jobs the conversion set out to run (one joined, or one per input).
    int jobsPlanned = 0;
    /// Each job that ran or was left out, in order.
    std::vector<JobOutcome> jobs;
    /// Disc images were asked for and every one was made.
    bool discImagesMade = false;
    /// The images made, each as "name (size MB)", or why the authoring stopped when it was cancelled.
    std::string discNotice;
    /// The rates chosen to fill a disc, and any advice on them, told before the first job; for
    /// a dry run, the whole plan, one item a line.
    std::vector<std::string> planNotes;

    /// The jobs' codes, in order.
    std::vector<int> Codes() const;
    /// The files each job wrote, in order.
    std::vector<std::vector<std::string>> Files() const;
    /// Every job planned ran to its end.
    bool AllCompleted() const;
};

/// How much of its disc a conversion's image is expected to take, as the window tells it
/// before Convert: the same titles, disc and rates a Convert would choose.
struct DiscUse {
    /// A disc image is asked for and its outputs share one type: the rest holds.
    bool known = false;
    /// The output is split: each piece is a disc of its own, of a size known once it is cut.
    bool split = false;
    int outputType = 0;
    /// The disc the image is for.
    DiscRoom room;
    /// Bytes the image is expected to take, and the bytes the disc holds (an ISO's, or a .bin's).
    uint64_t imageBytes = 0;
    uint64_t roomBytes = 0;
    /// imageBytes as a share of roomBytes, in per cent.
    double percent = 0.0;
    /// The average video rate and the audio rate the outputs are coded at, kbit/s.
    int videoKbps = 0;
    int audioKbps = 0;
    /// The rates are chosen to fill the disc; else they are the type's own.
    bool fitted = false;
    /// The image would not fit: fitted, not even at the lowest rate; else at the type's rates.
    bool over = false;
    /// A DVD's pictures are coded half width (see PictureSize), in PAL or NTSC.
    bool halfWidth = false;
    bool pal = false;
    /// What a Convert would tell of its fitted rates before coding (RatePlanLines).
    std::vector<std::string> rateLines;
};

/// The disc use of request, from the inputs' lengths and ranges, their audio tracks and
/// subtitles, counted as a Convert counts them with the installed module (a DVD's every
/// track at 48000 Hz). Shows no message and writes nothing, so the window may ask it after
/// every change.
DiscUse EstimateDiscUse(const ConvertRequest& request);
/// The same, counted as a Convert with module counts them (one track at 44100 Hz for a
/// module without EncoderSampleRate, the first alone for one without EncoderAudioTracks).
DiscUse EstimateDiscUse(const ConvertRequest& request, const EncoderEntryPoints& module);

class JobRunner {
public:
    /// job is the record handed to the module (its callbacks set by the owner); frames is
    /// the full-size frame buffer the video supply fills.
    JobRunner(EncodeJob& job, TFullDib& frames);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    /// The module's entry points the jobs use.
    void SetEncoder(const EncoderEntryPoints& points) { encoder_ = points; }
    /// Handed to EncoderOption before each job: the window the progress window belongs to.
    void* frameWindow = nullptr;
    /// Told each line of planNotes as soon as it is known, before anything is coded.
    std::function<void(const std::string&)> planNotice;
    /// Asked once every check has passed, before the first job, with the outputs that exist
    /// already (the window asks the user): false stops the conversion as refused. Unset, they
    /// are replaced, as quenbar-cli is told to.
    std::function<bool(const std::vector<std::string>&)> replaceExisting;

    /// Carries request out. cancel stops it wherever it waits; it is asked at every frame and
    /// audio block the module takes, and while the authoring tools run. progress is told each
    /// authoring step and its percentage (-1 when unknown).
    JobResult Run(const ConvertRequest& request, CancelToken& cancel, const DiscProgressHandler& progress = {});

    /// True while the authoring tools run; the window's messages are pumped meanwhile.
    bool Authoring() const { return authoring_; }

    // What the module's callbacks read, job by job.
    /// How the running (or last) job walks its inputs.
    JobPlan plan;
    VideoCursor videoCursor;
    AudioCursor audioCursor;
    /// The tracks of a job whose sound the module takes at the DVD's rate, each with its cursor;
    /// empty when the first track is read at 44100 Hz through audioCursor.
    std::vector<JobAudioTrack> audioTracks;
    std::vector<TrackCursor> trackCursors;
    /// Reads of the running job (videoFramesRead, audioBlocksRead, rateStep, rateAccumulator).
    MediaReadState readState;
    /// 25.0 for PAL, 29.97 for NTSC, set for every job.
    double outputFrameRate = 0.0;

    /// The callbacks handed to the module with every job.
    static int VideoFrameCallback(unsigned frameNumber, int* stride, uint8_t** pixels);
    /// The frames for a module that takes decoded planes (EncoderYuvFrames).
    static int YuvFrameCallback(unsigned frameNumber, int* stride, uint8_t** pixels, YuvPicture* picture);
    static int AudioSampleCallback(int ignored, int* sampleCount, int* byteCount, int16_t** buffer);
    /// The callback of every further audio track; track is its number (1 for the second).
    static int FurtherAudioCallback(int track, int* sampleCount, int* byteCount, int16_t** buffer);

    /// Asks the module to end its job once the token is set (every frame and audio block the
    /// module asks for asks this).
    void PassCancelOn();

private:
    bool CheckRequest();
    bool OutputsAreSafe();
    bool DiscImagesAreSafe(const std::string& named, int type, bool split, const SameFileSet& taken);
    bool DiscPlanAllowed();
    bool ChooseRates();
    std::vector<int64_t> TitleChapters(const JobPlan& jobPlan, int type) const;
    void DescribePlan();
    bool SoundUsable(int index, bool report) const;
    void FillJobSettings(int type, int firstInput);
    int JobSampleRate(int type) const;
    std::vector<JobAudioTrack> TracksOfJob(const JobPlan& jobPlan, int type) const;
    void PlanJobAudio(int type);
    int PictureWidth(int type, int width) const;
    bool FillJobRange(int width, int height, bool audio);
    bool RunJob(const std::string& outputName);
    /// Tells the module the inputs of the next job, with the frame each starts at.
    void TellInputs();
    int StartJob(const std::vector<int64_t>& titleChapters, int pass);
    void ConvertJoined();
    void ConvertBatch();
    void MakeDiscImages();
    bool AddDiscMenus(std::vector<DiscRequest>& images, const std::vector<std::vector<std::string>>& names,
                      std::string& folder);
    bool AddDiscMenu(DiscRequest& image, const std::vector<std::string>& names, const std::string& folder,
                     const ArtPicture* background, const MenuSoundTrack* sound);
    bool CodeMenuStill(const ArtPicture& picture, const std::string& output, int type, bool wide,
                       const MenuSoundTrack* sound);

    EncodeJob& job_;
    TFullDib& frames_;
    EncoderEntryPoints encoder_;
    /// The request, token and progress handler of the Run under way.
    const ConvertRequest* request_ = nullptr;
    CancelToken* cancel_ = nullptr;
    const DiscProgressHandler* progress_ = nullptr;
    /// The result being filled.
    JobResult result_;
    /// The authoring tools run.
    bool authoring_ = false;
    /// The jobs' rates were chosen to fill room_; else they are the types' own.
    bool fitted_ = false;
    /// Passes each job is coded in, 1 or 2.
    int passes_ = 1;
    /// DVD jobs are coded kDvdHalfWidth wide.
    bool halfWidth_ = false;
    RatePlan rates_;
    /// The disc the images are for.
    DiscRoom room_;
    /// The type the outputs share (0 when they differ), their lengths in seconds and a DVD's titlesets.
    int discType_ = 0;
    std::vector<double> titleSeconds_;
    /// The audio tracks of each of those titles, as the jobs will write them.
    std::vector<int> titleTracks_;
    /// The bytes of each of those titles' subpicture packs.
    std::vector<uint64_t> titleSubpictures_;
    /// The bytes of the disc's menu, when it gets one.
    uint64_t menuBytes_ = 0;
    std::size_t titlesets_ = 1;
    /// The running job burns a subtitle track into its pictures.
    bool burning_ = false;
    SubtitleBurner burner_;
    /// Where the pictures of the input burnt in last lie in the frame.
    struct BurnRectangle {
        int input = -1;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    } burnPlace_;
    /// The subpicture streams of the job the module runs, held until it returns.
    JobSubpictures subpictures_;
    /// The languages of the running job's tracks, for its disc.
    std::vector<std::string> jobLanguages_;
};
