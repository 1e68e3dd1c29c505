/*
 * Lists the subtitle streams of a media file and reads one of them through FFmpeg, as text events,
 * as RGBA pictures or as bare packet sizes; text held in memory goes through the same decoding.
 * The index found by the listing is what the stream readers take. Each reader opens its source,
 * reads packets to the end and gives times in milliseconds from ClockStart, so that texts,
 * pictures and sizes of one file share a timeline. The public functions empty their results first
 * and report failure as false with the cause in error.
 */
#include "platform/SubtitleStreams.h"

#include "platform/AvOwners.h"

#include <algorithm>
#include <cstring>

namespace {

/// The library's text for code after what failed.
std::string WithLibraryText(const std::string& what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

/// path opened with its streams' parameters read (a program stream names its streams only as
/// their packets come); null, with why in error, when it cannot be opened.
FormatContextPtr OpenSubtitleFile(const std::string& path, std::string& error)
{
    AVFormatContext* opened = nullptr;
    // On failure the library leaves opened null, so there is nothing to free on this path.
    if (const int result = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); result < 0) {
        error = WithLibraryText("cannot open " + path, result);
        return nullptr;
    }
    FormatContextPtr file(opened);
    // The result is ignored on purpose of the flow: a probe that fails still leaves the streams
    // found so far, and callers check the index or the codec themselves.
    avformat_find_stream_info(file.get(), nullptr);
    return file;
}

/// The same, null too when the file holds no stream streamIndex.
FormatContextPtr OpenSubtitleStream(const std::string& path, int streamIndex, std::string& error)
{
    FormatContextPtr file = OpenSubtitleFile(path, error);
    // When the open failed, file is null and error already holds its cause, which must not be
    // overwritten here.
    if (file != nullptr && (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= file->nb_streams)) {
        error = "no subtitle stream " + std::to_string(streamIndex);
        return nullptr;
    }
    return file;
}

/// Where a subtitle file's text is read from.
struct MemoryReader {
    // Borrowed: the string must outlive every read and stay unchanged meanwhile.
    const std::string* text = nullptr;
    // Next byte to give, from 0 to the text's size; the subtraction in ReadMemory relies on it not
    // going past the end.
    std::size_t at = 0;
};

// Read callback for avio: gives at most size bytes and moves on. The end is told by AVERROR_EOF,
// since the library does not take 0 as the end. A text of 10000 bytes asked for 4096 at a time
// gives 4096, 4096, 1808, then AVERROR_EOF.
int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    const std::size_t left = reader->text->size() - reader->at;
    if (left == 0)
        return AVERROR_EOF;
    const std::size_t taken = std::min<std::size_t>(left, static_cast<std::size_t>(size));
    std::memcpy(buffer, reader->text->data() + reader->at, taken);
    reader->at += taken;
    return static_cast<int>(taken);
}

// Seek callback for avio. AVSEEK_SIZE asks for the length and must not move the position. The mask
// with 3 keeps SEEK_SET, SEEK_CUR or SEEK_END and drops flags such as AVSEEK_FORCE. A target equal
// to the size is allowed, and the next read then reports the end; one outside the text is refused
// with the position unchanged.
int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    const int64_t size = static_cast<int64_t>(reader->text->size());
    if ((whence & AVSEEK_SIZE) != 0)
        return size;
    int64_t target = offset;
    if ((whence & 3) == SEEK_CUR)
        target += static_cast<int64_t>(reader->at);
    else if ((whence & 3) == SEEK_END)
        target += size;
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    reader->at = static_cast<std::size_t>(target);
    return target;
}

// Codecs whose subtitles are read as text rather than as bitmaps. The listing shows the answer to
// its caller, and ReadSubtitleText refuses a file whose codec is not here.
bool IsTextCodec(AVCodecID codec)
{
    return codec == AV_CODEC_ID_SUBRIP || codec == AV_CODEC_ID_SRT || codec == AV_CODEC_ID_ASS
        || codec == AV_CODEC_ID_SSA || codec == AV_CODEC_ID_MOV_TEXT || codec == AV_CODEC_ID_WEBVTT
        || codec == AV_CODEC_ID_TEXT;
}

/// The decoder of a subtitle stream, opened; null with the cause in error.
CodecContextPtr OpenSubtitleDecoder(const AVStream* source, std::string& error)
{
    const AVCodec* codec = avcodec_find_decoder(source->codecpar->codec_id);
    if (codec == nullptr) {
        error = std::string("no decoder for ") + avcodec_get_name(source->codecpar->codec_id) + " subtitles";
        return nullptr;
    }
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (decoder == nullptr || avcodec_parameters_to_context(decoder.get(), source->codecpar) < 0) {
        error = "out of memory";
        return nullptr;
    }
    // Set before the open, so that the decoder knows the unit of the packet times it is handed.
    decoder->pkt_timebase = source->time_base;
    if (const int result = avcodec_open2(decoder.get(), codec, nullptr); result < 0) {
        error = WithLibraryText("cannot open the subtitle decoder", result);
        return nullptr;
    }
    return decoder;
}

/// Milliseconds of the file's clock at which subtitle times count 0: its first picture, as
/// the frames the program reads do, or for a file of subtitles alone its start.
int64_t ClockStart(AVFormatContext* file)
{
    // The container's start is in microseconds (AV_TIME_BASE), a stream's in its own time base;
    // both become milliseconds here. The video's start replaces the container's when it is known,
    // and 0 stands when neither is.
    int64_t start = file->start_time != AV_NOPTS_VALUE ? av_rescale_q(file->start_time, AV_TIME_BASE_Q, {1, 1000}) : 0;
    const int video = av_find_best_stream(file, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && file->streams[video]->start_time != AV_NOPTS_VALUE)
        start = av_rescale_q(file->streams[video]->start_time, file->streams[video]->time_base, {1, 1000});
    // With video starting at 135000 in units of 1/90000 the result is 1500, so a subtitle stamped
    // 315000 (3500 ms) is placed at 2000 ms.
    return start;
}

/// Decodes every packet of stream of the open file into subtitles.
bool DecodeTextStream(AVFormatContext* file, int stream, TextSubtitles& subtitles, std::string& error)
{
    const AVStream* source = file->streams[stream];
    CodecContextPtr decoder = OpenSubtitleDecoder(source, error);
    if (decoder == nullptr)
        return false;
    // The decoder fills the header when it is opened. It is the ASS script header with the styles
    // that the event lines refer to by name.
    if (decoder->subtitle_header != nullptr)
        subtitles.header.assign(reinterpret_cast<const char*>(decoder->subtitle_header),
                                static_cast<std::size_t>(decoder->subtitle_header_size));
    const int64_t start = ClockStart(file);
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) {
        error = "out of memory";
        return false;
    }
    int result = 0;
    while ((result = av_read_frame(file, packet.get())) >= 0) {
        // A packet without a timestamp cannot be placed on the timeline and is passed over.
        if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
            AVSubtitle subtitle{};
            int got = 0;
            // A packet the decoder refuses is skipped and reading goes on; only a failure to read
            // the file ends the job.
            if (avcodec_decode_subtitle2(decoder.get(), &subtitle, &got, packet.get()) >= 0 && got != 0) {
                const int64_t at = av_rescale_q(packet->pts, source->time_base, {1, 1000}) - start;
                // The packet's duration wins because it comes from the container; the decoder's
                // end_display_time is the fallback and is in milliseconds already, so it is not
                // rescaled.
                int64_t duration = packet->duration > 0 ? av_rescale_q(packet->duration, source->time_base, {1, 1000})
                                                        : static_cast<int64_t>(subtitle.end_display_time);
                for (unsigned i = 0; i < subtitle.num_rects; ++i)
                    if (subtitle.rects[i]->type == SUBTITLE_ASS && subtitle.rects[i]->ass != nullptr)
                        subtitles.events.push_back({at, duration, subtitle.rects[i]->ass});
                avsubtitle_free(&subtitle);
            }
        }
        // Each av_read_frame hands over a new reference, so packets of other streams must be
        // released too.
        av_packet_unref(packet.get());
    }
    // The loop ends on any negative code, and only AVERROR_EOF means that the whole stream was
    // read. After another one, the events decoded so far stay in subtitles although the result is
    // false.
    if (result != AVERROR_EOF) {
        error = WithLibraryText("cannot read the subtitles", result);
        return false;
    }
    return true;
}

} // namespace

bool ListSubtitleStreams(const std::string& path, std::vector<SubtitleStreamInfo>& streams, std::string& error)
{
    streams.clear();
    FormatContextPtr file = OpenSubtitleFile(path, error);
    if (file == nullptr)
        return false;
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVStream* stream = file->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        SubtitleStreamInfo info;
        info.index = static_cast<int>(i);
        info.text = IsTextCodec(stream->codecpar->codec_id);
        if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0))
            info.language = language->value;
        info.forced = (stream->disposition & AV_DISPOSITION_FORCED) != 0;
        streams.push_back(info);
    }
    // A program stream's come in the order of their first packets; a DVD's are numbered.
    if (std::strcmp(file->iformat->name, "mpeg") == 0)
        std::stable_sort(streams.begin(), streams.end(), [&](const SubtitleStreamInfo& a, const SubtitleStreamInfo& b) {
            // Only the order of the list changes: info.index still names the stream in the file.
            // If stream 2 has id 33 and stream 4 has id 32, the list gives 4, then 2.
            return file->streams[a.index]->id < file->streams[b.index]->id;
        });
    return true;
}

bool ReadStreamSubtitles(const std::string& path, int streamIndex, TextSubtitles& subtitles, std::string& error)
{
    subtitles = {};
    // Its streams' parameters also tell where the first picture starts.
    FormatContextPtr file = OpenSubtitleStream(path, streamIndex, error);
    if (file == nullptr)
        return false;
    // Discarding the other streams lets the demuxer drop their packets, often most of the file,
    // before they reach the loop.
    for (unsigned i = 0; i < file->nb_streams; ++i)
        file->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return DecodeTextStream(file.get(), streamIndex, subtitles, error);
}

bool ReadSubtitleText(const std::string& name, const std::string& text, TextSubtitles& subtitles, std::string& error)
{
    subtitles = {};
    constexpr int kBufferBytes = 4096;
    // The library keeps the address of this local and, through it, of text, so both must last
    // until the file is closed.
    MemoryReader reader{&text, 0};
    AvMemoryPtr<uint8_t> buffer(static_cast<uint8_t*>(av_malloc(kBufferBytes)));
    CustomIoContextPtr io;
    if (buffer != nullptr)
        io.reset(avio_alloc_context(buffer.get(), kBufferBytes, 0, &reader, ReadMemory, nullptr, SeekMemory));
    if (io == nullptr) {
        error = "out of memory";
        return false;
    }
    // The context holds the buffer from here on and the library may replace it with another, so
    // this pointer must no longer free it.
    buffer.release();
    // Declared after io and reader, so that the early returns below also destroy it before them.
    FormatContextPtr file(avformat_alloc_context());
    if (file == nullptr) {
        error = "out of memory";
        return false;
    }
    file->pb = io.get();
    // Marks pb as the caller's: closing the file leaves it alone, and io frees it later.
    file->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Released first because avformat_open_input frees the context itself on failure; a pointer
    // still owning it would free it twice.
    AVFormatContext* opened = file.release();
    // The name tells the format where the text alone does not.
    if (const int result = avformat_open_input(&opened, name.c_str(), nullptr, nullptr); result < 0) {
        error = WithLibraryText("cannot read " + name, result);
        return false;
    }
    file.reset(opened);
    // Unlike in OpenSubtitleFile, a failed probe is an error here. Only the first stream is looked
    // at, since a subtitle file is expected to hold its text there.
    if (avformat_find_stream_info(file.get(), nullptr) < 0 || file->nb_streams == 0
        || file->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE
        || !IsTextCodec(file->streams[0]->codecpar->codec_id)) {
        error = name + " holds no text subtitles";
        return false;
    }
    const bool read = DecodeTextStream(file.get(), 0, subtitles, error);
    // The file closes before the reader it reads through.
    file.reset();
    return read;
}

namespace {

/// Canvas sizes of picture streams that do not tell theirs: a DVD's, and DVB's default.
constexpr int kDefaultCanvasWidth = 720;
constexpr int kDefaultCanvasHeight = 576;
/// The longest an event without an end lasts when no other follows it.
constexpr int64_t kLongestOpenEventMs = 10000;

/// Appends the bitmaps of subtitle, shown from at, to subtitles; a subtitle without pictures
/// ends the one before it.
void AddPictureEvents(const AVSubtitle& subtitle, int64_t at, PictureSubtitles& subtitles)
{
    // Display times count in milliseconds from the packet's time. An event stored as 5000 to 15000
    // is cut to 8000 when the next subtitle starts there; max keeps it at least 1 ms long even if
    // the next starts no later than it did.
    const int64_t start = at + subtitle.start_display_time;
    // The one before ends where this starts, unless it ended already.
    if (!subtitles.events.empty() && subtitles.events.back().endMs > start)
        subtitles.events.back().endMs = std::max(subtitles.events.back().startMs + 1, start);
    // An end of 0, one not after the start, or UINT32_MAX means the stream gave no end. The event
    // then gets kLongestOpenEventMs, which a later subtitle can shorten.
    const bool ends = subtitle.end_display_time > subtitle.start_display_time
        && subtitle.end_display_time != UINT32_MAX;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect& rect = *subtitle.rects[i];
        if (rect.type != SUBTITLE_BITMAP || rect.w <= 0 || rect.h <= 0 || rect.data[0] == nullptr
            || rect.data[1] == nullptr)
            continue;
        PictureSubtitleEvent event;
        event.startMs = start;
        event.endMs = ends ? at + subtitle.end_display_time : start + kLongestOpenEventMs;
        event.x = rect.x;
        event.y = rect.y;
        event.width = rect.w;
        event.height = rect.h;
        event.forced = (rect.flags & AV_SUBTITLE_FLAG_FORCED) != 0;
        // Four bytes a pixel, rows without padding: 720 by 576 takes 1658880 bytes. The cast comes
        // first so that the product is not computed in int.
        event.pixels.resize(static_cast<std::size_t>(rect.w) * rect.h * 4);
        // For a bitmap, data[0] holds one palette index per pixel and data[1] the palette, as
        // 32-bit words with alpha in the top byte, then red, green and blue.
        const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
        for (int y = 0; y < rect.h; ++y)
            for (int x = 0; x < rect.w; ++x) {
                // Source rows are linesize[0] bytes apart, which may be more than the width.
                const uint8_t index = rect.data[0][y * rect.linesize[0] + x];
                // An index beyond the palette becomes fully transparent instead of reading past
                // the table.
                const uint32_t colour = index < rect.nb_colors ? palette[index] : 0;
                uint8_t* pixel = &event.pixels[(static_cast<std::size_t>(y) * rect.w + x) * 4];
                // Shifts give the byte order red, green, blue, alpha on any machine: 0x80FF4000 is
                // stored as 255, 64, 0, 128. Colour is not multiplied by alpha.
                pixel[0] = (colour >> 16) & 0xFF;
                pixel[1] = (colour >> 8) & 0xFF;
                pixel[2] = colour & 0xFF;
                pixel[3] = colour >> 24;
            }
        subtitles.events.push_back(std::move(event));
    }
}

} // namespace

bool ReadStreamPictures(const std::string& path, int streamIndex, PictureSubtitles& subtitles, std::string& error)
{
    subtitles = {};
    FormatContextPtr file = OpenSubtitleStream(path, streamIndex, error);
    if (file == nullptr)
        return false;
    const AVStream* source = file->streams[streamIndex];
    CodecContextPtr decoder = OpenSubtitleDecoder(source, error);
    if (decoder == nullptr)
        return false;
    const int64_t start = ClockStart(file.get());
    const int video = av_find_best_stream(file.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < file->nb_streams; ++i)
        file->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) {
        error = "out of memory";
        return false;
    }
    int result = 0;
    while ((result = av_read_frame(file.get(), packet.get())) >= 0) {
        if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE) {
            AVSubtitle subtitle{};
            int got = 0;
            if (avcodec_decode_subtitle2(decoder.get(), &subtitle, &got, packet.get()) >= 0 && got != 0) {
                // Called for a subtitle without rectangles as well, because that is how such
                // streams clear the screen.
                AddPictureEvents(subtitle, av_rescale_q(packet->pts, source->time_base, {1, 1000}) - start, subtitles);
                // The pixels were converted into the event's own buffer, so the decoder's bitmaps
                // can go.
                avsubtitle_free(&subtitle);
            }
        }
        av_packet_unref(packet.get());
    }
    if (result != AVERROR_EOF) {
        error = WithLibraryText("cannot read the subtitles", result);
        return false;
    }
    // A stream that does not tell its canvas is placed on its pictures' frame.
    const AVCodecParameters* pictures = video >= 0 ? file->streams[video]->codecpar : nullptr;
    // Asked only after the loop, as a decoder may learn its canvas from the packets. Width and
    // height are chosen separately: a decoder width of 0 beside 1920-wide video gives 1920, and
    // without video 720.
    subtitles.canvasWidth = decoder->width > 0 ? decoder->width
        : pictures != nullptr && pictures->width > 0 ? pictures->width : kDefaultCanvasWidth;
    subtitles.canvasHeight = decoder->height > 0 ? decoder->height
        : pictures != nullptr && pictures->height > 0 ? pictures->height : kDefaultCanvasHeight;
    return true;
}

// Opens no decoder, so it also works for a codec that has none installed; the sizes are those of
// the packets as stored, not of decoded pictures.
bool ReadStreamPacketSizes(const std::string& path, int streamIndex, std::vector<SubtitlePacketSize>& packets,
                           int& canvasWidth, int& canvasHeight, std::string& error)
{
    packets.clear();
    canvasWidth = canvasHeight = 0;
    FormatContextPtr file = OpenSubtitleStream(path, streamIndex, error);
    if (file == nullptr)
        return false;
    const AVStream* source = file->streams[streamIndex];
    // Taken from the stream's parameters alone, without the fallbacks of ReadStreamPictures: 0
    // here means that the size is not known.
    canvasWidth = source->codecpar->width;
    canvasHeight = source->codecpar->height;
    const int64_t start = ClockStart(file.get());
    for (unsigned i = 0; i < file->nb_streams; ++i)
        file->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) {
        error = "out of memory";
        return false;
    }
    int result = 0;
    while ((result = av_read_frame(file.get(), packet.get())) >= 0) {
        if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE)
            packets.push_back({av_rescale_q(packet->pts, source->time_base, {1, 1000}) - start, packet->size});
        av_packet_unref(packet.get());
    }
    if (result != AVERROR_EOF) {
        error = WithLibraryText("cannot read the subtitles", result);
        return false;
    }
    return true;
}
