#include "platform/DemuxerExtensions.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

namespace {

/// Demuxers that recognise their files by content and name no extension,
/// with the extensions their files carry.
struct ProbedDemuxer {
    const char* name;
    const char* extensions;
};
constexpr ProbedDemuxer kProbedDemuxers[] = {
    {"mpeg", "mpg,mpeg,m2p,vob,ps"},
    {"mpegts", "ts,m2t,m2ts,mts"},
};

/// Options through which the user states what a headerless file holds (its picture size,
/// pixel format, sample rate, channels).
constexpr const char* kRawStreamOptions[] = {"video_size", "pixel_format", "sample_rate", "channels"};

/// A demuxer that cannot recognise its files by content and takes their layout from
/// options: raw pictures (.yuv, .rgb) and raw sound (.sw, .al). Opened without those
/// options such a file gives garbage or nothing, so the Open filter leaves them out.
bool NeedsStreamOptions(const AVInputFormat& format)
{
    if (format.read_probe || !format.priv_class)
        return false;
    // The option search takes a pointer to the class pointer, as an object would start with it.
    const AVClass* priv = format.priv_class;
    for (const char* option : kRawStreamOptions)
        if (av_opt_find(static_cast<void*>(&priv), option, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            return true;
    return false;
}

void AddExtensions(std::set<std::string>& into, std::string_view list)
{
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        std::string extension;
        for (char c : item)
            if (!std::isspace(static_cast<unsigned char>(c)))
                extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!extension.empty())
            into.insert(extension);
    }
}

} // namespace

std::vector<std::string> DemuxerExtensions()
{
    std::set<std::string> found;
    void* iterator = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&iterator))
        if (format->extensions && !NeedsStreamOptions(*format))
            AddExtensions(found, format->extensions);
    for (const ProbedDemuxer& demuxer : kProbedDemuxers)
        if (av_find_input_format(demuxer.name))
            AddExtensions(found, demuxer.extensions);
    return {found.begin(), found.end()};
}
