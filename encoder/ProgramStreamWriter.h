// Multiplexes the coded video and the spooled audio into one program stream,
// or into pieces of bounded size, each written to a temporary file beside its
// target and renamed into place only when the whole job succeeded.
#pragma once

#include "encoder/AudioTrack.h"
#include "encoder/OutputFormat.h"
#include "encoder/SubpictureStream.h"
#include "encoder/VideoEncoder.h"
#include "platform/AvOwners.h"

#include <atomic>
#include <string>
#include <vector>

namespace rendrel {

/// Removes the temporaries a killed writer left beside target: files named
/// ".<name>.<pid>.<random>.part", where name is target's own name (or, when split, the name of
/// one of its pieces), whose process pid no longer exists. Those of a live writer, of this
/// process, and of any other name stay. Where the whole name would make the temporary's name
/// longer than the folder allows, name is the start of target's name, '~', the hash of
/// target's name and, for a piece, "_<n>".
void RemoveStaleTemporaries(const std::string& target, bool split);

class ProgramStreamWriter final : public VideoPacketSink {
public:
    /// pieceLimitBytes 0 writes one file named target.
    ProgramStreamWriter(const OutputFormat& format, std::string target, int64_t pieceLimitBytes);
    ~ProgramStreamWriter() override;
    ProgramStreamWriter(const ProgramStreamWriter&) = delete;
    ProgramStreamWriter& operator=(const ProgramStreamWriter&) = delete;

    /// Takes the stream parameters of both encoders; audio stays owned by the
    /// caller and may still be coding: the writer waits for packets not yet coded.
    /// Removes what killed writers of the same target left first.
    bool Start(const AVCodecContext* video, AudioTrack* audio);
    /// Multiplexes tracks as subpicture streams beside the video and audio; they stay the
    /// caller's. Before Start.
    void UseSubpictureTracks(std::vector<SubpictureTrack>* tracks) { subpictures_ = tracks; }
    /// Takes one coded video packet (decode order, video time base).
    bool AddVideoPacket(AVPacket* packet) override;
    /// Writes what is left, closes the last piece and renames every piece into place.
    bool Finish();

    /// Files Finish put in place: 1 without a piece limit, else the pieces name_1.ext ...
    int FilesWritten() const { return committed_ ? static_cast<int>(finished_.size()) : 0; }
    /// Bytes written to all pieces so far.
    int64_t BytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }
    /// kEncoderWriteFailed for file trouble, kEncoderCodecFailed for multiplexer trouble.
    int FailureCode() const { return failureCode_; }
    /// Why the last operation failed.
    const std::string& Error() const { return error_; }

private:
    /// One output file while it is written.
    struct Piece {
        std::string finalPath;               ///< Name it gets when the job succeeded.
        std::string tempPath;                ///< Name it has until then.
        int fd = -1;                         ///< Open while written.
        CustomIoContextPtr io;               ///< Writes to fd while written; outlives muxer, which uses it.
        OutputFormatContextPtr muxer;        ///< Open while written.
        int64_t startTicks = 0;              ///< 90 kHz time of its first picture in the job.
        int64_t payloadBytes = 0;            ///< Coded bytes handed to its multiplexer.
        int gops = 0;                        ///< GOPs in it.
        int firstSubpictureStream = 0;       ///< Index of its first subpicture stream.
    };

    static int WriteToFile(void* opaque, uint8_t* data, int size);
    bool CommitGop(int64_t endPts, bool last);
    bool OpenPiece(int64_t startTicks);
    bool ClosePiece();
    bool AddSubpictureStreams();
    bool WriteSubpictures(int64_t endTicks, bool last);
    bool WritePacket(AVPacket* packet, int streamIndex, AVRational timeBase);
    int64_t EstimatedBytes(const Piece& piece, int64_t extraPayload, int64_t endTicks) const;
    bool FailWrite(const std::string& text, int error);
    bool FailMux(const std::string& text, int code);

    const OutputFormat& format_;          ///< Disc format being written.
    std::string target_;                  ///< Output name of the job.
    int64_t pieceLimit_;                  ///< Largest piece in bytes; 0 = no splitting.
    CodecParametersPtr videoParams_;      ///< Video stream description for every piece.
    AVCPBProperties videoBuffer_{};       ///< Video rate and buffer, which the multiplexer needs.
    AVRational videoTimeBase_{};          ///< Time base of the video packets.
    AVRational frameDuration_{};          ///< One frame, in seconds.
    AudioTrack* audio_ = nullptr;         ///< Spooled audio packets, read in order as they are coded.
    CodecParametersPtr audioParams_;      ///< Audio stream description for every piece.
    PacketPtr audioPacket_;               ///< Audio packet being moved to the multiplexer.
    std::vector<PacketPtr> gop_;          ///< Coded packets of the GOP not yet written.
    int64_t lastPts_ = AV_NOPTS_VALUE;    ///< Latest presentation time seen, video time base.
    Piece piece_;                         ///< Piece being written.
    std::vector<Piece> finished_;         ///< Closed pieces waiting for their rename.
    std::vector<SubpictureTrack>* subpictures_ = nullptr;  ///< Coded subpicture streams, or none.
    bool committed_ = false;              ///< Every piece has its final name.
    std::atomic<int64_t> bytesWritten_{0};  ///< Bytes written to all pieces.
    int failureCode_ = 0;                 ///< Result code of the failure.
    std::string error_;                   ///< Last failure.
};

} // namespace rendrel
