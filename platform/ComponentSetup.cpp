#include "platform/ComponentSetup.h"

#include "platform/SavedComponentOptions.h"
#include "platform/SourceFile.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace {

/// A new dictionary (null when nothing is saved) of the options of (kind, component), for the
/// library's open functions.
DictionaryPtr NewSavedOptionDictionary(const std::string& kind, const std::string& component)
{
    AVDictionary* dictionary = nullptr;
    for (const auto& [option, value] : SavedComponentOptions(kind, component))
        av_dict_set(&dictionary, option.c_str(), value.c_str(), 0);
    return DictionaryPtr(dictionary);
}

} // namespace

FormatContextPtr OpenSourceWithSavedOptions(const char* path, const std::string& demuxer)
{
    DictionaryPtr saved = demuxer.empty() ? nullptr : NewSavedOptionDictionary(kDemuxerKind, demuxer);
    if (!saved)
        return OpenMediaSource(path);
    // The open takes the options it knows out of the dictionary and leaves the rest.
    AVDictionary* options = saved.release();
    FormatContextPtr format = OpenMediaSource(path, &options);
    saved.reset(options);
    if (!format)
        format = OpenMediaSource(path);
    return format;
}

int ApplySavedDecoderOptions(AVCodecContext* decoder, const AVCodec* codec)
{
    int applied = 0;
    for (const auto& [option, value] : SavedComponentOptions(kDecoderKind, codec->name)) {
        if (av_opt_set(decoder, option.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0)
            ++applied;
    }
    return applied;
}
