#include "platform/ComponentSetup.h"

#include "platform/SourceFile.h"
#include "platform/SavedComponentOptions.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

FormatContextPtr OpenSourceWithSavedOptions(const char* path, const std::string& demuxer)
{
    AVDictionary* options = demuxer.empty() ? nullptr : NewSavedOptionDictionary(kDemuxerKind, demuxer);
    if (!options)
        return OpenMediaSource(path);
    FormatContextPtr format = OpenMediaSource(path, &options);
    av_dict_free(&options);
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
