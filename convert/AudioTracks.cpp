#include "convert/AudioTracks.h"

#include "app/UserPrompt.h"
#include "convert/AudioSupply.h"
#include "convert/EncodeJob.h"
#include "media/LanguageCodes.h"
#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"
#include "media/StreamSession.h"

#include <algorithm>
#include <cstring>

bool ParseAudioChoice(const std::string& text, AudioChoice& choice)
{
    if (text == "all" || text == "first") {
        choice = AudioChoice{text == "all" ? AudioChoice::Kind::kAll : AudioChoice::Kind::kFirst, {}, {}};
        return true;
    }
    AudioChoice named{AudioChoice::Kind::kLanguages, {}, {}};
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string code = DiscLanguageCode(text.substr(start, comma - start));
        if (code.empty())
            return false;
        if (std::find(named.languages.begin(), named.languages.end(), code) == named.languages.end())
            named.languages.push_back(code);
        start = comma + 1;
    }
    if (named.languages.empty() || named.languages.size() > static_cast<std::size_t>(kMaxAudioTracks))
        return false;
    choice = named;
    return true;
}

const InputAudioChoice* AudioChoiceOf(const AudioChoice& choice, int input)
{
    for (const InputAudioChoice& own : choice.inputs)
        if (own.input == input)
            return &own;
    return nullptr;
}

namespace {

/// The streams of each segment's input: empty for an image list or an input without sound. An
/// input with a choice of its own offers the streams chosen, labelled as chosen.
std::vector<std::vector<AudioStreamInfo>> SegmentStreams(const JobPlan& plan, const AudioChoice& choice)
{
    std::vector<std::vector<AudioStreamInfo>> streams;
    for (const JobSegment& segment : plan.segments) {
        const MediaFileRecord& record = MediaFileTable[segment.input];
        std::vector<AudioStreamInfo> offered;
        if (record.isMediaFile && record.hasAudio) {
            if (const InputAudioChoice* own = AudioChoiceOf(choice, segment.input)) {
                for (const ChosenAudioStream& chosen : own->streams) {
                    AudioStreamInfo info;
                    info.index = chosen.stream;
                    info.language = chosen.language;
                    offered.push_back(info);
                }
            } else {
                offered = ListAudioStreams(record.inputPath);
            }
        }
        streams.push_back(std::move(offered));
    }
    return streams;
}

/// For each language named, the stream of streams that carries it: the one tagged with it, else
/// the next untagged one, so that names given to a file without tags label its streams in order.
std::vector<int> StreamsOfLanguages(const std::vector<AudioStreamInfo>& streams,
                                    const std::vector<std::string>& languages)
{
    std::vector<int> chosen(languages.size(), -1);
    std::vector<bool> taken(streams.size(), false);
    for (std::size_t j = 0; j < languages.size(); ++j)
        for (std::size_t s = 0; s < streams.size() && chosen[j] < 0; ++s)
            if (!taken[s] && DiscLanguageCode(streams[s].language) == languages[j]) {
                chosen[j] = streams[s].index;
                taken[s] = true;
            }
    for (std::size_t j = 0; j < languages.size(); ++j)
        for (std::size_t s = 0; s < streams.size() && chosen[j] < 0; ++s)
            if (!taken[s] && DiscLanguageCode(streams[s].language).empty()) {
                chosen[j] = streams[s].index;
                taken[s] = true;
            }
    return chosen;
}

} // namespace

std::vector<JobAudioTrack> ChooseAudioTracks(const JobPlan& plan, const AudioChoice& choice)
{
    const std::vector<std::vector<AudioStreamInfo>> streams = SegmentStreams(plan, choice);
    const std::size_t segments = plan.segments.size();
    std::vector<JobAudioTrack> tracks;
    if (choice.kind == AudioChoice::Kind::kLanguages) {
        tracks.resize(choice.languages.size());
        for (std::size_t j = 0; j < tracks.size(); ++j) {
            tracks[j].language = choice.languages[j];
            tracks[j].streams.assign(segments, -1);
        }
        for (std::size_t i = 0; i < segments; ++i) {
            const std::vector<int> chosen = StreamsOfLanguages(streams[i], choice.languages);
            for (std::size_t j = 0; j < tracks.size(); ++j)
                tracks[j].streams[i] = chosen[j];
        }
    } else {
        std::size_t count = 1;
        if (choice.kind == AudioChoice::Kind::kAll)
            for (const std::vector<AudioStreamInfo>& input : streams)
                count = std::max(count, input.size());
        count = std::min(count, static_cast<std::size_t>(kMaxAudioTracks));
        tracks.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            tracks[k].streams.assign(segments, -1);
            for (std::size_t i = 0; i < segments; ++i) {
                if (k >= streams[i].size())
                    continue;
                tracks[k].streams[i] = streams[i][k].index;
                // A track's language is the first its inputs tell.
                if (tracks[k].language.empty())
                    tracks[k].language = DiscLanguageCode(streams[i][k].language);
            }
        }
    }
    if (tracks.empty())
        tracks.push_back({std::vector<int>(segments, -1), {}});
    return tracks;
}

std::vector<std::string> TrackLanguages(const std::vector<JobAudioTrack>& tracks)
{
    std::vector<std::string> languages;
    for (const JobAudioTrack& track : tracks)
        languages.push_back(track.language);
    return languages;
}

bool TrackSupplyComplete(const JobPlan& plan, const TrackCursor& cursor)
{
    return cursor.segmentStarted && SoundDelivered(plan, cursor.segment, cursor.segmentDelivered);
}

void ResetTrackCursor(TrackCursor& cursor)
{
    cursor.reader.reset();
    cursor.segment = 0;
    cursor.segmentStarted = false;
    cursor.segmentDelivered = 0;
    cursor.skipPairs = 0;
    cursor.selectionPairs = 0;
}

namespace {

/// Pairs at rate of count samples at the input's own rate.
int64_t AtRate(int32_t count, uint32_t inputRate, int rate)
{
    if (count <= 0 || inputRate == 0)
        return 0;
    return static_cast<int64_t>(count) * rate / inputRate;
}

/// Names the input, the time in it where its sound stopped, and why.
std::string TrackFailure(const MediaFileRecord& record, const TrackCursor& cursor, int rate, const char* what)
{
    std::string text = ShortenedPath(record.inputPath) + ": an audio track";
    const uint32_t inputRate = record.audioFormat.nSamplesPerSec;
    if (inputRate > 0 && rate > 0) {
        const int64_t start = static_cast<int64_t>(std::max(record.selStartSample, 0)) * 10'000'000 / inputRate;
        text += " at " + FormatFileTime(start + cursor.segmentDelivered * 10'000'000 / rate);
    }
    const MediaFailure failure = cursor.reader ? cursor.reader->LastFailure() : MediaFailure{};
    return WithCause(text + " " + what + ".", DescribeFailure(failure));
}

void StartTrackSegment(const JobPlan& plan, const JobAudioTrack& track, TrackCursor& cursor)
{
    const std::size_t index = cursor.segment;
    ResetTrackCursor(cursor);
    cursor.segment = index;
    cursor.segmentStarted = true;
    const JobSegment& segment = plan.segments[index];
    const MediaFileRecord& record = MediaFileTable[segment.input];
    const int stream = index < track.streams.size() ? track.streams[index] : -1;
    if (stream < 0 || !record.isMediaFile)
        return;
    cursor.reader = std::make_unique<AudioStreamReader>();
    if (!cursor.reader->Open(record.inputPath, stream, plan.sampleRate)) {
        // The job goes on with the segment silent; the user is told why.
        ShowMessage(TrackFailure(record, cursor, plan.sampleRate, "could not be read and is left silent").c_str(),
                    "Warning");
        cursor.reader.reset();
        return;
    }
    // The selection is counted at the rate of the input's primary stream; every stream of the
    // file shares its timeline.
    const uint32_t inputRate = record.audioFormat.nSamplesPerSec;
    cursor.skipPairs = AtRate(record.selStartSample, inputRate, plan.sampleRate);
    cursor.selectionPairs = AtRate(record.selSampleCount, inputRate, plan.sampleRate);
}

/// Reads count pairs of the segment's stream into pairs, silence past its selection or its end.
void FillFromStream(TrackCursor& cursor, int16_t* pairs, int count)
{
    int filled = 0;
    while (cursor.reader && cursor.skipPairs > 0) {
        const int slice = static_cast<int>(std::min<int64_t>(cursor.skipPairs, count));
        const int got = cursor.reader->Fill(pairs, slice);
        cursor.skipPairs -= got;
        if (got < slice)
            cursor.reader.reset();
    }
    if (cursor.reader) {
        const int wanted = static_cast<int>(std::min<int64_t>(count, cursor.selectionPairs));
        filled = cursor.reader->Fill(pairs, wanted);
        cursor.selectionPairs -= filled;
        // Sound missing at the end of a stream is silence.
        if (filled < wanted || cursor.selectionPairs == 0)
            cursor.reader.reset();
    }
    std::memset(pairs + static_cast<std::ptrdiff_t>(filled) * 2, 0, static_cast<std::size_t>(count - filled) * 4);
}

} // namespace

int SupplyTrackBlock(const JobPlan& plan, const JobAudioTrack& track, TrackCursor& cursor, int* sampleCount,
                     int* byteCount, int16_t** buffer)
{
    // As for the first track: a cancel request made while the sound is read is passed on here.
    CallAudioReadHook();
    while (cursor.segment < plan.segments.size() && cursor.segmentStarted
           && cursor.segmentDelivered >= plan.segments[cursor.segment].sampleCount) {
        ++cursor.segment;
        cursor.segmentStarted = false;
    }
    if (cursor.segment >= plan.segments.size()) {
        cursor.reader.reset();
        ShowMessage(kNoMoreSoundMessage, "Error");
        return kAudioNoBlock;
    }
    if (!cursor.segmentStarted) {
        StartTrackSegment(plan, track, cursor);
        if (plan.segments[cursor.segment].sampleCount == 0)
            return SupplyTrackBlock(plan, track, cursor, sampleCount, byteCount, buffer);
    }
    const int64_t remaining = plan.segments[cursor.segment].sampleCount - cursor.segmentDelivered;
    const int count = static_cast<int>(std::min<int64_t>(remaining, kTrackBlockPairs));
    cursor.block.resize(static_cast<std::size_t>(count) * 2);
    FillFromStream(cursor, cursor.block.data(), count);
    *sampleCount = count;
    *byteCount = count * 4;
    *buffer = cursor.block.data();
    cursor.segmentDelivered += count;
    // As for the first track: a segment handed over whole closes its reader at once.
    if (cursor.segmentDelivered >= plan.segments[cursor.segment].sampleCount)
        cursor.reader.reset();
    return kAudioOk;
}
