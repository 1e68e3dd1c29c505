#include "convert/AudioSupply.h"

#include "app/UserPrompt.h"
#include "convert/AudioConvert.h"
#include "convert/EncodeJob.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"
#include "media/StreamSession.h"

#include <algorithm>
#include <cstring>
#include <string>

JobAudioSource::~JobAudioSource()
{
    Close();
}

bool JobAudioSource::Open(const char* path, const WaveFormat& format)
{
    Close();
    openFailure = MediaFailure{};
    stream = std::make_unique<MediaStream>();
    if (!MediaSucceeded(stream->OpenFile(path, kPrimaryAudio))
        || !MediaSucceeded(data.SetBuffer(sizeof block, block))
        || !MediaSucceeded(data.SetFormat(format))
        || !MediaSucceeded(stream->CreateAudioSample(&data, &sample))
        || !MediaSucceeded(stream->SetRunning())) {
        openFailure = stream->LastFailure();
        if (openFailure.Empty())
            openFailure.step = "preparing the sound for the job";
        Close();
        return false;
    }
    return true;
}

MediaFailure JobAudioSource::LastFailure() const
{
    return stream ? stream->LastFailure() : openFailure;
}

void JobAudioSource::Close()
{
    delete sample;
    sample = nullptr;
    stream.reset();
}

bool JobAudioSource::ReadBlock(int& bytes)
{
    bytes = 0;
    if (!sample)
        return false;
    MediaResult result = sample->Update();
    if (result == MS_S_ENDOFSTREAM)
        return true;
    if (!MediaSucceeded(result))
        return false;
    bytes = static_cast<int>(std::min<uint32_t>(data.ActualBytes(), sizeof block));
    return true;
}

int NominalBlockPairs(int32_t samplesPerFrame, uint32_t rate)
{
    if (rate == static_cast<uint32_t>(kJobSampleRate) || rate == 0)
        return samplesPerFrame;
    uint32_t scaled = static_cast<uint32_t>(samplesPerFrame) * static_cast<uint32_t>(kJobSampleRate);
    return static_cast<int>(static_cast<long double>(scaled) / rate);
}

bool SoundDelivered(const JobPlan& plan, std::size_t segment, int64_t delivered)
{
    if (segment >= plan.segments.size())
        return true;
    if (delivered < plan.segments[segment].sampleCount)
        return false;
    for (std::size_t later = segment + 1; later < plan.segments.size(); ++later)
        if (plan.segments[later].sampleCount > 0)
            return false;
    return true;
}

bool AudioSupplyComplete(const JobPlan& plan, const AudioCursor& cursor)
{
    return cursor.segmentStarted && SoundDelivered(plan, cursor.segment, cursor.segmentDelivered);
}

void ResetAudioCursor(AudioCursor& cursor)
{
    cursor.source.Close();
    cursor.segment = 0;
    cursor.segmentStarted = false;
    cursor.segmentDelivered = 0;
    cursor.handedPairs = 0;
    cursor.pendingPairs = 0;
    cursor.blockBytes = 0;
    cursor.blockPosition = 0;
    cursor.skipBytes = 0;
    cursor.selectionBytes = 0;
    cursor.sourceEnded = true;
    cursor.accumulator = 0.0;
    cursor.blockPairs = 0;
}

namespace {

/// Names the input, the time in it where its sound failed, and why.
std::string SoundReadFailure(const MediaFileRecord& record, const AudioCursor& cursor, const char* what)
{
    const uint32_t rate = record.audioFormat.nSamplesPerSec;
    std::string text = ShortenedPath(record.inputPath) + ": the sound";
    if (rate > 0) {
        // Samples already delivered count at the output rate.
        const int64_t start = static_cast<int64_t>(std::max(record.selStartSample, 0)) * 10'000'000 / rate;
        const int64_t delivered = cursor.segmentDelivered * 10'000'000 / kJobSampleRate;
        text += " at " + FormatFileTime(start + delivered);
    }
    return WithCause(text + " " + what + ".", DescribeFailure(cursor.source.LastFailure()));
}

void StartSegment(const JobPlan& plan, AudioCursor& cursor)
{
    const JobSegment& segment = plan.segments[cursor.segment];
    const MediaFileRecord& record = MediaFileTable[segment.input];
    const std::size_t index = cursor.segment;
    ResetAudioCursor(cursor);
    cursor.segment = index;
    cursor.segmentStarted = true;
    // Silence comes in blocks of one output frame.
    cursor.blockPairs = static_cast<int>((kJobSampleRate + plan.outputFrameRate - 1.0) / plan.outputFrameRate);
    cursor.format = record.audioFormat;
    cursor.frameBytes = SampleFrameBytes(record.audioFormat);
    if (!record.isMediaFile || !record.hasAudio || cursor.frameBytes == 0)
        return;
    if (!cursor.source.Open(record.inputPath, record.audioFormat)) {
        // The job goes on with the segment silent; the user is told why.
        ShowMessage(SoundReadFailure(record, cursor, "could not be read and is left silent").c_str(), "Warning");
        return;
    }
    cursor.sourceEnded = false;
    cursor.skipBytes = static_cast<int64_t>(std::max(record.selStartSample, 0)) * cursor.frameBytes;
    cursor.selectionBytes = static_cast<int64_t>(std::max(record.selSampleCount, 0)) * cursor.frameBytes;
    cursor.blockPairs = NominalBlockPairs(record.samplesPerFrame, record.audioFormat.nSamplesPerSec);
}

/// Moves pairs the module has not had yet to the front of stereoBuffer.
void DropHandedPairs(AudioCursor& cursor)
{
    if (cursor.handedPairs > 0 && cursor.pendingPairs > 0)
        std::memmove(stereoBuffer, stereoBuffer + cursor.handedPairs * 2,
                     static_cast<std::size_t>(cursor.pendingPairs) * 4);
    cursor.handedPairs = 0;
}

/// Adds converted pairs (or silence) after the pending ones; false when a read failed.
bool ConvertMore(AudioCursor& cursor, int wantedPairs)
{
    if (cursor.sourceEnded) {
        std::memset(stereoBuffer + cursor.pendingPairs * 2, 0,
                    static_cast<std::size_t>(wantedPairs - cursor.pendingPairs) * 4);
        cursor.pendingPairs = wantedPairs;
        return true;
    }
    if (cursor.blockPosition >= cursor.blockBytes) {
        int bytes = 0;
        if (!cursor.source.ReadBlock(bytes))
            return false;
        if (bytes == 0) {
            // Samples missing at the end of a stream are silence.
            cursor.sourceEnded = true;
            return true;
        }
        cursor.blockBytes = bytes;
        int skip = static_cast<int>(std::min<int64_t>(cursor.skipBytes, bytes));
        cursor.blockPosition = skip;
        cursor.skipBytes -= skip;
        return true;
    }
    int usable = cursor.blockBytes - cursor.blockPosition;
    usable = static_cast<int>(std::min<int64_t>(usable, cursor.selectionBytes));
    if (usable < cursor.frameBytes) {
        cursor.sourceEnded = cursor.selectionBytes < cursor.frameBytes;
        cursor.blockPosition = cursor.blockBytes;
        return true;
    }
    int spacePairs = kStereoBufferPairs - cursor.pendingPairs;
    int capacity = std::min(kResampleBufferSize, spacePairs * cursor.frameBytes);
    ResampleResult step = ResampleTo44100(cursor.source.Block() + cursor.blockPosition, usable, cursor.frameBytes,
                                          cursor.format.nSamplesPerSec, cursor.accumulator, resampleBuffer, capacity);
    cursor.blockPosition += step.consumedBytes;
    cursor.selectionBytes = std::max<int64_t>(cursor.selectionBytes - step.consumedBytes, 0);
    if (cursor.blockPosition > cursor.blockBytes) {
        // The last step skipped samples of the next block.
        cursor.skipBytes += cursor.blockPosition - cursor.blockBytes;
        cursor.blockPosition = cursor.blockBytes;
    }
    int bytes = step.writtenBytes;
    ConvertToStereo16(resampleBuffer, bytes, cursor.format, cursor.pendingPairs);
    cursor.pendingPairs += bytes / 4;
    return true;
}

} // namespace

int SupplyAudioBlock(const JobPlan& plan, AudioCursor& cursor, int* sampleCount, int* byteCount, int16_t** buffer)
{
    // The encoder asks for all the sound before the first picture, and only picture requests
    // pump messages: a cancel request made meanwhile is passed on here.
    CallAudioReadHook();
    DropHandedPairs(cursor);
    while (cursor.segment < plan.segments.size()
           && cursor.segmentStarted && cursor.segmentDelivered >= plan.segments[cursor.segment].sampleCount) {
        ++cursor.segment;
        cursor.segmentStarted = false;
    }
    if (cursor.segment >= plan.segments.size()) {
        cursor.source.Close();
        // The module only asks for the samples the job holds; one that asks for more is told
        // why it gets none.
        ShowMessage(kNoMoreSoundMessage, "Error");
        return kAudioNoBlock;
    }
    if (!cursor.segmentStarted) {
        StartSegment(plan, cursor);
        if (plan.segments[cursor.segment].sampleCount == 0)
            return SupplyAudioBlock(plan, cursor, sampleCount, byteCount, buffer);
    }
    const int64_t remaining = plan.segments[cursor.segment].sampleCount - cursor.segmentDelivered;
    int count = std::max(cursor.blockPairs, 1);
    count = static_cast<int>(std::min<int64_t>({count, remaining, kStereoBufferPairs - kStereoReservePairs}));
    while (cursor.pendingPairs < count) {
        if (!ConvertMore(cursor, count)) {
            // The module only knows the sound failed; where, and why, is said here.
            ShowMessage(SoundReadFailure(MediaFileTable[plan.segments[cursor.segment].input], cursor,
                                         "could not be read")
                            .c_str(),
                        "Error");
            return kAudioNoBlock;
        }
    }
    *sampleCount = count;
    *byteCount = count * 4;
    *buffer = stereoBuffer;
    cursor.handedPairs = count;
    cursor.pendingPairs -= count;
    cursor.segmentDelivered += count;
    // The segment's input is read no further: its reader goes now, not when the job ends, so
    // that what it holds of the file is not held beside the picture's reader of it.
    if (cursor.segmentDelivered >= plan.segments[cursor.segment].sampleCount)
        cursor.source.Close();
    return kAudioOk;
}
