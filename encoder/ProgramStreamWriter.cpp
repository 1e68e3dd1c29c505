#include "encoder/ProgramStreamWriter.h"

#include "encoder/AvError.h"
#include "platform/FileNameParts.h"

#include "convert/EncodeJob.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <unistd.h>
#include <utility>

namespace rendrel {

namespace {

constexpr AVRational kClock{1, 90000};
// The multiplexer holds this much back to interleave the streams.
constexpr int kMaxDelayMicroseconds = 700000;
constexpr int kIoBufferBytes = 64 * 1024;
// Worst case of pack header, PES header and stuffing in one pack (VCD audio
// packs carry 20 trailing zero bytes as well).
constexpr int kPackOverheadBytes = 48;
// A GOP may end in a part-filled pack, and on DVD starts with a navigation pack.
constexpr int kPacksPerGop = 2;
// Leading padding packs, system headers, the last part-filled pack of each
// stream and the end code.
constexpr int kFixedPacks = 8;

constexpr const char* kTemporaryEnd = ".part";
// Longest process id and random part a temporary's name carries: "4294967295", "%08x".
constexpr size_t kPidDigits = 10;
constexpr size_t kRandomDigits = 8;
// Between the start of a name cut short and the hash of the whole: a name cut short is
// told from a whole one by it.
constexpr char kCutMark = '~';
constexpr size_t kHashDigits = 16;

bool AllDigits(const std::string& text, size_t from, size_t to, bool hex)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    return true;
}

/// True when entry is ".<name>.<pid>.<random>.part", giving name and pid.
bool ParseTemporaryName(const std::string& entry, std::string& name, pid_t& pid)
{
    const size_t endLength = std::strlen(kTemporaryEnd);
    if (entry.size() < endLength + 6 || entry[0] != '.'
        || entry.compare(entry.size() - endLength, endLength, kTemporaryEnd) != 0)
        return false;
    const size_t randomEnd = entry.size() - endLength;
    const size_t randomDot = entry.rfind('.', randomEnd - 1);
    if (randomDot == std::string::npos || randomDot == 0 || !AllDigits(entry, randomDot + 1, randomEnd, true))
        return false;
    const size_t pidDot = entry.rfind('.', randomDot - 1);
    if (pidDot == std::string::npos || pidDot == 0 || !AllDigits(entry, pidDot + 1, randomDot, false)
        || randomDot - pidDot > 10)
        return false;
    name = entry.substr(1, pidDot - 1);
    pid = static_cast<pid_t>(std::stol(entry.substr(pidDot + 1, randomDot - pidDot - 1)));
    return !name.empty() && pid > 0;
}

/// True for a piece number as SplitPieceName writes it: digits, without a leading 0.
bool IsPieceNumber(const std::string& text, size_t from, size_t to)
{
    return AllDigits(text, from, to, false) && text[from] != '0';
}

/// True when name is the name of target, or with split of one of its pieces.
bool NamesOutputInFull(const std::string& name, const std::string& targetName, bool split)
{
    return name == targetName || (split && IsSplitPieceName(name, targetName));
}

/// The 64-bit FNV-1a hash of text in hexadecimal: what names an output whose name is too
/// long to go whole into its temporary's.
std::string NameHash(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char digits[kHashDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

/// True for the second and later bytes of a UTF-8 character.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// The longest start of name of at most bytes bytes that ends between two characters.
std::string NameStart(const std::string& name, size_t bytes)
{
    size_t cut = std::min(bytes, name.size());
    while (cut > 0 && cut < name.size() && IsContinuationByte(name[cut]))
        --cut;
    return name.substr(0, cut);
}

/// True when name is the cut-short form NameInTemporary gives target's name, or with split
/// one of its pieces' names: a start of target's name, the mark, the hash of target's name
/// and, for a piece, "_<n>".
bool NamesOutputCutShort(const std::string& name, const std::string& targetName, bool split)
{
    const std::string hashed = kCutMark + NameHash(targetName);
    const size_t at = name.rfind(hashed);
    if (at == std::string::npos || at > targetName.size() || name.compare(0, at, targetName, 0, at) != 0)
        return false;
    const size_t after = at + hashed.size();
    if (after == name.size())
        return !split;
    return split && name[after] == '_' && IsPieceNumber(name, after + 1, name.size());
}

/// True when name, as a temporary's name carries it, names target or with split one of its pieces.
bool NamesOutput(const std::string& name, const std::string& targetName, bool split)
{
    return NamesOutputInFull(name, targetName, split) || NamesOutputCutShort(name, targetName, split);
}

/// Longest file name the folder takes; NAME_MAX when the system cannot say.
size_t LongestName(const std::string& folder)
{
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : static_cast<size_t>(NAME_MAX);
}

/// The name that temporaries of piece (0: the only file) of the output named targetName
/// carry: the name of the file they become, when ".<name>.<pid>.<random>.part" fits in
/// longestName bytes; otherwise as much of targetName's start as fits, the mark, the hash
/// of targetName and "_<piece>", so that RemoveStaleTemporaries still knows whose they are.
std::string NameInTemporary(const std::string& targetName, int piece, size_t longestName)
{
    const std::string fileName = piece > 0 ? SplitPieceName(targetName, piece) : targetName;
    const size_t around = 1 + 1 + kPidDigits + 1 + kRandomDigits + std::strlen(kTemporaryEnd);
    if (around + fileName.size() <= longestName)
        return fileName;
    const std::string tail = kCutMark + NameHash(targetName) + (piece > 0 ? "_" + std::to_string(piece) : "");
    const size_t room = longestName > around + tail.size() ? longestName - around - tail.size() : 0;
    return NameStart(targetName, room) + tail;
}

/// Creates a new file beside the output folder + targetName (its piece piece when not 0)
/// under a hidden, unique name that carries this process's id, so that a later run can tell
/// a killed writer's leftover from a live one.
int CreateTemporary(const std::string& folder, const std::string& targetName, int piece, std::string& tempPath)
{
    const std::string name = NameInTemporary(targetName, piece, LongestName(folder));
    const long pid = static_cast<long>(getpid());
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%08x%s", pid, static_cast<unsigned>(random()), kTemporaryEnd);
        tempPath = folder + "." + name + suffix;
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void RemoveStaleTemporaries(const std::string& target, bool split)
{
    const std::string folder = FolderPart(target);
    const std::string targetName = LastPathPart(target);
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr)
        return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(directory)) {
        std::string name;
        pid_t pid = 0;
        if (!ParseTemporaryName(entry->d_name, name, pid) || pid == self || !NamesOutput(name, targetName, split))
            continue;
        // Only a writer that is gone for certain: EPERM means it lives under another user.
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        unlink((folder + entry->d_name).c_str());
    }
    closedir(directory);
}

ProgramStreamWriter::ProgramStreamWriter(const OutputFormat& format, std::string target, int64_t pieceLimitBytes)
    : format_(format), target_(std::move(target)), pieceLimit_(pieceLimitBytes)
{
}

ProgramStreamWriter::~ProgramStreamWriter()
{
    // A piece still open is dropped unwritten: its multiplexer goes without
    // its trailer and its buffered bytes are never flushed.
    if (piece_.fd >= 0)
        close(piece_.fd);
    if (!committed_) {
        if (!piece_.tempPath.empty())
            unlink(piece_.tempPath.c_str());
        for (const Piece& piece : finished_)
            unlink(piece.tempPath.c_str());
    }
}

bool ProgramStreamWriter::FailWrite(const std::string& text, int error)
{
    failureCode_ = kEncoderWriteFailed;
    error_ = text + ": " + std::strerror(error);
    return false;
}

bool ProgramStreamWriter::FailMux(const std::string& text, int code)
{
    failureCode_ = kEncoderCodecFailed;
    error_ = WithAvError(text, code);
    return false;
}

bool ProgramStreamWriter::Start(const AVCodecContext* video, AudioTrack* audio)
{
    RemoveStaleTemporaries(target_, pieceLimit_ > 0);
    videoParams_.reset(avcodec_parameters_alloc());
    audioParams_.reset(avcodec_parameters_alloc());
    audioPacket_.reset(av_packet_alloc());
    if (videoParams_ == nullptr || audioParams_ == nullptr || audioPacket_ == nullptr)
        return FailMux("out of memory", AVERROR(ENOMEM));
    avcodec_parameters_from_context(videoParams_.get(), video);
    if (avcodec_parameters_copy(audioParams_.get(), audio->Parameters()) < 0)
        return FailMux("out of memory", AVERROR(ENOMEM));
    for (int i = 0; i < video->nb_coded_side_data; ++i)
        if (video->coded_side_data[i].type == AV_PKT_DATA_CPB_PROPERTIES &&
            video->coded_side_data[i].size >= sizeof videoBuffer_)
            std::memcpy(&videoBuffer_, video->coded_side_data[i].data, sizeof videoBuffer_);
    videoTimeBase_ = video->time_base;
    frameDuration_ = av_inv_q(video->framerate);
    audio_ = audio;
    return true;
}

int ProgramStreamWriter::WriteToFile(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<ProgramStreamWriter*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t written = write(self->piece_.fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            self->FailWrite("cannot write " + self->piece_.finalPath, error);
            return AVERROR(error);
        }
        data += written;
        left -= static_cast<int>(written);
    }
    self->bytesWritten_.fetch_add(size, std::memory_order_relaxed);
    return size;
}

bool ProgramStreamWriter::OpenPiece(int64_t startTicks)
{
    piece_ = Piece{};
    piece_.startTicks = startTicks;
    const int pieceNumber = pieceLimit_ > 0 ? static_cast<int>(finished_.size()) + 1 : 0;
    piece_.finalPath = pieceNumber > 0 ? SplitPieceName(target_, pieceNumber) : target_;
    const std::string folder = FolderPart(target_);
    const std::string targetName = LastPathPart(target_);
    // A piece whose own name is too long could never be renamed into place: the job would
    // be coded to its end for nothing.
    if (piece_.finalPath.size() - folder.size() > LongestName(folder))
        return FailWrite("cannot create " + piece_.finalPath, ENAMETOOLONG);
    piece_.fd = CreateTemporary(folder, targetName, pieceNumber, piece_.tempPath);
    if (piece_.fd < 0)
        return FailWrite("cannot create a file beside " + piece_.finalPath, errno);

    AVFormatContext* muxer = nullptr;
    int result = avformat_alloc_output_context2(&muxer, nullptr, format_.muxerName, nullptr);
    piece_.muxer.reset(muxer);
    if (result < 0)
        return FailMux(std::string("no ") + format_.muxerName + " multiplexer", result);
    AvMemoryPtr<uint8_t> buffer(static_cast<uint8_t*>(av_malloc(kIoBufferBytes)));
    if (buffer != nullptr)
        piece_.io.reset(avio_alloc_context(buffer.get(), kIoBufferBytes, 1, this, nullptr, WriteToFile, nullptr));
    if (piece_.io == nullptr)
        return FailMux("out of memory", AVERROR(ENOMEM));
    // The context frees the buffer from now on (it may swap it for another).
    buffer.release();
    piece_.muxer->pb = piece_.io.get();
    piece_.muxer->packet_size = format_.packetSize;
    piece_.muxer->max_delay = kMaxDelayMicroseconds;

    AVStream* video = avformat_new_stream(piece_.muxer.get(), nullptr);
    AVStream* audio = avformat_new_stream(piece_.muxer.get(), nullptr);
    if (video == nullptr || audio == nullptr)
        return FailMux("out of memory", AVERROR(ENOMEM));
    avcodec_parameters_copy(video->codecpar, videoParams_.get());
    avcodec_parameters_copy(audio->codecpar, audioParams_.get());
    video->time_base = videoTimeBase_;
    video->avg_frame_rate = av_inv_q(frameDuration_);
    audio->time_base = audio_->TimeBase();
    // The multiplexer sizes the decoder buffer it announces from these.
    auto* bufferProperties = reinterpret_cast<AVCPBProperties*>(
        av_stream_new_side_data(video, AV_PKT_DATA_CPB_PROPERTIES, sizeof videoBuffer_));
    if (bufferProperties == nullptr)
        return FailMux("out of memory", AVERROR(ENOMEM));
    *bufferProperties = videoBuffer_;
    if (!AddSubpictureStreams())
        return false;

    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "preload", format_.preloadMicroseconds, 0);
    if (format_.muxRate > 0)
        av_dict_set_int(&options, "muxrate", format_.muxRate, 0);
    result = avformat_write_header(piece_.muxer.get(), &options);
    // The multiplexer leaves behind the options it did not take.
    const DictionaryPtr unusedOptions(options);
    if (result < 0)
        return failureCode_ != 0 ? false : FailMux("cannot start the program stream", result);
    return true;
}

bool ProgramStreamWriter::AddSubpictureStreams()
{
    piece_.firstSubpictureStream = static_cast<int>(piece_.muxer->nb_streams);
    if (subpictures_ == nullptr)
        return true;
    for (const SubpictureTrack& track : *subpictures_) {
        AVStream* stream = avformat_new_stream(piece_.muxer.get(), nullptr);
        if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, track.parameters.get()) < 0)
            return FailMux("out of memory", AVERROR(ENOMEM));
        stream->time_base = kClock;
    }
    return true;
}

bool ProgramStreamWriter::WriteSubpictures(int64_t endTicks, bool last)
{
    if (subpictures_ == nullptr)
        return true;
    for (std::size_t k = 0; k < subpictures_->size(); ++k) {
        SubpictureTrack& track = (*subpictures_)[k];
        for (; track.next < track.packets.size() && (last || track.packets[track.next]->pts < endTicks); ++track.next) {
            AVPacket* packet = track.packets[track.next].get();
            // A piece starts its own clock: what began before it stays with the piece before.
            if (packet->pts < piece_.startTicks)
                continue;
            if (!WritePacket(packet, piece_.firstSubpictureStream + static_cast<int>(k), kClock))
                return false;
        }
    }
    return true;
}

bool ProgramStreamWriter::ClosePiece()
{
    int result = av_write_trailer(piece_.muxer.get());
    if (result < 0)
        return failureCode_ != 0 ? false : FailMux("cannot end the program stream", result);
    avio_flush(piece_.io.get());
    if (failureCode_ != 0)
        return false;
    // Everything is written: the multiplexer and its I/O go before the file closes.
    piece_.muxer.reset();
    piece_.io.reset();
    result = close(piece_.fd);
    piece_.fd = -1;
    if (result != 0)
        return FailWrite("cannot write " + piece_.finalPath, errno);
    finished_.push_back(std::move(piece_));
    piece_ = Piece{};
    return true;
}

bool ProgramStreamWriter::WritePacket(AVPacket* packet, int streamIndex, AVRational timeBase)
{
    // Every piece starts its own clock at zero, so each plays on its own.
    const int64_t offset = av_rescale_q(piece_.startTicks, kClock, timeBase);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= offset;
    packet->stream_index = streamIndex;
    av_packet_rescale_ts(packet, timeBase, piece_.muxer->streams[streamIndex]->time_base);
    piece_.payloadBytes += packet->size;
    const int result = av_interleaved_write_frame(piece_.muxer.get(), packet);
    if (result < 0)
        return failureCode_ != 0 ? false : FailMux("cannot multiplex", result);
    return true;
}

int64_t ProgramStreamWriter::EstimatedBytes(const Piece& piece, int64_t extraPayload, int64_t endTicks) const
{
    const int64_t packs = (piece.payloadBytes + extraPayload) / (format_.packetSize - kPackOverheadBytes) +
                          static_cast<int64_t>(piece.gops + 1) * kPacksPerGop + kFixedPacks;
    int64_t bytes = packs * format_.packetSize;
    if (format_.packsPerSecond > 0) {
        const int64_t paddedPacks =
            av_rescale(endTicks - piece.startTicks, format_.packsPerSecond, kClock.den) + kFixedPacks;
        bytes = std::max(bytes, paddedPacks * format_.packetSize);
    }
    return bytes;
}

bool ProgramStreamWriter::CommitGop(int64_t endPts, bool last)
{
    if (gop_.empty())
        return true;
    int64_t startPts = gop_.front()->pts;
    int64_t videoBytes = 0;
    for (const PacketPtr& packet : gop_) {
        startPts = std::min(startPts, packet->pts);
        videoBytes += packet->size;
    }
    const int64_t startTicks = av_rescale_q(startPts, videoTimeBase_, kClock);
    const int64_t endTicks = av_rescale_q(endPts, videoTimeBase_, kClock);
    const AVRational audioBase = audio_->TimeBase();

    if (piece_.muxer != nullptr && pieceLimit_ > 0 && piece_.gops > 0) {
        const int64_t audioBytes = av_rescale(endTicks - startTicks, audioParams_->bit_rate, 8 * kClock.den);
        if (EstimatedBytes(piece_, videoBytes + audioBytes, endTicks) > pieceLimit_ && !ClosePiece())
            return false;
    }
    if (piece_.muxer == nullptr && !OpenPiece(startTicks))
        return false;

    while (audio_->HasNext() && (last || av_rescale_q(audio_->NextPts(), audioBase, kClock) < endTicks)) {
        if (!audio_->ReadNext(audioPacket_.get()))
            return FailWrite(audio_->ReadError(), EIO);
        if (!WritePacket(audioPacket_.get(), 1, audioBase))
            return false;
    }
    if (!WriteSubpictures(endTicks, last))
        return false;
    for (const PacketPtr& packet : gop_)
        if (!WritePacket(packet.get(), 0, videoTimeBase_))
            return false;
    gop_.clear();
    ++piece_.gops;
    return true;
}

bool ProgramStreamWriter::AddVideoPacket(AVPacket* packet)
{
    if ((packet->flags & AV_PKT_FLAG_KEY) != 0 && !CommitGop(packet->pts, false))
        return false;
    PacketPtr copy(av_packet_clone(packet));
    if (copy == nullptr)
        return FailMux("out of memory", AVERROR(ENOMEM));
    gop_.push_back(std::move(copy));
    lastPts_ = lastPts_ == AV_NOPTS_VALUE ? packet->pts : std::max(lastPts_, packet->pts);
    return true;
}

bool ProgramStreamWriter::Finish()
{
    if (!CommitGop(lastPts_ + 1, true))
        return false;
    if (piece_.muxer != nullptr && !ClosePiece())
        return false;
    for (const Piece& piece : finished_)
        if (rename(piece.tempPath.c_str(), piece.finalPath.c_str()) != 0)
            return FailWrite("cannot rename the output to " + piece.finalPath, errno);
    committed_ = true;
    return true;
}

} // namespace rendrel
