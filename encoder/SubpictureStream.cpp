/*
 * Checks the subpicture streams of a DVD job and codes each into a track of timed packets.
 * CodeSubpictureTracks opens an encoder for each stream and passes its pictures to CodePicture,
 * which cuts them to the frame, codes them into a scratch buffer shared by the whole job and
 * copies the result into a packet of the coded size. It reads the pictures without checking them
 * again, so the streams must have passed SubpictureStreamsError first.
 */
#include "encoder/SubpictureStream.h"

#include "encoder/AvError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rendrel {

namespace {

// Unit of the packets' times: at 25 frames a second, frame 50 lies at 50 / 25 * 90000 = 180000.
constexpr AVRational kClock{1, 90000};
// A subpicture packet holds its pictures run-length coded with a few control bytes: a full
// DVD frame of the worst pattern takes four bits a pixel.
constexpr int kPacketSlack = 1024;
// The most of one subpicture unit a DVD player holds: a longer one is never shown right.
constexpr int kMostUnitBytes = 53220;

/// The palette option of the DVD subtitle encoder: 16 colours as "rrggbb" separated by commas.
std::string PaletteOption(const std::array<uint32_t, kSubpicturePaletteColours>& palette)
{
    std::string text;
    for (uint32_t colour : palette) {
        char item[8];
        // The mask drops the top byte, so that six digits and the terminator fit item: 0xFF102030
        // becomes "102030".
        std::snprintf(item, sizeof item, "%06x", static_cast<unsigned>(colour & 0xFFFFFF));
        text += (text.empty() ? "" : ",") + std::string(item);
    }
    return text;
}

/// Codes one picture cut to the frame into packet; false with the reason in error.
bool CodePicture(AVCodecContext* coder, const uint32_t* colours, const EncoderSubpicture& picture,
                 AVRational frameDuration, int frameWidth, int frameHeight, std::vector<uint8_t>& buffer,
                 AVPacket* packet, std::string& error)
{
    // Edges in frame coordinates, right and bottom exclusive: a picture at x = -10 and 50 wide
    // gives x0 = 0 and x1 = 40, losing its first 10 columns.
    const int x0 = std::clamp(picture.x, 0, frameWidth);
    const int y0 = std::clamp(picture.y, 0, frameHeight);
    const int x1 = std::clamp(picture.x + picture.width, 0, frameWidth);
    const int y1 = std::clamp(picture.y + picture.height, 0, frameHeight);
    // The subtitle only points at locals of this function, so it must not be passed to
    // avsubtitle_free, which would try to free them.
    AVSubtitleRect rect{};
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    uint32_t palette[4];
    std::copy(colours, colours + 4, palette);
    // An empty picture still codes as one transparent pixel, so that what it replaces ends.
    std::vector<uint8_t> pixels(std::max(1, (x1 - x0) * (y1 - y0)), 0);
    // Rows lie picture.width apart in the source but x1 - x0 apart in the cut copy; & 3 keeps each
    // index within the four colours of palette.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels[(y - y0) * (x1 - x0) + (x - x0)] =
                picture.indexes[static_cast<std::size_t>(y - picture.y) * picture.width + (x - picture.x)] & 3;
    rect.x = x0;
    rect.y = y0;
    rect.w = std::max(1, x1 - x0);
    rect.h = std::max(1, y1 - y0);
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = pixels.data();
    rect.linesize[0] = rect.w;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    rect.flags = picture.forced != 0 ? AV_SUBTITLE_FLAG_FORCED : 0;
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    // The display time is in milliseconds from the picture's start: 50 frames of 1/25 s give 2000.
    const int64_t frames = std::max(1, picture.endFrame - picture.firstFrame);
    subtitle.end_display_time = static_cast<uint32_t>(av_rescale_q(frames, frameDuration, AVRational{1, 1000}));
    // A byte a pixel is twice the worst case of four bits, before the slack: 720 x 576 gives
    // 414720 + 1024 = 415744 bytes.
    buffer.resize(static_cast<std::size_t>(rect.w) * rect.h + kPacketSlack);
    const int size = avcodec_encode_subtitle(coder, buffer.data(), static_cast<int>(buffer.size()), &subtitle);
    if (size < 0) {
        error = WithAvError("cannot code a subpicture", size);
        return false;
    }
    if (size > kMostUnitBytes) {
        error = "a subpicture at frame " + std::to_string(picture.firstFrame) + " takes " + std::to_string(size)
            + " bytes, more than the " + std::to_string(kMostUnitBytes) + " a DVD allows one";
        return false;
    }
    // This call resets the packet's fields, so the times, duration and flags have to be set after
    // it.
    if (av_new_packet(packet, size) < 0) {
        error = "out of memory";
        return false;
    }
    std::memcpy(packet->data, buffer.data(), size);
    packet->pts = packet->dts = av_rescale_q(picture.firstFrame, frameDuration, kClock);
    packet->duration = av_rescale_q(frames, frameDuration, kClock);
    packet->flags |= AV_PKT_FLAG_KEY;
    return true;
}

} // namespace

std::string SubpictureStreamsError(const EncoderSubpictureStream* streams, int count)
{
    if (count < 0 || count > kMaxSubpictureStreams)
        return "a DVD holds from 0 to " + std::to_string(kMaxSubpictureStreams) + " subpicture streams, not "
            + std::to_string(count);
    if (count > 0 && streams == nullptr)
        return "the subpicture streams are missing";
    for (int s = 0; s < count; ++s) {
        const EncoderSubpictureStream& stream = streams[s];
        if (stream.count < 0 || (stream.count > 0 && stream.pictures == nullptr))
            return "subpicture stream " + std::to_string(s) + " has no pictures";
        // First frame the next picture may start on: after one of frames 0 to 50, a start at 50
        // passes and one at 49 fails. Starting from 0 also rejects a negative firstFrame.
        int32_t end = 0;
        for (int i = 0; i < stream.count; ++i) {
            const EncoderSubpicture& picture = stream.pictures[i];
            // The area is computed in 64 bits so that large sizes cannot overflow; a picture
            // without area may come without indexes.
            if (picture.firstFrame < end || picture.endFrame <= picture.firstFrame || picture.width < 0
                || picture.height < 0 || (picture.width * int64_t{picture.height} > 0 && picture.indexes == nullptr))
                return "subpicture " + std::to_string(i) + " of stream " + std::to_string(s)
                    + " overlaps the one before it or is malformed";
            end = picture.endFrame;
        }
    }
    return {};
}

bool CodeSubpictureTracks(const SubpictureRequest& request, int frameWidth, int frameHeight,
                          AVRational frameDuration, std::vector<SubpictureTrack>& tracks, std::string& error)
{
    // After a failure, tracks still holds the streams finished before it, so the result tells
    // whether the set is complete.
    tracks.clear();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    // A missing encoder matters only when there is something to code; a job without streams
    // succeeds with no tracks.
    if (codec == nullptr && !request.streams.empty()) {
        error = "no DVD subtitle encoder";
        return false;
    }
    std::vector<uint8_t> buffer;
    for (const EncoderSubpictureStream& stream : request.streams) {
        CodecContextPtr coder(avcodec_alloc_context3(codec));
        if (coder == nullptr) {
            error = "out of memory";
            return false;
        }
        coder->width = frameWidth;
        coder->height = frameHeight;
        coder->time_base = kClock;
        // Has to come before avcodec_open2, where the encoder reads its options.
        av_opt_set(coder->priv_data, "palette", PaletteOption(request.palette).c_str(), 0);
        if (const int result = avcodec_open2(coder.get(), codec, nullptr); result < 0) {
            error = WithAvError("cannot open the DVD subtitle encoder", result);
            return false;
        }
        SubpictureTrack track;
        // Copied from the opened encoder, since opening is what fills in the stream's header data.
        track.parameters.reset(avcodec_parameters_alloc());
        if (track.parameters == nullptr || avcodec_parameters_from_context(track.parameters.get(), coder.get()) < 0) {
            error = "out of memory";
            return false;
        }
        for (int i = 0; i < stream.count; ++i) {
            PacketPtr packet(av_packet_alloc());
            if (packet == nullptr) {
                error = "out of memory";
                return false;
            }
            if (!CodePicture(coder.get(), stream.colours, stream.pictures[i], frameDuration, frameWidth, frameHeight,
                             buffer, packet.get(), error))
                return false;
            // Counted before the move, which leaves packet null.
            track.bytes += packet->size;
            track.packets.push_back(std::move(packet));
        }
        // A track joins the list only once all its pictures are coded, so no part-coded stream
        // appears there.
        tracks.push_back(std::move(track));
    }
    return true;
}

} // namespace rendrel
