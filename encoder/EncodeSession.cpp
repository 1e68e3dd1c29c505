#include "encoder/EncodeSession.h"

#include "encoder/AudioCoder.h"
#include "encoder/AudioTrack.h"
#include "encoder/FrameQueue.h"
#include "encoder/OutputFormat.h"
#include "encoder/ProgramStreamWriter.h"
#include "encoder/VideoEncoder.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

namespace rendrel {

namespace {

// Larger than any picture MPEG-1 can code, and small enough that the sizes
// below never overflow.
constexpr int kMaxFrameSide = 4096;
constexpr int64_t kBytesPerMegabyte = 1024 * 1024;
// Pictures converted ahead of the encoder: enough to keep both threads busy.
// With B-pictures the encoder takes pictures in bursts (it codes the next
// reference, then the B-pictures it held back), so the queue holds two such
// groups and more; each picture is 0.6 MB at DVD size.
constexpr size_t kQueuedFrames = 8;
// What a disc allows beside the rates the formats are coded at by default: a DVD's video
// averages at most 8 Mbit/s under its 9.8 Mbit/s multiplex, and an SVCD's video and audio
// together stay within 2.6 Mbit/s so the 2.778 Mbit/s multiplex keeps room for the packs.
constexpr int kDvdMostVideoKbps = 8000;
constexpr int kSvcdMostStreamsKbps = 2600;
// The rates the two audio coders take.
constexpr int kAc3Rates[] = {192, 224, 256, 320, 384, 448};
constexpr int kMp2Rates[] = {64, 96, 128, 160, 192, 224, 256, 320, 384};

/// Empty when format can be coded at rates; otherwise what is wrong with them.
std::string RatesError(const OutputFormat& format, const JobRates& rates)
{
    if (rates.videoKbps == 0 && rates.audioKbps == 0)
        return {};
    if (rates.videoKbps < 0 || rates.audioKbps < 0)
        return "a rate is negative";
    if (format.outputType == kOutputVcd)
        return "a Video CD is coded at its one constant rate";
    if (rates.audioKbps != 0) {
        const bool ac3 = format.audioCodec == AV_CODEC_ID_AC3;
        const int* first = ac3 ? std::begin(kAc3Rates) : std::begin(kMp2Rates);
        const int* last = ac3 ? std::end(kAc3Rates) : std::end(kMp2Rates);
        if (std::find(first, last, rates.audioKbps) == last)
            return "audio cannot be coded at " + std::to_string(rates.audioKbps) + " kbit/s";
    }
    const int audio = rates.audioKbps != 0 ? rates.audioKbps : static_cast<int>(format.audioBitRate / 1000);
    const int video = rates.videoKbps != 0 ? rates.videoKbps : static_cast<int>(format.videoBitRate / 1000);
    if (format.outputType == kOutputDvd && video > kDvdMostVideoKbps)
        return "a DVD's video averages at most " + std::to_string(kDvdMostVideoKbps) + " kbit/s, not "
            + std::to_string(video);
    if (format.outputType == kOutputSvcd && video + audio > kSvcdMostStreamsKbps)
        return "an SVCD's video and audio take at most " + std::to_string(kSvcdMostStreamsKbps) + " kbit/s, not "
            + std::to_string(video + audio);
    return {};
}

/// format coded at rates (checked by RatesError): the average and audio replaced, the peak
/// kept unless the average passes it.
OutputFormat RatedFormat(const OutputFormat& format, const JobRates& rates)
{
    OutputFormat rated = format;
    if (rates.videoKbps != 0) {
        rated.videoBitRate = int64_t{rates.videoKbps} * 1000;
        rated.videoMaxRate = std::max(format.videoMaxRate, rated.videoBitRate);
    }
    if (rates.audioKbps != 0)
        rated.audioBitRate = int64_t{rates.audioKbps} * 1000;
    return rated;
}

/// The parts of a job the module acts on, checked once.
struct CheckedJob {
    OutputFormat format{};                 ///< Disc format to write, at the job's rates.
    int64_t frameCount = 0;                ///< Frames to request.
    int64_t sampleCount = 0;               ///< Sample pairs to request; 0 = a silent track.
    int64_t pieceLimit = 0;                ///< Largest piece in bytes; 0 = one file.
};

/// Checks job; on failure leaves the reason in error.
bool CheckJob(const EncodeJob& job, const JobRates& rates, CheckedJob& plan, std::string& error)
{
    const OutputFormat* format = FindOutputFormat(job.outputType);
    if (format == nullptr)
        error = "unknown output type " + std::to_string(job.outputType);
    else if (job.outputFileName == nullptr || job.outputFileName[0] == '\0')
        error = "the job names no output file";
    else if (job.videoEnabled == 0 || job.videoCallback == nullptr)
        error = "the job has no video";
    else if (job.frameWidth <= 0 || job.frameHeight <= 0 || job.frameWidth > kMaxFrameSide ||
             job.frameHeight > kMaxFrameSide)
        error = "frame size " + std::to_string(job.frameWidth) + " x " + std::to_string(job.frameHeight) +
                " cannot be coded";
    else if (static_cast<int64_t>(job.lastFrameNumber) < job.firstFrameNumber || job.firstFrameNumber < 0)
        error = "the job has no frames";
    else if (job.audioEnabled != 0 && (job.audioCallback == nullptr || job.sampleRate != kInputSampleRate ||
                                       job.stereo != 1 || job.bitsPerSample != 16))
        error = "the job's audio is not 44100 Hz 16-bit stereo";
    else if (job.displayAspect != 0 && job.displayAspect != kDisplayAspect4x3 &&
             job.displayAspect != kDisplayAspect16x9)
        error = "display aspect code " + std::to_string(job.displayAspect) + " is neither 4:3 nor 16:9";
    else
        error = RatesError(*format, rates);
    if (!error.empty())
        return false;
    plan.format = RatedFormat(*format, rates);
    plan.frameCount = static_cast<int64_t>(job.lastFrameNumber) - job.firstFrameNumber + 1;
    if (job.audioEnabled != 0)
        plan.sampleCount = std::max<int64_t>(0, static_cast<int64_t>(job.lastSampleNumber) - job.firstSampleNumber + 1);
    plan.pieceLimit = std::max(0, job.splitSizeMB) * kBytesPerMegabyte;
    return true;
}

class Session {
public:
    Session(const EncodeJob& job, const JobRates& rates, const std::vector<int64_t>& chapters,
            ProgressSink& progress, const std::atomic<bool>& endRequested, int pass, std::string* passStats)
        : job_(job), rates_(rates), chapters_(chapters), progress_(progress), endRequested_(endRequested),
          pass_(pass), passStats_(passStats)
    {
    }

    /// The subpicture streams a DVD job's output carries; null for none.
    void UseSubpictures(const SubpictureRequest* subpictures) { subpictures_ = subpictures; }

    /// Files the completed job put in place.
    int FilesWritten() const { return filesWritten_; }

    int Run()
    {
        std::string error;
        if (!CheckJob(job_, rates_, plan_, error))
            return Failed(kEncoderBadJob, error);
        const bool pal = job_.isPal != 0;
        if (pass_ != 0 && passStats_ == nullptr)
            return Failed(kEncoderBadJob, "a pass of two without a place for its statistics");
        if (pass_ == 2 && passStats_->empty())
            return Failed(kEncoderBadJob, "the second pass has no first pass of the same pictures before it");
        video_.StartChaptersAt(chapters_, plan_.frameCount);
        if (pass_ != 0)
            video_.UsePass(pass_, pass_ == 2 ? *passStats_ : std::string());
        if (pass_ == 1)
            passStats_->clear();
        if (!video_.Open(plan_.format, job_.frameWidth, job_.frameHeight, pal, plan_.pieceLimit > 0,
                         JobIsWidescreen(job_)))
            return Failed(kEncoderCodecFailed, video_.Error());
        if (pass_ == 1)
            return FirstPass();
        if (!audio_.Open(plan_.format))
            return Failed(kEncoderCodecFailed, audio_.Error());
        if (!audioCoder_.Start())
            return Failed(kEncoderCodecFailed, "cannot start the audio thread");
        if (int result = RequestAudio(pal); result != kEncoderCompleted)
            return result;
        ProgramStreamWriter writer(plan_.format, job_.outputFileName, plan_.pieceLimit);
        std::vector<SubpictureTrack> subpictureTracks;
        if (subpictures_ != nullptr && !subpictures_->streams.empty() && job_.outputType == kOutputDvd) {
            const AVRational frame = pal ? AVRational{1, 25} : AVRational{1001, 30000};
            if (!CodeSubpictureTracks(*subpictures_, job_.frameWidth, job_.frameHeight, frame, subpictureTracks, error))
                return Failed(kEncoderCodecFailed, error);
            writer.UseSubpictureTracks(&subpictureTracks);
        }
        if (!writer.Start(video_.Codec(), &audio_))
            return Failed(writer.FailureCode(), writer.Error());
        if (int result = CodeVideo(writer, &writer); result != kEncoderCompleted)
            return result;
        // The writer has taken every packet but those of the last GOP; the
        // output is only renamed into place if the whole track was coded.
        if (!audioCoder_.Wait())
            return AudioFailed();
        if (!writer.Finish())
            return Failed(writer.FailureCode(), writer.Error());
        state_.bytesWritten = writer.BytesWritten();
        filesWritten_ = writer.FilesWritten();
        progress_.Finish(state_);
        return kEncoderCompleted;
    }

private:
    /// Receives the packets of pass 1, which only its statistics are wanted of.
    class DiscardedPackets final : public VideoPacketSink {
    public:
        bool AddVideoPacket(AVPacket*) override { return true; }
    };

    /// Codes the pictures for their statistics: no sound is asked for and nothing written.
    int FirstPass()
    {
        DiscardedPackets discarded;
        if (int result = CodeVideo(discarded, nullptr); result != kEncoderCompleted)
            return result;
        *passStats_ = video_.PassStats();
        progress_.Finish(state_);
        return kEncoderCompleted;
    }

    int Failed(int code, const std::string& text)
    {
        if (code != kEncoderCancelled)
            progress_.ReportFailure(text);
        return code;
    }

    bool Stopping() { return endRequested_.load() || progress_.CancelRequested(); }

    /// Reports why the audio thread failed, once it has ended.
    int AudioFailed()
    {
        audioCoder_.Wait();
        return Failed(kEncoderCodecFailed, audio_.Error());
    }

    /// Asks for every audio block before the first frame: the program reads both
    /// from one stream session, which serves one kind of request at a time. The
    /// audio thread codes the blocks meanwhile, and goes on after the last one
    /// while the frames are asked for.
    int RequestAudio(bool pal)
    {
        state_ = ProgressState{true, 0, plan_.sampleCount, 0};
        while (state_.done < plan_.sampleCount) {
            int count = 0;
            int bytes = 0;
            int16_t* buffer = nullptr;
            const int result = job_.audioCallback(0, &count, &bytes, &buffer);
            // A read cut short by a cancel request is no failure.
            if (result != kAudioOk && Stopping())
                return kEncoderCancelled;
            // The program has told the user why before it returned the code, which says no more.
            if (result != kAudioOk)
                return kEncoderAudioFailed;
            if (count < 0 || (count > 0 && buffer == nullptr) || bytes != count * 4)
                return Failed(kEncoderAudioFailed, "the program delivered an unusable audio block");
            // An empty block means the supply has nothing more; the rest stays silent.
            if (count == 0)
                break;
            const int64_t used = std::min<int64_t>(count, plan_.sampleCount - state_.done);
            if (!audioCoder_.Add(buffer, used))
                return AudioFailed();
            state_.done += used;
            progress_.Update(state_);
            if (Stopping())
                return kEncoderCancelled;
        }
        int64_t silence = plan_.sampleCount - state_.done;
        if (plan_.sampleCount == 0) {
            // A job without audio still gets a silent track as long as its
            // pictures: disc players and vcdimager expect one.
            const int64_t rateNum = pal ? 25 : 30000;
            const int64_t rateDen = pal ? 1 : 1001;
            silence = (plan_.frameCount * rateDen * kInputSampleRate + rateNum - 1) / rateNum;
        }
        audioCoder_.Close(silence);
        return kEncoderCompleted;
    }

    /// Codes the pictures into sink; writer, when there is one, is sink itself.
    int CodeVideo(VideoPacketSink& sink, ProgramStreamWriter* writer)
    {
        state_ = ProgressState{false, 0, plan_.frameCount, 0};
        FrameQueue queue(kQueuedFrames);
        bool coded = false;
        std::thread coder([&] {
            for (FramePtr frame; (frame = queue.Pop()) != nullptr;)
                if (!video_.Encode(std::move(frame), sink)) {
                    queue.Abort();
                    return;
                }
            if (!queue.Aborted())
                coded = video_.Encode(nullptr, sink);
            queue.Abort();
        });
        const int result = RequestFrames(queue, writer);
        if (result == kEncoderCompleted) {
            queue.Close();
        } else {
            queue.Abort();
            // The coding thread may be waiting in the writer for an audio packet.
            audioCoder_.Stop();
        }
        coder.join();
        if (result != kEncoderCompleted)
            return result;
        if (!coded)
            return writer != nullptr && !writer->Error().empty() ? Failed(writer->FailureCode(), writer->Error())
                                                                 : Failed(kEncoderCodecFailed, video_.Error());
        return kEncoderCompleted;
    }

    int RequestFrames(FrameQueue& queue, ProgramStreamWriter* writer)
    {
        const int64_t minStride = static_cast<int64_t>(job_.frameWidth) * 4;
        for (int64_t i = 0; i < plan_.frameCount; ++i) {
            const auto number = static_cast<unsigned>(job_.firstFrameNumber + i);
            int stride = 0;
            uint8_t* pixels = nullptr;
            const int result = job_.videoCallback(number, &stride, &pixels);
            if (result != kFrameOk && Stopping())
                return kEncoderCancelled;
            // As for the audio: the program has said why, the code would only repeat it.
            if (result != kFrameOk)
                return kEncoderVideoFailed;
            if (pixels == nullptr || stride < minStride)
                return Failed(kEncoderVideoFailed, "the program delivered an unusable frame " + std::to_string(number));
            FramePtr frame = video_.Convert(pixels, stride, i);
            if (frame == nullptr)
                return Failed(kEncoderCodecFailed, "out of memory");
            // A refused push means the coding thread failed; CodeVideo reports why.
            if (!queue.Push(std::move(frame)))
                return kEncoderCompleted;
            state_.done = i + 1;
            if (writer != nullptr)
                state_.bytesWritten = writer->BytesWritten();
            progress_.Update(state_);
            if (Stopping())
                return kEncoderCancelled;
            if (audioCoder_.Failed())
                return AudioFailed();
        }
        return kEncoderCompleted;
    }

    const EncodeJob& job_;                    ///< The program's job record.
    const JobRates rates_;                    ///< Rates the job is coded at; 0 = the type's own.
    const std::vector<int64_t>& chapters_;    ///< Frames where a disc chapter starts.
    ProgressSink& progress_;                  ///< Window or terminal.
    const std::atomic<bool>& endRequested_;   ///< Set by EndEncoder.
    const int pass_;                          ///< 0: one pass; else which of two.
    const SubpictureRequest* subpictures_ = nullptr;  ///< Subpicture streams of the output, or none.
    std::string* const passStats_;            ///< Pass 1's statistics: filled by pass 1, read by pass 2.
    CheckedJob plan_;                         ///< The checked job.
    ProgressState state_;                     ///< What the progress display shows.
    int filesWritten_ = 0;                    ///< Files put in place, once the job completed.
    VideoEncoder video_;                      ///< Pictures to video packets.
    AudioTrack audio_;                        ///< Audio blocks to spooled packets.
    AudioCoder audioCoder_{audio_};           ///< Feeds audio_ on a thread of its own; stopped before audio_ goes.
};

} // namespace

int RunEncodeJob(const EncodeJob& job, const JobRates& rates, const std::vector<int64_t>& chapters,
                 ProgressSink& progress, const std::atomic<bool>& endRequested, int& filesWritten, int pass,
                 std::string* passStats, const SubpictureRequest* subpictures)
{
    Session session(job, rates, chapters, progress, endRequested, pass, passStats);
    session.UseSubpictures(subpictures);
    const int result = session.Run();
    filesWritten = result == kEncoderCompleted ? session.FilesWritten() : 0;
    return result;
}

} // namespace rendrel
