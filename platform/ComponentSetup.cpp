#include "platform/ComponentSetup.h"

#include "platform/SavedComponentOptions.h"
#include "platform/SourceFile.h"

extern "C" {
#include <libavutil/opt.h>
}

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
