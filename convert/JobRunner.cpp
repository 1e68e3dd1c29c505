#include "convert/JobRunner.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/AudioConvert.h"
#include "convert/SubpictureEstimate.h"
#include "convert/Timeline.h"
#include "imaging/TFullDib.h"
#include "media/CurrentInputs.h"
#include "media/ImageList.h"
#include "media/InputLifecycle.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"
#include "media/MenuSound.h"
#include "media/StreamSession.h"
#include "platform/FileNameParts.h"
#include "platform/SameFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

/// The runner whose job the module runs; its callbacks reach the supply state through it.
JobRunner* activeRunner = nullptr;

double StandardFrameRate(bool pal)
{
    return pal ? kPalFrameRate : kNtscFrameRate;
}

/// Adds the images an image list names, each line resolved as the frame supply resolves it.
void AddListImages(int index, SameFileSet& reads)
{
    // A copy of the record reads the list on a file of its own, leaving the input's position alone.
    MediaFileRecord list = MediaFileTable[index];
    list.listFile = std::fopen(list.inputPath, "rt");
    if (!list.listFile)
        return;
    ListEntry entry;
    ListRead found;
    while ((found = ReadListEntry(list, entry)) != ListRead::kEnd)
        if (found == ListRead::kName)
            reads.Add(entry.path.c_str(), entry.path);
    std::fclose(list.listFile);
}

/// Finds a file that writing output would replace among reads: output itself, and when
/// split every piece name_N.ext, existing (found in the folder, compared by identity) or
/// not yet there (compared by resolved path). Fills written and read and returns true on a clash.
bool FindWriteClash(const std::string& output, bool split, const SameFileSet& reads, std::string& written,
                    std::string& read)
{
    if (const std::string* label = reads.Find(output.c_str())) {
        written = output;
        read = *label;
        return true;
    }
    if (!split)
        return false;
    const std::string prefix = FolderPart(output);
    const std::string targetName = output.substr(prefix.size());
    // The piece count is known only at the end, so every name of the pattern counts.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(prefix.empty() ? "." : prefix, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!IsSplitPieceName(name, targetName))
            continue;
        if (const std::string* label = reads.Find((prefix + name).c_str())) {
            written = prefix + name;
            read = *label;
            return true;
        }
    }
    const std::string resolvedFolder = FolderPart(ResolvedFilePath(output.c_str()));
    for (const auto& [resolved, label] : reads.Missing()) {
        if (!resolvedFolder.empty() && FolderPart(resolved) == resolvedFolder
            && IsSplitPieceName(resolved.substr(resolvedFolder.size()), targetName)) {
            written = prefix + resolved.substr(resolvedFolder.size());
            read = label;
            return true;
        }
    }
    return false;
}

/// Frames past the first where a title's chapters start on a disc (see JobOutcome::chapters).
std::vector<int64_t> TitleChaptersOf(const ConvertRequest& request, const JobPlan& jobPlan, int type)
{
    const double rate = StandardFrameRate(request.pal);
    // A split output's pieces are discs of their own: only the inputs' starts are marked, as
    // the joined job always had them.
    const bool split = request.split && request.splitSizeMB > 0;
    const std::vector<int64_t> starts = request.batch ? std::vector<int64_t>{} : InputStartFrames(jobPlan);
    if (split)
        return starts;
    const double minutes = ChapterMinutes(request.chapterMinutes, request.disc.make && type == kOutputDvd,
                                          jobPlan.totalFrames, rate);
    return ChapterFrames(starts, jobPlan.totalFrames, rate, minutes);
}

/// What the module does with a DVD's sound: takes it at 48000 Hz, and takes further tracks.
struct TrackAbility {
    bool rate48000 = true;
    bool furtherTracks = true;
};

TrackAbility AbilityOf(const EncoderEntryPoints& encoder)
{
    return {encoder.sampleRate != nullptr, encoder.audioTracks != nullptr};
}

int SampleRateFor(int type, const TrackAbility& ability)
{
    // A DVD codes its sound at 48000 Hz: a module that takes it at that rate gets it so, and
    // the sound is resampled once at most, here, where it is decoded.
    return type == kOutputDvd && ability.rate48000 ? kSampleRate48000 : kJobSampleRate;
}

std::vector<JobAudioTrack> TracksFor(const JobPlan& jobPlan, int type, const AudioChoice& choice,
                                     const TrackAbility& ability)
{
    if (type != kOutputDvd)
        return {};
    // At 44100 Hz the one track is each input's default stream, read as it always was.
    if (jobPlan.sampleRate == kJobSampleRate)
        return ChooseAudioTracks(jobPlan, AudioChoice{AudioChoice::Kind::kFirst, {}, {}});
    std::vector<JobAudioTrack> tracks = ChooseAudioTracks(jobPlan, choice);
    if (!ability.furtherTracks)
        tracks.resize(1);
    return tracks;
}

/// The titles of a disc as the jobs will make them: the type of the first (0 when none has
/// sound), whether the others differ from it, each one's type, length in seconds, audio
/// tracks and (on a DVD whose subtitles are not burnt in) subpicture packs' bytes, and a
/// DVD's titlesets, gathered as the authoring gathers them (TitlesetStarts). The fit, the
/// plan and the window's estimate all count from this.
struct DiscTitles {
    int type = 0;
    bool mixed = false;
    std::vector<int> types;
    std::vector<double> seconds;
    std::vector<int> tracks;
    std::vector<uint64_t> subpictureBytes;
    std::size_t titlesets = 0;
    /// Bytes of a DVD's menu, when the image gets one (see kDvdMenuPageBytes).
    uint64_t menuBytes = 0;
};

DiscTitles GatherDiscTitles(const ConvertRequest& request, const TrackAbility& ability)
{
    DiscTitles titles;
    const double rate = StandardFrameRate(request.pal);
    std::vector<TitlesetKey> keys;
    const auto add = [&](int single, int type, int firstInput) {
        if (titles.type == 0)
            titles.type = type;
        titles.mixed = titles.mixed || type != titles.type;
        titles.types.push_back(type);
        JobPlan jobPlan = BuildJobPlan(rate, single, SampleRateFor(type, ability));
        jobPlan.displayAspect = ChooseDisplayAspect(request.aspect, type, MediaFileTable[firstInput]);
        titles.seconds.push_back(static_cast<double>(jobPlan.totalFrames) / rate);
        const std::vector<JobAudioTrack> tracks = TracksFor(jobPlan, type, request.audio, ability);
        titles.tracks.push_back(static_cast<int>(std::max<std::size_t>(tracks.size(), 1)));
        // The subpictures are drawn at the job's frame size; their bytes hardly depend on it.
        const bool subpictures = type == kOutputDvd && !request.subtitles.burn;
        titles.subpictureBytes.push_back(subpictures ? EstimatedSubpictureBytes(jobPlan, request.subtitles) : 0);
        keys.push_back({jobPlan.displayAspect == kDisplayAspect16x9 ? "16:9" : "4:3", TrackLanguages(tracks)});
    };
    std::size_t chaptersOfFirst = 0;
    if (!request.batch) {
        add(-1, request.outputTypes[request.selectedInput], 0);
        titles.titlesets = 1;
        chaptersOfFirst = 1 + TitleChaptersOf(request, BuildJobPlan(rate, -1), titles.type).size();
    } else {
        for (int i = 0; i < inputCount; ++i)
            if (InputSoundUsable(i)) {
                if (titles.types.empty())
                    chaptersOfFirst = 1 + TitleChaptersOf(request, BuildJobPlan(rate, i), request.outputTypes[i]).size();
                add(i, request.outputTypes[i], i);
            }
        titles.titlesets = TitlesetStarts(keys).size();
    }
    // A split output's pieces have menus of their own, of titles known once they are cut.
    const bool split = request.split && request.splitSizeMB > 0;
    if (titles.type == kOutputDvd && request.disc.make && !split
        && MenuWanted(request.disc.menu.choice, titles.type, titles.types.size(), chaptersOfFirst)) {
        // The pages the menu will have: the titles' (or the one title's chapters'), and the
        // language page for several tracks or any subtitles.
        MenuLanguages languages;
        languages.audio.resize(static_cast<std::size_t>(*std::max_element(titles.tracks.begin(), titles.tracks.end())));
        if (std::any_of(titles.subpictureBytes.begin(), titles.subpictureBytes.end(), [](uint64_t b) { return b > 0; }))
            languages.subtitles.resize(1);
        const DvdMenuPlan plan = PlanDvdMenus(MenuFrame{}, titles.types.size(), chaptersOfFirst, languages);
        const std::size_t pages = plan.titlePages.size() + plan.chapterPages.size() + plan.languagePages.size();
        // A sound plays on every page for as long as it lasts (the longest a menu plays it when
        // its file does not say).
        double soundSeconds = 0.0;
        if (!request.disc.menu.sound.empty()) {
            soundSeconds = MenuSoundSeconds(request.disc.menu.sound);
            soundSeconds = soundSeconds > 0.0 ? std::min(soundSeconds, kMenuSoundMaxSeconds) : kMenuSoundMaxSeconds;
        }
        titles.menuBytes = DvdMenuBytes(pages, soundSeconds);
    }
    return titles;
}

/// The volume of piece (from 1) of count: the name with "_N" kept within 32 characters.
std::string PieceVolume(const std::string& volume, int piece, int count)
{
    if (count <= 1)
        return volume;
    const std::string suffix = "_" + std::to_string(piece);
    return volume.substr(0, kMaxVolumeNameLength - suffix.size()) + suffix;
}

} // namespace

int StandardFrameWidth(int outputType)
{
    switch (outputType) {
    case kOutputVcd: return 352;
    case kOutputSvcd: return 480;
    case kOutputDvd: return 720;
    default: return 0;
    }
}

int StandardFrameHeight(int outputType, bool pal)
{
    switch (outputType) {
    case kOutputVcd: return pal ? 288 : 240;
    case kOutputSvcd:
    case kOutputDvd: return pal ? 576 : 480;
    default: return 0;
    }
}

std::vector<int> JobResult::Codes() const
{
    std::vector<int> codes;
    for (const JobOutcome& outcome : jobs)
        codes.push_back(outcome.code);
    return codes;
}

std::vector<std::vector<std::string>> JobResult::Files() const
{
    std::vector<std::vector<std::string>> files;
    for (const JobOutcome& outcome : jobs)
        files.push_back(outcome.files);
    return files;
}

bool JobResult::AllCompleted() const
{
    if (jobs.empty() || static_cast<int>(jobs.size()) != jobsPlanned)
        return false;
    for (const JobOutcome& outcome : jobs)
        if (outcome.code != kEncoderCompleted)
            return false;
    return true;
}

JobRunner::JobRunner(EncodeJob& job, TFullDib& frames) : job_(job), frames_(frames)
{
    job_.videoCallback = VideoFrameCallback;
    job_.audioCallback = AudioSampleCallback;
}

JobRunner::~JobRunner()
{
    ResetAudioCursor(audioCursor);
    if (activeRunner == this)
        activeRunner = nullptr;
}

void JobRunner::PassCancelOn()
{
    // The module takes the request only while its job runs, so it is passed on at every ask.
    if (cancel_ != nullptr && cancel_->Requested() && encoder_.end != nullptr)
        encoder_.end();
}

int JobRunner::VideoFrameCallback(unsigned frameNumber, int* stride, uint8_t** pixels)
{
    JobRunner& runner = *activeRunner;
    runner.PassCancelOn();
    const int result = SupplyVideoFrame(runner.plan, runner.videoCursor, runner.readState, runner.frames_,
                                        runner.job_.frameWidth, runner.job_.frameHeight, frameNumber, stride, pixels);
    if (result == kFrameOk && runner.burning_) {
        // After the fit, so that the text lies on the picture and not on its bars.
        // Every picture of an input lies in one place: found once per input.
        BurnRectangle& place = runner.burnPlace_;
        if (place.input != currentInput) {
            place.input = currentInput;
            FramePictureRectangle(currentInput, runner.job_.frameWidth, runner.job_.frameHeight,
                                  runner.plan.displayAspect, place.x, place.y, place.width, place.height);
        }
        runner.burner_.Burn(frameNumber, *pixels, *stride, runner.job_.frameWidth, runner.job_.frameHeight, place.x,
                            place.y, place.width, place.height);
    }
    return result;
}

int JobRunner::YuvFrameCallback(unsigned frameNumber, int* stride, uint8_t** pixels, YuvPicture* picture)
{
    JobRunner& runner = *activeRunner;
    runner.PassCancelOn();
    return SupplyVideoFrame(runner.plan, runner.videoCursor, runner.readState, runner.frames_, runner.job_.frameWidth,
                            runner.job_.frameHeight, frameNumber, stride, pixels, picture);
}

int JobRunner::AudioSampleCallback(int, int* sampleCount, int* byteCount, int16_t** buffer)
{
    JobRunner& runner = *activeRunner;
    runner.PassCancelOn();
    if (!runner.audioTracks.empty()) {
        const int result = SupplyTrackBlock(runner.plan, runner.audioTracks.front(), runner.trackCursors.front(),
                                            sampleCount, byteCount, buffer);
        if (runner.audioTracks.size() == 1 && TrackSupplyComplete(runner.plan, runner.trackCursors.front()))
            StartPreparedVideo();
        return result;
    }
    const int result = SupplyAudioBlock(runner.plan, runner.audioCursor, sampleCount, byteCount, buffer);
    if (AudioSupplyComplete(runner.plan, runner.audioCursor))
        StartPreparedVideo();
    return result;
}

std::vector<std::string> ExistingOutputs(const ConvertRequest& request)
{
    std::vector<std::string> names;
    if (request.batch) {
        for (int i = 0; i < inputCount; ++i)
            names.push_back(MediaFileTable[i].outputPath);
    } else {
        names.push_back(request.outputFile);
    }
    std::vector<std::string> existing;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        // A split output's pieces are name_1.ext and on: the first tells whether there are any.
        const std::string first = request.split ? SplitPieceName(name, 1) : name;
        std::error_code error;
        if (std::filesystem::exists(first, error)
            && std::find(existing.begin(), existing.end(), first) == existing.end())
            existing.push_back(first);
    }
    return existing;
}

int JobRunner::FurtherAudioCallback(int track, int* sampleCount, int* byteCount, int16_t** buffer)
{
    JobRunner& runner = *activeRunner;
    runner.PassCancelOn();
    if (track <= 0 || static_cast<std::size_t>(track) >= runner.audioTracks.size())
        return kAudioNoBlock;
    const int result = SupplyTrackBlock(runner.plan, runner.audioTracks[track], runner.trackCursors[track],
                                        sampleCount, byteCount, buffer);
    // The module asks for the tracks in order: the last one's end is the end of the job's sound.
    if (static_cast<std::size_t>(track) + 1 == runner.audioTracks.size()
        && TrackSupplyComplete(runner.plan, runner.trackCursors[track]))
        StartPreparedVideo();
    return result;
}

int JobRunner::JobSampleRate(int type) const
{
    return SampleRateFor(type, AbilityOf(encoder_));
}

std::vector<JobAudioTrack> JobRunner::TracksOfJob(const JobPlan& jobPlan, int type) const
{
    return TracksFor(jobPlan, type, request_->audio, AbilityOf(encoder_));
}

void JobRunner::PlanJobAudio(int type)
{
    std::vector<JobAudioTrack> tracks = TracksOfJob(plan, type);
    jobLanguages_ = TrackLanguages(tracks);
    if (plan.sampleRate == kJobSampleRate)
        tracks.clear();
    audioTracks = std::move(tracks);
    trackCursors.clear();
    trackCursors.resize(audioTracks.size());
}

JobResult JobRunner::Run(const ConvertRequest& request, CancelToken& cancel, const DiscProgressHandler& progress)
{
    request_ = &request;
    cancel_ = &cancel;
    progress_ = &progress;
    result_ = JobResult{};
    struct Finish {
        JobRunner& runner;
        ~Finish()
        {
            runner.request_ = nullptr;
            runner.cancel_ = nullptr;
            runner.progress_ = nullptr;
            if (activeRunner == &runner)
                activeRunner = nullptr;
        }
    } finish{*this};
    // Every file the jobs will write, and the disc the formats allow, is checked before the
    // first job starts.
    if (!CheckRequest() || !OutputsAreSafe() || !ChooseRates() || !DiscPlanAllowed()) {
        result_.refused = true;
        return std::move(result_);
    }
    if (!request.dryRun && replaceExisting) {
        const std::vector<std::string> existing = ExistingOutputs(request);
        if (!existing.empty() && !replaceExisting(existing)) {
            result_.refused = true;
            return std::move(result_);
        }
    }
    if (request.dryRun)
        DescribePlan();
    if (planNotice)
        for (const std::string& line : result_.planNotes)
            planNotice(line);
    if (request.dryRun)
        return std::move(result_);
    readState = MediaReadState{};
    activeRunner = this;
    if (request.batch)
        ConvertBatch();
    else
        ConvertJoined();
    if (request.disc.make)
        MakeDiscImages();
    return std::move(result_);
}

bool JobRunner::CheckRequest()
{
    if (selectedInput == -1 || inputCount == 0) {
        ::ShowMessage(kNoInputMessage, kConvertCaption);
        return false;
    }
    // A batch runs when any input has sound, and leaves out by name those without; a joined
    // job needs one input with sound.
    bool sound = false;
    if (request_->batch)
        for (int i = 0; i < inputCount && !sound; ++i)
            sound = SoundUsable(i, false);
    else
        sound = audioInputCount > 0;
    if (!sound) {
        // Every input lacks sound; the message names the first, and how many more there are.
        std::string inputs = MediaFileTable[0].inputPath;
        if (inputCount > 1)
            inputs += " and " + std::to_string(inputCount - 1) + (inputCount == 2 ? " other input" : " other inputs");
        ::ShowMessage(FormatMessage(kNoAudioFileFormat, inputs.c_str()).c_str(), kConvertCaption);
        return false;
    }
    return true;
}

void JobRunner::FillJobSettings(int type, int firstInput)
{
    job_.splitSizeMB = request_->splitSizeMB;
    job_.outputType = type;
    job_.isPal = request_->pal ? 1 : 0;
    job_.displayAspect = ChooseDisplayAspect(request_->aspect, job_.outputType, MediaFileTable[firstInput]);
    job_.videoBitRate = fitted_ ? rates_.videoKbps : 0;
    job_.audioBitRate = fitted_ ? rates_.audioKbps : 0;
}

int JobRunner::PictureWidth(int type, int width) const
{
    return halfWidth_ && type == kOutputDvd ? kDvdHalfWidth : width;
}

bool JobRunner::FillJobRange(int width, int height, bool audio)
{
    // The job record numbers frames and samples in 32 bits; a longer job is refused
    // rather than wrapped (it would lose its sound, or its end).
    const std::string tooLong = JobTooLongMessage(plan, audio);
    if (!tooLong.empty()) {
        ::ShowMessage(tooLong.c_str(), kConvertCaption);
        result_.jobs.push_back({0, {}, {}});
        return false;
    }
    job_.videoEnabled = 1;
    job_.frameWidth = width;
    job_.frameHeight = height;
    job_.firstFrameNumber = 0;
    job_.lastFrameNumber = static_cast<int32_t>(plan.totalFrames - 1);
    job_.audioEnabled = audio ? 1 : 0;
    if (audio) {
        job_.sampleRate = plan.sampleRate;
        job_.stereo = 1;
        job_.bitsPerSample = 16;
        job_.firstSampleNumber = 0;
        job_.lastSampleNumber = static_cast<int32_t>(plan.totalSamples - 1);
    }
    ResetVideoCursor(videoCursor);
    ResetAudioCursor(audioCursor);
    for (TrackCursor& cursor : trackCursors)
        ResetTrackCursor(cursor);
    return true;
}

bool InputSoundUsable(int index)
{
    const MediaFileRecord& record = MediaFileTable[index];
    // Every rate is brought to 44100 Hz; only a layout the conversion does not know is refused.
    return record.hasAudio && record.audioFormat.nSamplesPerSec > 0 && SampleFrameBytes(record.audioFormat) > 0;
}

bool JobRunner::SoundUsable(int index, bool report) const
{
    if (InputSoundUsable(index))
        return true;
    if (!report)
        return false;
    const MediaFileRecord& record = MediaFileTable[index];
    if (!record.hasAudio) {
        ::ShowMessage(FormatMessage(kNoSoundSkippedFormat, record.inputPath).c_str(), kConvertCaption);
    } else {
        const std::string rate = std::to_string(record.audioFormat.nSamplesPerSec);
        const std::string channels = std::to_string(record.audioFormat.nChannels);
        const std::string bits = std::to_string(record.audioFormat.wBitsPerSample);
        ::ShowMessage(FormatMessage(kSoundLayoutSkippedFormat, record.inputPath, rate.c_str(), channels.c_str(),
                                    bits.c_str())
                          .c_str(),
                      kConvertCaption);
    }
    return false;
}

bool JobRunner::OutputsAreSafe()
{
    // What the job reads, labelled with the name to show.
    SameFileSet reads;
    for (int i = 0; i < inputCount; ++i) {
        reads.Add(MediaFileTable[i].inputPath, MediaFileTable[i].inputPath);
        if (!MediaFileTable[i].isMediaFile)
            AddListImages(i, reads);
    }
    if (!request_->projectPath.empty())
        reads.Add(request_->projectPath.c_str(), request_->projectPath);
    const bool split = request_->split;
    const std::string& outputFile = request_->outputFile;
    std::string written;
    std::string read;
    if (!request_->batch) {
        if (FindWriteClash(outputFile, split, reads, written, read)) {
            ::ShowMessage(FormatMessage(kOverwriteInputMessage, written.c_str(), read.c_str()).c_str(),
                          kConvertCaption);
            return false;
        }
        // The disc image must replace neither what the job reads nor the output it is made of.
        reads.Add(outputFile.c_str(), outputFile);
        return DiscImagesAreSafe(outputFile, request_->outputTypes[request_->selectedInput], split, reads);
    }
    SameFileSet outputs;
    for (int i = 0; i < inputCount; ++i) {
        if (!SoundUsable(i, false))
            continue;
        const char* output = MediaFileTable[i].outputPath;
        if (FindWriteClash(output, split, reads, written, read)) {
            ::ShowMessage(FormatMessage(kOverwriteInputMessage, written.c_str(), read.c_str()).c_str(),
                          kConvertCaption);
            return false;
        }
        // Pieces of two outputs meet only when the outputs do: name_N.ext never ends in _N_M.ext.
        if (const std::string* other = outputs.Find(output)) {
            ::ShowMessage(FormatMessage(kSharedOutputFormat, other->c_str(), MediaFileTable[i].inputPath, output).c_str(),
                          kConvertCaption);
            return false;
        }
        outputs.Add(output, MediaFileTable[i].inputPath);
    }
    // The disc image must replace neither what the jobs read nor the outputs it is made of.
    for (int i = 0; i < inputCount; ++i)
        if (SoundUsable(i, false))
            reads.Add(MediaFileTable[i].outputPath, MediaFileTable[i].outputPath);
    for (int i = 0; i < inputCount; ++i)
        if (SoundUsable(i, false))
            return DiscImagesAreSafe(request_->disc.imageName.empty() ? MediaFileTable[i].outputPath
                                                                      : request_->disc.imageName,
                                     request_->outputTypes[i], split, reads);
    return true;
}

bool JobRunner::DiscImagesAreSafe(const std::string& named, int type, bool split, const SameFileSet& taken)
{
    if (!request_->disc.make)
        return true;
    std::string written;
    std::string read;
    const std::string base = WithoutExtension(named);
    for (const char* extension : type == kOutputDvd ? std::vector<const char*>{".iso"}
                                                    : std::vector<const char*>{".cue", ".bin"}) {
        if (FindWriteClash(base + extension, split, taken, written, read)) {
            ::ShowMessage(FormatMessage(kOverwriteInputMessage, written.c_str(), read.c_str()).c_str(),
                          kConvertCaption);
            return false;
        }
    }
    return true;
}

bool JobRunner::RunJob(const std::string& outputName)
{
    if (EncoderOption)
        EncoderOption(frameWindow);
    job_.outputFileName = outputName.c_str();
    // A joined disc has a chapter where each input starts, and any title one every so many
    // minutes; the encoder puts an I-picture there for the chapter to start on.
    const std::vector<int64_t> titleChapters =
        request_->disc.make ? TitleChapters(plan, job_.outputType) : std::vector<int64_t>{};
    burning_ = request_->subtitles.burn && burner_.Prepare(plan, request_->subtitles);
    burnPlace_ = BurnRectangle{};
    int code = kEncoderCompleted;
    if (passes_ == 2 && encoder_.pass != nullptr) {
        // Pass 1 reads the pictures as the job will, and writes nothing; pass 2 reads them
        // again from the start, with the sound.
        code = StartJob(titleChapters, 1);
        ResetVideoCursor(videoCursor);
        if (code == kEncoderCompleted && cancel_->Requested())
            code = kEncoderCancelled;
        if (code == kEncoderCompleted)
            code = StartJob(titleChapters, 2);
    } else {
        code = StartJob(titleChapters, 0);
    }
    burning_ = false;
    JobOutcome outcome{code, {}, JobIsWidescreen(job_) ? "16:9" : "4:3", titleChapters, jobLanguages_};
    if (code == kEncoderCompleted) {
        outcome.subpictureLanguages = subpictures_.languages;
        outcome.subpicturePalette.assign(subpictures_.palette.begin(), subpictures_.palette.end());
    }
    subpictures_ = JobSubpictures{};
    // What the job wrote, as the module tells it: a split job's pieces are never looked for
    // on disk, where an earlier run's may lie.
    if (code == kEncoderCompleted) {
        if (job_.splitSizeMB <= 0)
            outcome.files.push_back(outputName);
        else
            for (int piece = 1, count = encoder_.filesWritten ? encoder_.filesWritten() : 0; piece <= count; ++piece)
                outcome.files.push_back(SplitPieceName(outputName, piece));
    }
    result_.jobs.push_back(std::move(outcome));
    return code == kEncoderCompleted;
}

void JobRunner::TellInputs()
{
    // The progress display names the input the job is on, by its file name.
    std::vector<std::string> names;
    std::vector<int32_t> starts;
    for (const JobSegment& segment : plan.segments) {
        names.push_back(LastPathPart(MediaFileTable[segment.input].inputPath));
        starts.push_back(static_cast<int32_t>(segment.firstJobFrame));
    }
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    encoder_.inputs(pointers.data(), starts.data(), static_cast<int>(starts.size()));
}

int JobRunner::StartJob(const std::vector<int64_t>& titleChapters, int pass)
{
    // A module that takes decoded planes gets the pictures that need no reshaping that way;
    // text burnt in is drawn on pixels, so a job that burns subtitles takes them all as pixels.
    videoCursor.planesWanted =
        !burning_ && encoder_.yuvFrames != nullptr && encoder_.yuvFrames(YuvFrameCallback) == 0;
    // The module asks for the audio first: the picture's reader is built now and opens the file
    // once the sound has been read, so that the two never hold the file's index at once, and
    // the first pictures are decoded while the module prepares the multiplex.
    PrepareVideoSupply(plan, videoCursor, readState, job_.frameWidth, job_.frameHeight,
                       static_cast<unsigned>(job_.firstFrameNumber));
    if (request_->disc.make && (!request_->batch || !titleChapters.empty()) && encoder_.chapters != nullptr) {
        // The job record's frame numbers are 32-bit, and FillJobRange refused longer jobs.
        const std::vector<int32_t> chapters(titleChapters.begin(), titleChapters.end());
        encoder_.chapters(chapters.data(), static_cast<int>(chapters.size()));
    }
    // Further tracks take their room from a fitted video's: a DVD carries them all within its
    // multiplex. (The type's own rates leave room for all eight.)
    if (audioTracks.size() > 1 && job_.videoBitRate != 0) {
        const int audio = job_.audioBitRate != 0 ? job_.audioBitRate : DefaultAudioKbps(kOutputDvd);
        job_.videoBitRate =
            std::min(job_.videoBitRate, kDvdMostStreamsKbps - audio * static_cast<int>(audioTracks.size()));
    }
    // The rates reach a module that can take them; another codes at the type's own, and the
    // image is measured against the disc all the same.
    if (job_.videoBitRate != 0 || job_.audioBitRate != 0) {
        if (encoder_.rates == nullptr || encoder_.rates(job_.videoBitRate, job_.audioBitRate) != 0)
            job_.videoBitRate = job_.audioBitRate = 0;
    }
    if (pass != 0 && encoder_.pass(pass) != 0)
        return kEncoderBadJob;
    // A DVD's subtitles become subpicture streams, unless one is burnt into the pictures; pass 1
    // writes nothing, so has none.
    subpictures_ = JobSubpictures{};
    if (pass != 1 && job_.outputType == kOutputDvd && !request_->subtitles.burn && encoder_.subpictures != nullptr) {
        // Drawing a film's subtitles takes a while: the window stays alive and Cancel stops it.
        const auto stopped = [this] {
            PumpMessages();
            return cancel_->Requested();
        };
        if (!BuildJobSubpictures(plan, job_.frameWidth, job_.frameHeight, request_->subtitles, subpictures_, stopped)) {
            if (subpictures_.refusal.empty())
                return kEncoderCancelled;
            // Refused before the module ran: nothing of the job is written.
            ::ShowMessage(subpictures_.refusal.c_str(), kConvertCaption);
            return 0;
        }
        if (!subpictures_.streams.empty()
            && encoder_.subpictures(subpictures_.palette.data(), subpictures_.streams.data(),
                                    static_cast<int>(subpictures_.streams.size())) != 0)
            subpictures_ = JobSubpictures{};
    }
    if (encoder_.inputs != nullptr)
        TellInputs();
    // The sound's rate and its further tracks, to a module that takes them (JobSampleRate and
    // TracksOfJob chose them so).
    if (job_.sampleRate != kJobSampleRate && encoder_.sampleRate(job_.sampleRate) != 0)
        return kEncoderBadJob;
    if (audioTracks.size() > 1) {
        const std::vector<AudioSampleCallbackFn> further(audioTracks.size() - 1, FurtherAudioCallback);
        if (encoder_.audioTracks(further.data(), static_cast<int>(further.size())) != 0)
            return kEncoderBadJob;
    }
    const int code = encoder_.start(&job_);
    // The last frame may still be shown in a stream's memory, which outlives no job.
    frames_.ReturnSurface();
    ResetAudioCursor(audioCursor);
    for (TrackCursor& cursor : trackCursors)
        ResetTrackCursor(cursor);
    return code;
}

void JobRunner::ConvertJoined()
{
    result_.jobsPlanned = 1;
    FillJobSettings(request_->outputTypes[request_->selectedInput], 0);
    outputFrameRate = StandardFrameRate(request_->pal);
    plan = BuildJobPlan(outputFrameRate, -1, JobSampleRate(job_.outputType));
    plan.displayAspect = job_.displayAspect;
    PlanJobAudio(job_.outputType);
    if (!FillJobRange(PictureWidth(job_.outputType, request_->frameWidth), request_->frameHeight, true))
        return;
    RunJob(request_->outputFile);
}

void JobRunner::ConvertBatch()
{
    result_.jobsPlanned = inputCount;
    int startInput = currentInput;
    // Every job opens its input afresh, so none may be open when the batch starts.
    CloseInput(currentInput);
    if (selectedInput != startInput)
        CloseInput(selectedInput);
    currentInput = 0;
    stopFlag = false;
    bool stop = false;
    while (currentInput < inputCount && !stop && !cancel_->Requested()) {
        int i = currentInput;
        // Each input's sound is judged on its own: one without is named and left out.
        if (!SoundUsable(i, true)) {
            result_.jobs.push_back({kJobSkipped, {}, {}});
            currentInput = i + 1;
            continue;
        }
        if (!OpenInput(i))
            break;
        const MediaFileRecord& record = MediaFileTable[i];
        FillJobSettings(request_->outputTypes[i], i);
        outputFrameRate = StandardFrameRate(request_->pal);
        plan = BuildJobPlan(outputFrameRate, i, JobSampleRate(job_.outputType));
        plan.displayAspect = job_.displayAspect;
        PlanJobAudio(job_.outputType);
        // VCD, SVCD and DVD allow only the standard frame sizes, whatever size the input has.
        int width = StandardFrameWidth(request_->outputTypes[i]);
        int height = StandardFrameHeight(request_->outputTypes[i], request_->pal);
        if (width == 0) {
            width = record.targetWidth;
            height = record.targetHeight;
        }
        stop = !FillJobRange(PictureWidth(request_->outputTypes[i], width), height, true)
            || !RunJob(MediaFileTable[i].outputPath);
        // Closed after its job, so a long batch holds one input at a time.
        CloseInput(i);
        currentInput = i + 1;
    }
    currentInput = std::min(startInput, inputCount - 1);
    currentFrame = 0;
    if (currentInput >= 0)
        OpenInput(currentInput);
    if (selectedInput >= 0 && selectedInput != currentInput)
        OpenInput(selectedInput);
}

void JobRunner::MakeDiscImages()
{
    const ConvertRequest& request = *request_;
    // Only a conversion whose every job wrote its output is authored; skipped inputs are left out.
    std::vector<std::string> outputs;
    std::vector<std::vector<std::string>> written;
    std::vector<int> types;
    std::vector<std::string> aspects;
    std::vector<std::vector<std::string>> languages;
    for (std::size_t i = 0; i < result_.jobs.size(); ++i) {
        const JobOutcome& job = result_.jobs[i];
        if (job.code == kJobSkipped)
            continue;
        if (job.code != kEncoderCompleted)
            return;
        outputs.push_back(request.batch ? std::string(MediaFileTable[i].outputPath) : request.outputFile);
        written.push_back(job.files);
        types.push_back(request.batch ? request.outputTypes[i] : request.outputTypes[request.selectedInput]);
        aspects.push_back(job.aspect);
        languages.push_back(job.audioLanguages);
    }
    if (outputs.empty() || static_cast<int>(result_.jobs.size()) != result_.jobsPlanned)
        return;
    // The image holds what this conversion wrote, as the module told it, and nothing found on disk.
    for (std::size_t i = 0; i < written.size(); ++i)
        if (written[i].empty()) {
            ::ShowMessage(FormatMessage(kPiecesUnknownFormat, outputs[i].c_str()).c_str(), kConvertCaption);
            return;
        }
    // One disc holds one kind of stream.
    for (int type : types)
        if (type != types.front()) {
            ::ShowMessage(("No disc image is made of " + outputs.front()
                           + ": the outputs are of different types (VCD, SVCD, DVD); the MPEG outputs are kept.")
                              .c_str(),
                          kConvertCaption);
            return;
        }

    DiscRequest disc;
    disc.outputType = types.front();
    disc.pal = request.pal;
    disc.frameRate = outputFrameRate;
    // A disc's titles share one display aspect unless they say otherwise: the first job's.
    for (const JobOutcome& job : result_.jobs)
        if (!job.aspect.empty()) {
            disc.aspect = job.aspect;
            break;
        }
    disc.keepFolder = request.disc.keepFolder;
    disc.room = room_;
    disc.fitted = fitted_;
    const std::string named = request.batch && !request.disc.imageName.empty() ? request.disc.imageName : outputs.front();
    const std::string base = WithoutExtension(named);
    const std::string volume = DiscVolumeName(request.disc.volume.empty() ? LastPathPart(base) : request.disc.volume);

    std::vector<DiscRequest> images;
    // The names a menu shows for each image's titles: the inputs' file names.
    std::vector<std::vector<std::string>> titleNames;
    if (request.batch) {
        // One image, every output (or piece of one) a title, in the table's order.
        std::vector<std::string> names;
        std::size_t job = 0;
        for (std::size_t i = 0; i < outputs.size(); ++i, ++job) {
            while (result_.jobs[job].code == kJobSkipped)
                ++job;
            // The pieces of a split output play as titles of their own, without chapters.
            for (const std::string& file : written[i]) {
                disc.titles.push_back({file, written[i].size() == 1 ? result_.jobs[job].chapters : std::vector<int64_t>{},
                                       aspects[i], languages[i]});
                disc.titles.back().subpictureLanguages = result_.jobs[job].subpictureLanguages;
                disc.titles.back().subpicturePalette = result_.jobs[job].subpicturePalette;
            }
            for (std::size_t piece = 0; piece < written[i].size(); ++piece)
                names.push_back(LastPathPart(WithoutExtension(MediaFileTable[job].inputPath))
                                + (written[i].size() == 1 ? "" : " " + std::to_string(piece + 1)));
        }
        disc.imageBase = base;
        disc.volume = volume;
        images.push_back(disc);
        titleNames.push_back(names);
    } else {
        const std::vector<std::string>& files = written.front();
        if (files.size() == 1) {
            // A chapter at the frame where each input starts in the output (a split output
            // that made one piece holds the whole job too, under the piece's name).
            disc.titles = {{files.front(), result_.jobs.front().chapters, {}, languages.front()}};
            disc.titles.back().subpictureLanguages = result_.jobs.front().subpictureLanguages;
            disc.titles.back().subpicturePalette = result_.jobs.front().subpicturePalette;
            disc.imageBase = files.front() == outputs.front() ? base : WithoutExtension(files.front());
            disc.volume = volume;
            images.push_back(disc);
        } else {
            // Each piece plays on its own as disc N of the set.
            for (std::size_t i = 0; i < files.size(); ++i) {
                DiscRequest piece = disc;
                piece.titles = {{files[i], {}, {}, languages.front()}};
                piece.titles.back().subpictureLanguages = result_.jobs.front().subpictureLanguages;
                piece.titles.back().subpicturePalette = result_.jobs.front().subpicturePalette;
                piece.imageBase = WithoutExtension(files[i]);
                piece.volume = PieceVolume(volume, static_cast<int>(i) + 1, static_cast<int>(files.size()));
                images.push_back(piece);
            }
        }
    }

    // The menus' pictures and MPEGs lie in a work folder of their own until the images are made.
    std::string menuFolder;
    struct RemoveFolder {
        const std::string& path;
        ~RemoveFolder()
        {
            std::error_code error;
            if (!path.empty())
                std::filesystem::remove_all(path, error);
        }
    } removeMenuFolder{menuFolder};
    if (!AddDiscMenus(images, titleNames, menuFolder)) {
        if (cancel_->Requested())
            result_.discNotice = "The disc image was not made: cancelled; the MPEG output is kept.";
        return;
    }

    // The window keeps taking messages while the tools run, so that Escape, Exit or a
    // close can stop them; the tool runner asks this every tenth of a second.
    authoring_ = true;
    const ToolCancelCheck cancelled = [this] {
        PumpMessages();
        return cancel_->Requested();
    };
    for (const DiscRequest& image : images) {
        const DiscOutcome outcome = MakeDiscImage(image, *progress_, cancelled);
        if (!outcome.made) {
            authoring_ = false;
            // A cancel needs no message box: the front end says it.
            if (outcome.cancelled)
                result_.discNotice = outcome.message;
            else
                ::ShowMessage(outcome.message.c_str(), kConvertCaption);
            return;
        }
        char size[32];
        std::snprintf(size, sizeof size, " (%.1f MB)", static_cast<double>(outcome.imageBytes) / (1024.0 * 1024.0));
        result_.discNotice += (result_.discNotice.empty() ? "Disc image " : ", ") + LastPathPart(outcome.files.front()) + size;
    }
    authoring_ = false;
    result_.discImagesMade = true;
}

std::vector<int64_t> JobRunner::TitleChapters(const JobPlan& jobPlan, int type) const
{
    return TitleChaptersOf(*request_, jobPlan, type);
}

void JobRunner::DescribePlan()
{
    const ConvertRequest& request = *request_;
    const double rate = StandardFrameRate(request.pal);
    const bool split = request.split && request.splitSizeMB > 0;
    std::vector<std::string>& lines = result_.planNotes;
    const auto add = [&lines](const std::string& line) { lines.push_back(line); };
    // The titles the jobs will write, each with its length and, on a disc, its chapters.
    std::size_t chapters = 0;
    int number = 0;
    std::string named;
    const auto describe = [&](const std::string& output, const JobPlan& jobPlan, int type) {
        if (named.empty())
            named = output;
        const std::size_t count = request.disc.make && !split ? 1 + TitleChapters(jobPlan, type).size() : 1;
        chapters += count;
        char length[64];
        std::snprintf(length, sizeof length, "%.3f s (%lld frames)", static_cast<double>(jobPlan.totalFrames) / rate,
                      static_cast<long long>(jobPlan.totalFrames));
        add("Title " + std::to_string(++number) + ": " + output + ", " + length
            + (request.disc.make ? ", " + std::to_string(count) + (type == kOutputDvd ? " chapter" : " entry point")
                                       + (count == 1 ? "" : "s")
                                 : ""));
        // Its sound: the rate and each track with its language, as the disc will name it.
        const int sampleRate = JobSampleRate(type);
        JobPlan soundPlan = jobPlan;
        soundPlan.sampleRate = sampleRate;
        std::vector<std::string> languages = TrackLanguages(TracksOfJob(soundPlan, type));
        if (languages.empty())
            languages.push_back("");
        std::string tracks;
        for (const std::string& language : languages)
            tracks += (tracks.empty() ? "" : ", ") + (language.empty() ? std::string("unknown") : language);
        add("Audio of title " + std::to_string(number) + ": " + std::to_string(sampleRate) + " Hz, "
            + std::to_string(languages.size()) + (languages.size() == 1 ? " track (" : " tracks (") + tracks + ")");
    };
    if (!request.batch)
        describe(request.outputFile, BuildJobPlan(rate, -1), request.outputTypes[request.selectedInput]);
    else
        for (int i = 0; i < inputCount; ++i)
            if (SoundUsable(i, false))
                describe(MediaFileTable[i].outputPath, BuildJobPlan(rate, i), request.outputTypes[i]);
    if (discType_ == 0)
        return;
    const int videoKbps = fitted_ ? rates_.videoKbps : DefaultVideoKbps(discType_);
    const int audioKbps = fitted_ ? rates_.audioKbps : DefaultAudioKbps(discType_);
    if (!fitted_)
        add("Rates of the type: video " + std::to_string(videoKbps) + " kbit/s, audio " + std::to_string(audioKbps)
            + " kbit/s.");
    // A fitted half-width plan said its size with its rates.
    if (discType_ == kOutputDvd && !(fitted_ && halfWidth_))
        add(PictureSizeLine(request.size, halfWidth_, request.pal, fitted_ ? videoKbps : 0));
    // A split output's pieces are discs of their own, of sizes known once they are cut.
    if (split || (!request.disc.make && !fitted_))
        return;
    const DiscRoom room = DiscRoomOrUsual(discType_, room_);
    const bool dvd = discType_ == kOutputDvd;
    const uint64_t bytes = EstimatedImageBytes(discType_, titleSeconds_, videoKbps, audioKbps, titlesets_, titleTracks_,
                                               titleSubpictures_, menuBytes_);
    const uint64_t roomBytes = dvd ? room.bytes : room.sectors * kCdRawSectorBytes;
    if (request.batch && !request.disc.imageName.empty())
        named = request.disc.imageName;
    char share[32];
    std::snprintf(share, sizeof share, "%.1f %%", roomBytes > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(roomBytes) : 0.0);
    add("Image: " + WithoutExtension(named) + (dvd ? ".iso" : ".bin") + ", about " + GroupedNumber(bytes)
        + " bytes, " + share + " of " + room.name + " (" + GroupedNumber(roomBytes) + " bytes)");
    if (request.disc.make)
        add((dvd ? "Chapters: " : "Entry points: ") + std::to_string(chapters));
}

bool JobRunner::ChooseRates()
{
    const ConvertRequest& request = *request_;
    fitted_ = false;
    passes_ = request.passes == 2 ? 2 : 1;
    // Without fitted rates only --size half halves the pictures.
    halfWidth_ = request.size == PictureSize::kHalf;
    rates_ = RatePlan{};
    room_ = DiscRoom{};
    discType_ = 0;
    titleSeconds_.clear();
    titleTracks_.clear();
    titleSubpictures_.clear();
    menuBytes_ = 0;
    titlesets_ = 1;
    // A Convert without a disc, a disc named or a plan to tell codes at the types' own rates.
    const bool namedDisc = request.fit.kind != DiscSize::Kind::kUsual && request.fit.kind != DiscSize::Kind::kNone;
    if (!request.disc.make && !namedDisc && !request.dryRun)
        return true;
    const DiscTitles titles = GatherDiscTitles(request, AbilityOf(encoder_));
    const int type = titles.type;
    const std::vector<double>& seconds = titles.seconds;
    const std::size_t titlesets = titles.titlesets;
    // Outputs of different types make no disc, so none is fitted.
    if (type == 0 || titles.mixed)
        return true;
    discType_ = type;
    titleSeconds_ = seconds;
    if (type == kOutputDvd) {
        titleTracks_ = titles.tracks;
        titleSubpictures_ = titles.subpictureBytes;
        menuBytes_ = titles.menuBytes;
    }
    titlesets_ = type == kOutputDvd ? titlesets : 1;
    if (request.fit.kind != DiscSize::Kind::kNone)
        room_ = DiscRoomOf(request.fit, type);
    const bool split = request.split && request.splitSizeMB > 0;
    if (split || !RatesAreFitted(request.fit, type, request.disc.make))
        return true;
    fitted_ = true;
    if (request.passes == kPassesWhenFitted)
        passes_ = 2;
    rates_ = FitRates(type, seconds, titlesets_, room_, titleTracks_, request.size, titleSubpictures_, menuBytes_);
    halfWidth_ = rates_.halfWidth;
    // A plan that cannot fit is refused with the disc's other limits.
    if (rates_.tooLong && request.disc.make)
        return true;
    if (rates_.tooLong) {
        const std::string subject = request.batch ? "The outputs" : "The output " + request.outputFile;
        ::ShowMessage(RatePlanTooLongMessage(type, rates_, room_, subject).c_str(), kConvertCaption);
        return false;
    }
    result_.planNotes = RatePlanLines(type, rates_, room_, request.size, request.pal);
    return true;
}

bool JobRunner::DiscPlanAllowed()
{
    const ConvertRequest& request = *request_;
    if (!request.disc.make || inputCount == 0)
        return true;
    const bool split = request.split && request.splitSizeMB > 0;
    const double rate = StandardFrameRate(request.pal);
    const DiscTitles titles = GatherDiscTitles(request, AbilityOf(encoder_));
    DiscShape shape;
    shape.titlesets = titles.titlesets;
    std::string named;
    // The least each output will take, from its length: a disc too small for them is told now.
    std::vector<uint64_t> leastSizes;
    if (request.batch || !split)
        for (std::size_t i = 0; i < titles.seconds.size(); ++i)
            leastSizes.push_back(LeastOutputBytes(titles.types[i], titles.seconds[i]));
    if (!request.batch) {
        shape.outputType = request.outputTypes[request.selectedInput];
        named = request.outputFile;
        // Each piece of a split output is a disc of its own, one title without chapters.
        // Otherwise it has a chapter, or an entry point, where each input starts.
        const JobPlan joined = BuildJobPlan(rate, -1);
        const std::size_t chapters = TitleChapters(joined, shape.outputType).size();
        shape.chaptersPerTitle = {split ? 1 : 1 + chapters};
        shape.timedChapters = chapters > InputStartFrames(joined).size();
    } else {
        // The titles as far as they are known before the jobs run: one per input that has sound
        // (a split output may add pieces, which the authoring counts again).
        for (int i = 0; i < inputCount; ++i) {
            if (!SoundUsable(i, false))
                continue;
            if (named.empty()) {
                shape.outputType = request.outputTypes[i];
                named = request.disc.imageName.empty() ? MediaFileTable[i].outputPath : request.disc.imageName;
            }
            const JobPlan single = BuildJobPlan(rate, i);
            const std::size_t chapters = TitleChapters(single, request.outputTypes[i]).size();
            shape.chaptersPerTitle.push_back(1 + chapters);
            shape.timedChapters = shape.timedChapters || chapters > 0;
        }
        if (named.empty())
            return true;
    }
    if (shape.outputType != kOutputDvd)
        shape.titlesets = 1;
    // A split output's images are named after its pieces; the first stands for them all.
    const std::string base = WithoutExtension(split && !request.batch ? SplitPieceName(named, 1) : named);
    const std::string image = base + (shape.outputType == kOutputDvd ? ".iso" : ".cue");
    std::string message = DiscLimitMessage(shape, image);
    if (message.empty() && fitted_ && rates_.tooLong)
        message = RatePlanTooLongMessage(shape.outputType, rates_, room_, "The disc image " + image);
    // Fitted outputs are coded for the disc; the others are forecast from their types' rates.
    if (message.empty() && !fitted_)
        message = DiscCapacityForecast(shape.outputType, leastSizes, image, shape.titlesets, room_);
    if (message.empty())
        message = DiscNameMessage(shape.outputType, base, request.disc.keepFolder);
    // A menu sound that cannot serve would stop the image after every title is coded.
    const MenuSettings& menu = request.disc.menu;
    std::string why;
    if (message.empty() && !menu.sound.empty() && shape.outputType == kOutputDvd && !shape.chaptersPerTitle.empty()
        && MenuWanted(menu.choice, shape.outputType, shape.chaptersPerTitle.size(), shape.chaptersPerTitle.front())
        && !MenuSoundReadable(menu.sound, why))
        message = MenuSoundMessage(image, menu.sound, why);
    if (message.empty())
        return true;
    ::ShowMessage(message.c_str(), kConvertCaption);
    return false;
}

namespace {

DiscUse EstimateWith(const ConvertRequest& request, const TrackAbility& ability)
{
    DiscUse use;
    if (!request.disc.make || inputCount == 0 || request.selectedInput < 0)
        return use;
    // The pieces of a split output are discs of their own, of sizes known once they are cut.
    if (request.split && request.splitSizeMB > 0) {
        use.split = true;
        return use;
    }
    const DiscTitles titles = GatherDiscTitles(request, ability);
    if (titles.type == 0 || titles.mixed)
        return use;
    const int type = titles.type;
    const std::size_t titlesets = type == kOutputDvd ? titles.titlesets : 1;
    const DiscRoom named = request.fit.kind == DiscSize::Kind::kNone ? DiscRoom{} : DiscRoomOf(request.fit, type);
    use.known = true;
    use.outputType = type;
    use.pal = request.pal;
    use.room = DiscRoomOrUsual(type, named);
    use.roomBytes = type == kOutputDvd ? use.room.bytes : use.room.sectors * kCdRawSectorBytes;
    use.fitted = RatesAreFitted(request.fit, type, true);
    // A DVD's tracks and subpictures, as the Convert counts them; a CD's multiplex has neither.
    const std::vector<int> tracks = type == kOutputDvd ? titles.tracks : std::vector<int>{};
    const std::vector<uint64_t> subpictures = type == kOutputDvd ? titles.subpictureBytes : std::vector<uint64_t>{};
    if (use.fitted) {
        const RatePlan plan =
            FitRates(type, titles.seconds, titlesets, use.room, tracks, request.size, subpictures, titles.menuBytes);
        use.halfWidth = plan.halfWidth;
        use.rateLines = RatePlanLines(type, plan, use.room, request.size, request.pal);
        use.videoKbps = plan.videoKbps;
        use.audioKbps = plan.audioKbps;
        use.imageBytes = plan.imageBytes;
        use.over = plan.tooLong;
    } else {
        use.halfWidth = HalfWidthPictures(type, request.size, 0);
        use.videoKbps = DefaultVideoKbps(type);
        use.audioKbps = DefaultAudioKbps(type);
        use.imageBytes =
            EstimatedImageBytes(type, titles.seconds, use.videoKbps, use.audioKbps, titlesets, tracks, subpictures,
                                titles.menuBytes);
    }
    if (use.roomBytes > 0)
        use.percent = 100.0 * static_cast<double>(use.imageBytes) / static_cast<double>(use.roomBytes);
    use.over = use.over || use.imageBytes > use.roomBytes;
    return use;
}

} // namespace

DiscUse EstimateDiscUse(const ConvertRequest& request)
{
    // The installed module takes a DVD's sound at 48000 Hz, every track of it.
    return EstimateWith(request, TrackAbility{});
}

DiscUse EstimateDiscUse(const ConvertRequest& request, const EncoderEntryPoints& module)
{
    return EstimateWith(request, AbilityOf(module));
}
