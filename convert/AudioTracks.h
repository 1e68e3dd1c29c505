// The audio tracks of a DVD job: which audio stream of each input every
// track takes (every stream, the inputs' default ones only, or those of the
// languages the user named), the language each track carries to the disc,
// and the supply that hands each track to the module at the job's rate, cut
// or padded with silence to exactly its inputs' segments, as the first
// track's supply does.
#pragma once

#include "convert/JobPlan.h"
#include "platform/AudioStreams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One audio stream an input gives to a DVD's tracks, by a choice made for that input alone.
struct ChosenAudioStream {
    /// Index of the stream in the file (see ListAudioStreams).
    int stream = -1;
    /// The language it carries to the disc (two letters); empty when unknown.
    std::string language;
};

/// The audio streams of one input (a table index) that become its part of the tracks, in
/// track order: its k-th stream here goes to track k, after the k-th of the input before.
struct InputAudioChoice {
    int input = 0;
    std::vector<ChosenAudioStream> streams;
};

/// Which audio streams of the inputs become tracks of a DVD.
struct AudioChoice {
    enum class Kind {
        /// Every stream, the input's default one first, then the others in the input's order.
        kAll,
        /// The input's default stream only.
        kFirst,
        /// A track for each language named, in that order.
        kLanguages,
    };
    Kind kind = Kind::kAll;
    /// The languages of kLanguages, as two-letter codes.
    std::vector<std::string> languages;
    /// Inputs with a choice of their own (the window's track list): only their chosen streams,
    /// with the languages given there, are what kind picks from; the others offer all of theirs.
    std::vector<InputAudioChoice> inputs;
};

/// The choice of its own of input index; null when it has none.
const InputAudioChoice* AudioChoiceOf(const AudioChoice& choice, int input);

/// The refusal of an --audio value, and its parse: "all", "first", or codes separated by commas.
inline constexpr const char* kAudioChoiceFormat = "\"%s\" is not all, first or a list of language codes (de,en)";
/// False when text is none of the forms; choice is then unchanged.
bool ParseAudioChoice(const std::string& text, AudioChoice& choice);

/// One audio track of a job's output.
struct JobAudioTrack {
    /// For each segment of the plan, the stream of its input the track takes there (an index of
    /// the file, see ListAudioStreams); -1 where the track is silent.
    std::vector<int> streams;
    /// Its language as a disc names it (two letters); empty when unknown.
    std::string language;
};

/// The tracks of plan as choice picks them: track k takes stream k of each input (of those an
/// input with a choice of its own keeps) (or the
/// stream of the k-th language named), silence where an input has fewer; at most
/// kMaxAudioTracks, and always one, the first.
std::vector<JobAudioTrack> ChooseAudioTracks(const JobPlan& plan, const AudioChoice& choice);

/// The tracks' languages, as the plan and the disc name them ("de", "en", "" for unknown).
std::vector<std::string> TrackLanguages(const std::vector<JobAudioTrack>& tracks);

/// Where one track of the running job stands.
struct TrackCursor {
    /// Segment whose audio is being delivered, and whether its source is set up.
    std::size_t segment = 0;
    bool segmentStarted = false;
    /// Pairs of the segment handed to the module so far.
    int64_t segmentDelivered = 0;
    /// The segment's stream, while it has one to read.
    std::unique_ptr<AudioStreamReader> reader;
    /// Pairs of the stream before the input's selection, still to pass over.
    int64_t skipPairs = 0;
    /// Pairs of the selection still to use; past them the segment is silent.
    int64_t selectionPairs = 0;
    /// The pairs handed over last.
    std::vector<int16_t> block;
};

/// Sample pairs one block of a track holds at most.
inline constexpr int kTrackBlockPairs = 4800;

/// True when the cursor has handed over the whole of the track.
bool TrackSupplyComplete(const JobPlan& plan, const TrackCursor& cursor);

/// Forgets the previous job's position and closes its stream.
void ResetTrackCursor(TrackCursor& cursor);
/// Hands over the next block of track, at plan.sampleRate: 0 with count, bytes and buffer set, or
/// kAudioNoBlock when the job's audio is complete.
int SupplyTrackBlock(const JobPlan& plan, const JobAudioTrack& track, TrackCursor& cursor, int* sampleCount,
                     int* byteCount, int16_t** buffer);
