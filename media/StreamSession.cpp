#include "media/StreamSession.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>

namespace {

constexpr unsigned kWaitMs = 1000;
/// Timed-out waits for one frame after which the read is given up.
constexpr int kMaxFrameWaits = 5;
/// Audio updates tried for one block before a persisting failure ends the read.
constexpr int kMaxAudioUpdates = 64;
/// Pictures that stop less than this before where the input was known to reach have reached
/// its end: the last picture as the length read or the index sees it and as its decoding
/// gives it differ by a frame or two. A file cut while it is read falls short by far more.
constexpr int64_t kEndSlack = 5'000'000;

template <typename T>
void Release(T*& object)
{
    delete object;
    object = nullptr;
}

/// Releases the stream objects in the order that keeps each one's users gone before it.
/// Video stream objects built for a job ahead of its first frame and not read yet.
MediaStream* preparedStream = nullptr;

/// Why the stream objects of an input (by index) could not be built last, kept after the
/// objects that failed are gone, so that the job can say why its read failed.
std::map<int, MediaFailure> openFailures;

int IndexOf(const MediaFileRecord& record)
{
    return static_cast<int>(&record - &MediaFileTable[0]);
}

void ReleaseStreamObjects(MediaFileRecord& record, bool freeBuffer)
{
    if (record.multiMediaStream == preparedStream)
        preparedStream = nullptr;
    Release(record.audioSample);
    Release(record.audioData);
    if (freeBuffer) {
        std::free(record.audioBuffer);
        record.audioBuffer = nullptr;
    }
    Release(record.videoSample);
    Release(record.videoSurface);
    Release(record.multiMediaStream);
}

enum class StreamVariant { kFull, kVideo, kAudio };

/// The steps every rebuild shares: a stream object on the file, running, stored in the record.
/// A picture size other than 0 x 0 asks for reduced pictures; a stream that cannot make them
/// delivers them as decoded.
bool OpenStreamObject(MediaFileRecord& record, StreamVariant variant, int32_t pictureWidth = 0,
                      int32_t pictureHeight = 0, const MediaReadState* reads = nullptr)
{
    auto* stream = new (std::nothrow) MediaStream;
    if (!stream) {
        ShowMessage(variant == StreamVariant::kVideo ? "IAMMMultiMediaStream" : "CoCreateInstance IAMMMultiMediaStream",
                    "Error");
        return false;
    }
    unsigned kinds = 0;
    if (variant != StreamVariant::kAudio)
        kinds |= kPrimaryVideo;
    if (variant != StreamVariant::kVideo)
        kinds |= kPrimaryAudio;
    if (!MediaSucceeded(stream->OpenFile(record.inputPath, kinds))) {
        const MediaFailure failure = stream->LastFailure();
        openFailures[IndexOf(record)] = failure;
        ShowPathMessage("Could not open %s.", record.inputPath, "Error", DescribeFailure(failure));
        delete stream;
        return false;
    }
    openFailures.erase(IndexOf(record));
    if (pictureWidth > 0 && pictureHeight > 0)
        stream->SetPictureSize(static_cast<uint32_t>(pictureWidth), static_cast<uint32_t>(pictureHeight));
    if (reads && reads->planes)
        stream->DeliverPlanes();
    if (reads && reads->shownFrames)
        stream->SetShownFrames(reads->shownFrames);
    if (!MediaSucceeded(stream->SetRunning())) {
        ShowMessage("pAMStream->SetState(STREAMSTATE_RUN)", "Error");
        delete stream;
        return false;
    }
    record.multiMediaStream = stream;
    return true;
}

/// The video objects of the full and video rebuilds: a surface of the size the pictures come at
/// (as the probe described it unless the stream reduces them) and its sample.
bool OpenVideoPart(MediaFileRecord& record)
{
    uint32_t width = record.surfaceDesc.dwWidth;
    uint32_t height = record.surfaceDesc.dwHeight;
    record.multiMediaStream->GetPictureSize(&width, &height);
    record.videoSurface = new (std::nothrow) VideoSurface(width, height);
    if (!record.videoSurface) {
        ShowMessage("CreateSurface", "Error");
        return false;
    }
    if (!MediaSucceeded(record.multiMediaStream->CreateVideoSample(record.videoSurface, &record.videoSample))) {
        ShowMessage("CreateSample", "Error");
        return false;
    }
    return true;
}

void (*audioReadHook)() = nullptr;

/// Tells once per input that damaged packets were skipped while it was read.
void WarnOfDamage(const MediaFileRecord& record)
{
    static std::set<std::string> warned;
    if (!record.multiMediaStream || record.multiMediaStream->DamagedPackets() == 0)
        return;
    if (!warned.insert(record.inputPath).second)
        return;
    ShowPathMessage("Damaged data in %s was skipped.", record.inputPath, "Warning",
                    DescribeFailure(record.multiMediaStream->LastFailure()));
}

/// Tells once per input that its pictures stopped coming because of a failure, and why.
void WarnOfFailedDecode(const MediaFileRecord& record)
{
    static std::set<std::string> warned;
    if (!warned.insert(record.inputPath).second)
        return;
    ShowPathMessage("The pictures of %s could not be read further; the last one is repeated.", record.inputPath,
                    "Warning", DescribeFailure(record.multiMediaStream->LastFailure()));
}

/// True when the pictures of record's stream have stopped before the input's end as it was
/// known: where the file promised them when the stream opened it, or, when the file has become
/// shorter since the input was opened, the length the input was opened with, which the job's
/// frames were planned from. A file whose header overstates its length was read for its true
/// one before either, so that its pictures end where they were expected to.
bool EndedEarly(const MediaFileRecord& record)
{
    int64_t end = 0;
    int64_t known = -1;
    if (!record.multiMediaStream || record.multiMediaStream->GetVideoEnd(&end, &known) != S_OK)
        return false;
    if (known >= 0 && end + kEndSlack < known)
        return true;
    int64_t length = 0;
    return MediaSucceeded(record.multiMediaStream->GetDuration(&length)) && length + kEndSlack < record.duration;
}

/// Waits for a skipped frame and turns the outcome into a read result.
int SkipOneFrame(VideoSample& sample)
{
    const MediaResult updated = sample.Update();
    if (updated == E_ABORT)
        return kVideoReadSkipAborted;
    if (updated == S_OK || updated == MS_S_ENDOFSTREAM)
        return kVideoReadOk;
    if (updated == MS_S_PENDING || updated == MS_S_NOUPDATE) {
        // As patient as a shown frame's read: on a busy machine a picture takes more than a wait.
        MediaResult completed = sample.CompletionStatus(COMPSTAT_WAIT, kWaitMs);
        for (int waits = 1; completed == MS_S_PENDING && waits <= kMaxFrameWaits; ++waits)
            completed = sample.CompletionStatus(COMPSTAT_WAIT, kWaitMs);
        if (completed == MS_S_PENDING)
            return kVideoReadSkipAborted;
        return completed == S_OK ? kVideoReadOk : kVideoReadSkipWaitFailed;
    }
    return kVideoReadSkipFailed;
}

} // namespace

void CloseMediaInput(int index)
{
    openFailures.erase(index);
    ReleaseStreamObjects(MediaFileTable[index], true);
}

void ReleaseStreams(int index)
{
    ReleaseStreamObjects(MediaFileTable[index], false);
}

bool OpenFullStreams(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (!OpenStreamObject(record, StreamVariant::kFull) || !OpenVideoPart(record))
        return false;
    MediaStream& stream = *record.multiMediaStream;
    WaveFormat format;
    if (!MediaSucceeded(stream.GetAudioFormat(&format)))
        return true;
    record.audioFormat = format;
    if (format.wFormatTag != kWaveFormatPcm) {
        ShowMessage("Does not support audio format", "Warning");
        return true;
    }
    record.audioData = new (std::nothrow) AudioData;
    if (!record.audioData) {
        ShowMessage("Does not create IAudioData", "Warning");
        return true;
    }
    if (!MediaSucceeded(record.audioData->SetBuffer(static_cast<uint32_t>(record.audioBufferSize), record.audioBuffer))) {
        ShowMessage("pAudData->SetBuffer", "Warning");
        return true;
    }
    if (!MediaSucceeded(record.audioData->SetFormat(record.audioFormat))) {
        ShowMessage("pAudData->SetFormat", "Warning");
        return true;
    }
    if (!MediaSucceeded(stream.CreateAudioSample(record.audioData, &record.audioSample))) {
        ShowMessage("pAudMStream->CreateSample", "Warning");
        return true;
    }
    record.hasAudio = true;
    return true;
}

bool OpenVideoStreams(int index, int32_t pictureWidth, int32_t pictureHeight)
{
    MediaFileRecord& record = MediaFileTable[index];
    return OpenStreamObject(record, StreamVariant::kVideo, pictureWidth, pictureHeight) && OpenVideoPart(record);
}

bool OpenVideoStreams(int index, const MediaReadState& state)
{
    MediaFileRecord& record = MediaFileTable[index];
    return OpenStreamObject(record, StreamVariant::kVideo, state.pictureWidth, state.pictureHeight, &state)
        && OpenVideoPart(record);
}

bool OpenAudioStreams(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (!OpenStreamObject(record, StreamVariant::kAudio))
        return false;
    WaveFormat format;
    if (!MediaSucceeded(record.multiMediaStream->GetAudioFormat(&format))) {
        ShowMessage("pMMStream->GetMediaStream(MSPID_PrimaryAudio)", "Error");
        return false;
    }
    record.audioData = new (std::nothrow) AudioData;
    if (!record.audioData) {
        ShowMessage("CoCreateInstance IAudioData", "Warning");
        return false;
    }
    if (!MediaSucceeded(record.audioData->SetBuffer(static_cast<uint32_t>(record.audioBufferSize), record.audioBuffer))) {
        ShowMessage("SetBuffer", "Warning");
        return false;
    }
    if (!MediaSucceeded(record.audioData->SetFormat(record.audioFormat))) {
        ShowMessage("Could not set the format in IAudioData", "Warning");
        return false;
    }
    if (!MediaSucceeded(record.multiMediaStream->CreateAudioSample(record.audioData, &record.audioSample))) {
        ShowMessage("CreateSample", "Warning");
        return false;
    }
    record.hasAudio = true;
    return true;
}

bool PrepareVideoRead(int index, MediaReadState& state)
{
    ReleaseStreams(index);
    if (!OpenVideoStreams(index, state)) {
        state.unpreparedInput = index;
        return false;
    }
    preparedStream = MediaFileTable[index].multiMediaStream;
    return true;
}

bool StartPreparedVideo()
{
    // A stream that cannot start now tells why at its first read.
    return preparedStream != nullptr && MediaSucceeded(preparedStream->DecodeAhead());
}

int ReadVideoFrame(int index, MediaReadState& state)
{
    MediaFileRecord& record = MediaFileTable[index];
    int result = kVideoReadOk;
    bool readFrame = true;
    if (state.videoFramesRead == 0 && state.unpreparedInput == index) {
        state.unpreparedInput = -1;
        ReleaseStreams(index);
        return kVideoReadReopenFailed;
    }
    if (state.videoFramesRead == 0 && preparedStream != nullptr && record.multiMediaStream == preparedStream) {
        // Built for this job and still unread: it is at its start.
        preparedStream = nullptr;
    } else if (state.videoFramesRead == 0) {
        ReleaseStreams(index);
        // Reading on with half-built stream objects would use objects that are not there.
        if (!OpenVideoStreams(index, state))
            return kVideoReadReopenFailed;
        if (!MediaSucceeded(record.multiMediaStream->Seek(0))) {
            result = kVideoReadSeekFailed;
            readFrame = false;
        }
    }
    if (!record.videoSample)
        return kVideoReadReopenFailed;
    VideoSample& sample = *record.videoSample;

    if (readFrame) {
        state.rateAccumulator += state.rateStep;
        if (state.rateAccumulator > 1.0) {
            // The surface still shows the previous frame, which is thereby repeated.
            state.rateAccumulator -= 1.0;
            return kVideoReadOk;
        }
        ++state.videoFramesRead;
        MediaResult outcome = sample.Update();
        int waits = 0;
        while (outcome == MS_S_PENDING) {
            PumpMessages();
            if (readAborted) {
                result = kVideoReadStopped;
                break;
            }
            if (waits > kMaxFrameWaits) {
                ShowMessage(WithCause("Can not read more frames from the input file!",
                                      DescribeFailure(record.multiMediaStream->LastFailure()))
                                .c_str(),
                            "Error");
                readAborted = true;
            }
            outcome = sample.CompletionStatus(COMPSTAT_WAIT, kWaitMs);
            ++waits;
        }
        // Past the end, or after a failed decode, the surface keeps the last frame; a job
        // that needs pictures the file has lost since it was measured does not go on with it,
        // nor with a file that can no longer be opened at all (its pictures end at its start).
        if (!MediaSucceeded(outcome) && outcome != E_ABORT && record.multiMediaStream->VideoFileUnopened())
            result = kVideoReadEndedEarly;
        else if (!MediaSucceeded(outcome) && outcome != E_ABORT)
            WarnOfFailedDecode(record);
        else if (outcome == MS_S_ENDOFSTREAM && EndedEarly(record))
            result = kVideoReadEndedEarly;
    }
    while (state.rateAccumulator < -1.0) {
        ++state.videoFramesRead;
        result = SkipOneFrame(sample);
        state.rateAccumulator += 1.0;
    }
    WarnOfDamage(record);
    return result;
}

int64_t VideoEndOf(int index)
{
    const MediaFileRecord& record = MediaFileTable[index];
    int64_t end = 0;
    int64_t known = -1;
    if (!record.multiMediaStream || record.multiMediaStream->GetVideoEnd(&end, &known) != S_OK)
        return -1;
    return end;
}

MediaFailure InputFailure(int index)
{
    const MediaFileRecord& record = MediaFileTable[index];
    if (record.multiMediaStream) {
        MediaFailure failure = record.multiMediaStream->LastFailure();
        if (!failure.Empty())
            return failure;
    }
    const auto kept = openFailures.find(index);
    return kept != openFailures.end() ? kept->second : MediaFailure{};
}

void SetAudioReadHook(void (*hook)())
{
    audioReadHook = hook;
}

void CallAudioReadHook()
{
    if (audioReadHook)
        audioReadHook();
}

int ReadAudioBlock(int index, MediaReadState& state)
{
    CallAudioReadHook();
    MediaFileRecord& record = MediaFileTable[index];
    if (state.audioBlocksRead == 0) {
        ReleaseStreams(index);
        if (!OpenAudioStreams(index))
            return kAudioReadFailed;
        record.multiMediaStream->Seek(0);
    }
    if (!record.audioSample)
        return kAudioReadFailed;
    AudioSample& sample = *record.audioSample;
    ++state.audioBlocksRead;
    for (int attempt = 0; attempt < kMaxAudioUpdates; ++attempt) {
        const MediaResult outcome = sample.Update();
        if (outcome == S_OK || outcome == MS_S_ENDOFSTREAM) {
            WarnOfDamage(record);
            return kAudioReadOk;
        }
        if (outcome == E_ABORT)
            return kAudioReadAborted;
        if (outcome == MS_S_PENDING) {
            // As patient as a frame's read before the wait that gives up.
            for (int waits = 0; waits <= kMaxFrameWaits; ++waits)
                if (sample.CompletionStatus(COMPSTAT_WAIT, kWaitMs) != MS_S_PENDING)
                    return kAudioReadOk;
            return sample.CompletionStatus(COMPSTAT_WAIT | COMPSTAT_ABORT, kWaitMs) == MS_S_PENDING
                       ? kAudioReadAborted
                       : kAudioReadTimedOut;
        }
    }
    return kAudioReadFailed;
}
