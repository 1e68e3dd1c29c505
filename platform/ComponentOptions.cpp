/*
 * Opens a stream's source file once more and sets up its demuxer and decoders as a chain, so that
 * their options can be listed, read and changed. GetComponentChain runs Build, which fills one
 * entry for each component with raw pointers into the contexts the chain owns; the other methods
 * work through those entries. The decoder contexts are allocated and filled in here but not
 * opened. SetOptions tries a change on the chain's own context first, saves the value read back
 * from it, and then tells the stream to apply what was saved.
 */
#include "platform/ComponentOptions.h"

#include "platform/AvOwners.h"
#include "platform/ComponentSetup.h"
#include "platform/MediaSource.h"
#include "platform/MediaStream.h"
#include "platform/SavedComponentOptions.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// A decoder's options only count when they are meant for decoding and not merely reported.
constexpr int kHiddenFlags = AV_OPT_FLAG_READONLY | AV_OPT_FLAG_DEPRECATED | AV_OPT_FLAG_EXPORT;

// With a mediaFlag of 0 the decoding flag is enough; otherwise the option must also carry that
// media kind's flag. Constants are left out because they are named values of other options, not
// options themselves.
bool Eligible(const AVOption* option, int mediaFlag)
{
    if (option->type == AV_OPT_TYPE_CONST || (option->flags & kHiddenFlags)
        || !(option->flags & AV_OPT_FLAG_DECODING_PARAM))
        return false;
    return mediaFlag == 0 || (option->flags & mediaFlag);
}

/// The options of cls that a component of its kind takes, in the library's order.
std::vector<const AVOption*> EligibleOptions(const AVClass* cls, int mediaFlag)
{
    std::vector<const AVOption*> options;
    // A component without private options has no class to walk through.
    if (!cls)
        return options;
    const AVOption* option = nullptr;
    // av_opt_next expects an object that starts with a class pointer, so the address of cls stands
    // in for one and no context is needed.
    while ((option = av_opt_next(&cls, option)))
        if (Eligible(option, mediaFlag))
            options.push_back(option);
    return options;
}

// Named values belong to an option when both carry the same unit text, so the whole class is
// searched for constants of that unit. An option without a unit has none.
std::vector<OptionConstant> ConstantsOf(const AVClass* cls, const AVOption* option)
{
    std::vector<OptionConstant> constants;
    if (!option->unit)
        return constants;
    const AVOption* candidate = nullptr;
    while ((candidate = av_opt_next(&cls, candidate))) {
        if (candidate->type == AV_OPT_TYPE_CONST && candidate->unit && std::strcmp(candidate->unit, option->unit) == 0)
            constants.push_back({candidate->name, candidate->help ? candidate->help : "", candidate->default_val.i64});
    }
    return constants;
}

// These types are read through av_opt_get_int and have their default in default_val.i64.
bool IsWholeNumber(AVOptionType type)
{
    return type == AV_OPT_TYPE_INT || type == AV_OPT_TYPE_INT64 || type == AV_OPT_TYPE_UINT64
        || type == AV_OPT_TYPE_FLAGS || type == AV_OPT_TYPE_BOOL;
}

/// The value of option in target, integers (flags and booleans too) as decimal numbers.
std::string ValueOf(void* target, const AVOption* option)
{
    // av_opt_get would write flags in hexadecimal and booleans as words. A decimal number can be
    // compared directly with the constants' values and with DefaultOf.
    if (IsWholeNumber(option->type)) {
        int64_t value = 0;
        if (av_opt_get_int(target, option->name, 0, &value) < 0)
            return "";
        return std::to_string(value);
    }
    if (option->type == AV_OPT_TYPE_DOUBLE || option->type == AV_OPT_TYPE_FLOAT) {
        double value = 0.0;
        if (av_opt_get_double(target, option->name, 0, &value) < 0)
            return "";
        char text[64];
        // Seventeen significant digits bring a double back unchanged when the text is parsed
        // again; 0.1 is written as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
    uint8_t* text = nullptr;
    if (av_opt_get(target, option->name, 0, &text) < 0 || !text)
        return "";
    // av_opt_get allocates the text for its caller, so it is copied before it is freed.
    std::string value(reinterpret_cast<char*>(text));
    av_free(text);
    return value;
}

// Reads the option's table entry rather than a context, so the result does not depend on values
// already set. default_val is a union, and the option's type decides which member may be read.
std::string DefaultOf(const AVOption* option)
{
    if (IsWholeNumber(option->type))
        return std::to_string(option->default_val.i64);
    if (option->type == AV_OPT_TYPE_DOUBLE || option->type == AV_OPT_TYPE_FLOAT) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", option->default_val.dbl);
        return text;
    }
    if ((option->type == AV_OPT_TYPE_STRING || option->type == AV_OPT_TYPE_IMAGE_SIZE
         || option->type == AV_OPT_TYPE_VIDEO_RATE || option->type == AV_OPT_TYPE_COLOR
         || option->type == AV_OPT_TYPE_DURATION || option->type == AV_OPT_TYPE_DICT
         || option->type == AV_OPT_TYPE_CHLAYOUT)
        && option->default_val.str)
        return option->default_val.str;
    return "";
}

ComponentOption Describe(const AVClass* cls, const AVOption* option, void* target, bool common)
{
    ComponentOption described;
    described.name = option->name;
    described.help = option->help ? option->help : "";
    described.value = ValueOf(target, option);
    described.defaultValue = DefaultOf(option);
    described.minimum = option->min;
    described.maximum = option->max;
    described.constants = ConstantsOf(cls, option);
    described.common = common;
    // The constants must be in place before this switch, as the integer case counts them.
    switch (option->type) {
    case AV_OPT_TYPE_BOOL:
        // A boolean that may be left to the library ("auto") has three values.
        if (option->min < 0) {
            described.type = OptionType::kChoice;
            described.constants = {{"auto", "", -1}, {"false", "", 0}, {"true", "", 1}};
        } else {
            described.type = OptionType::kBool;
        }
        break;
    case AV_OPT_TYPE_FLAGS:
        described.type = OptionType::kFlags;
        break;
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_INT64:
    case AV_OPT_TYPE_UINT64:
        // One named value is a special number ("auto" threads); several are the choices.
        described.type = described.constants.size() >= 2 ? OptionType::kChoice : OptionType::kInteger;
        break;
    case AV_OPT_TYPE_DOUBLE:
    case AV_OPT_TYPE_FLOAT:
        described.type = OptionType::kFloat;
        break;
    // Whatever has no editor of its own is shown as text, which av_opt_set parses when it is
    // changed.
    default:
        described.type = OptionType::kText;
        break;
    }
    return described;
}

// av_strerror writes a generic message even for a code it does not know, so the text can be used
// without checking its result.
std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

/// One component with what its options are read from.
struct ChainEntry {
    StreamComponent component;
    /// The component's own options and where their values are (a demuxer's or decoder's private data).
    const AVClass* ownClass = nullptr;
    // Borrowed from a context the chain owns; null when the component has no class of its own.
    void* ownTarget = nullptr;
    /// The options every component of its kind has, and the context that holds them.
    const AVClass* commonClass = nullptr;
    void* commonTarget = nullptr;
    /// AV_OPT_FLAG_VIDEO_PARAM or AV_OPT_FLAG_AUDIO_PARAM for decoders, 0 for the demuxer.
    int mediaFlag = 0;
};

// Owns the format and decoder contexts that its entries point into, so those contexts must not be
// replaced while the entries are in use.
class StreamComponentChain final : public IComponentChain {
public:
    explicit StreamComponentChain(MediaStream& stream) : stream(stream) {}

    /// Opens the file and the decoders as the stream's readers do; false when they cannot be found.
    bool Build();

    bool EnumComponents(std::vector<StreamComponent>& components) override
    {
        components.clear();
        for (const ChainEntry& entry : entries)
            components.push_back(entry.component);
        return true;
    }

    bool FindComponentByName(const std::string& name, StreamComponent& component) override
    {
        const ChainEntry* entry = Find(name);
        if (!entry)
            return false;
        component = entry->component;
        return true;
    }

    bool HasOptions(const StreamComponent& component) override
    {
        const ChainEntry* entry = Find(component.name);
        // The common options do not count here. The flag is 0 because private options already
        // belong to a single component.
        return entry && entry->ownTarget && !EligibleOptions(entry->ownClass, 0).empty();
    }

    bool GetOptions(const StreamComponent& component, std::vector<ComponentOption>& options) override
    {
        options.clear();
        const ChainEntry* entry = Find(component.name);
        if (!entry || !entry->ownTarget)
            return false;
        for (const AVOption* option : EligibleOptions(entry->ownClass, 0))
            options.push_back(Describe(entry->ownClass, option, entry->ownTarget, false));
        // The codec context's class serves audio and video alike, so mediaFlag keeps only the
        // options marked for this decoder's kind.
        for (const AVOption* option : EligibleOptions(entry->commonClass, entry->mediaFlag))
            options.push_back(Describe(entry->commonClass, option, entry->commonTarget, true));
        return !options.empty();
    }

    bool SetOptions(const StreamComponent& component, const std::vector<OptionChange>& changes,
                    std::vector<OptionChange>& accepted, std::string& refusal) override;

private:
    // Searches by the chain's unique name, not the library's name. The pointer holds only while
    // entries is unchanged, which is the case once Build has finished.
    const ChainEntry* Find(const std::string& name) const
    {
        for (const ChainEntry& entry : entries)
            if (entry.component.name == name)
                return &entry;
        return nullptr;
    }
    /// Adds a decoder of the file's stream index; false when no decoder can be set up.
    bool AddDecoder(int index, ComponentRole role, CodecContextPtr& context);

    MediaStream& stream;
    FormatContextPtr format;
    CodecContextPtr videoDecoder;
    CodecContextPtr audioDecoder;
    std::vector<ChainEntry> entries;
};

const char* RoleWord(ComponentRole role)
{
    switch (role) {
    case ComponentRole::kDemuxer:
        return "demuxer";
    case ComponentRole::kVideoDecoder:
        return "video decoder";
    case ComponentRole::kAudioDecoder:
        return "audio decoder";
    }
    return "";
}

// A negative index means the input has no such stream; that succeeds without adding an entry, so a
// silent video still gets a chain.
bool StreamComponentChain::AddDecoder(int index, ComponentRole role, CodecContextPtr& context)
{
    if (index < 0)
        return true;
    if (static_cast<unsigned>(index) >= format->nb_streams)
        return false;
    const AVStream* source = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(source->codecpar->codec_id);
    if (!codec)
        return false;
    context.reset(avcodec_alloc_context3(codec));
    // The stream's parameters overwrite fields of the context, so they are copied before any saved
    // option is applied.
    if (!context || avcodec_parameters_to_context(context.get(), source->codecpar) < 0)
        return false;
    if (role == ComponentRole::kVideoDecoder) {
        // As the video reader sets them up.
        context->thread_count = 0;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    // Comes after the threading set above, so that a saved thread option wins over it.
    ApplySavedDecoderOptions(context.get(), codec);

    ChainEntry entry;
    entry.component.libraryName = codec->name;
    entry.component.description = codec->long_name ? codec->long_name : "";
    entry.component.role = role;
    entry.ownClass = codec->priv_class;
    // The class is tested, not priv_data, because private data without a class cannot be used with
    // the option functions.
    entry.ownTarget = codec->priv_class ? context->priv_data : nullptr;
    entry.commonClass = avcodec_get_class();
    entry.commonTarget = context.get();
    entry.mediaFlag = role == ComponentRole::kVideoDecoder ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM;
    entries.push_back(entry);
    return true;
}

// The demuxer is added first and then the decoders, which gives the reading order. Any failure,
// even of one decoder, fails the whole chain, and GetComponentChain then discards the partly
// filled object.
bool StreamComponentChain::Build()
{
    std::string path;
    int videoIndex = -1;
    int audioIndex = -1;
    if (!MediaSucceeded(stream.GetSourceStreams(&path, &videoIndex, &audioIndex)) || path.empty())
        return false;
    MediaLayout layout;
    if (!FindMediaLayout(path.c_str(), layout))
        return false;
    format = OpenSourceWithSavedOptions(path.c_str(), layout.demuxer);
    if (!format || !format->iformat)
        return false;

    ChainEntry demuxer;
    demuxer.component.libraryName = format->iformat->name;
    demuxer.component.description = format->iformat->long_name ? format->iformat->long_name : "";
    demuxer.component.role = ComponentRole::kDemuxer;
    demuxer.ownClass = format->iformat->priv_class;
    demuxer.ownTarget = format->iformat->priv_class ? format->priv_data : nullptr;
    demuxer.commonClass = avformat_get_class();
    demuxer.commonTarget = format.get();
    entries.push_back(demuxer);
    if (!AddDecoder(videoIndex, ComponentRole::kVideoDecoder, videoDecoder)
        || !AddDecoder(audioIndex, ComponentRole::kAudioDecoder, audioDecoder))
        return false;

    // Names are unique in the chain, as the dialog finds a component by its name.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].component.libraryName;
        // Library names are compared, so the first holder keeps the plain name and a later one
        // gets its role added: a demuxer and a video decoder both called gif become "gif" and "gif
        // (video decoder)".
        for (std::size_t j = 0; j < i; ++j)
            if (entries[j].component.libraryName == name) {
                name += std::string(" (") + RoleWord(entries[i].component.role) + ")";
                break;
            }
        entries[i].component.name = name;
    }
    return true;
}

// Changes are handled one by one: a refused one is noted and the rest still go ahead, so accepted
// may hold entries even when the result is false.
bool StreamComponentChain::SetOptions(const StreamComponent& component, const std::vector<OptionChange>& changes,
                                      std::vector<OptionChange>& accepted, std::string& refusal)
{
    accepted.clear();
    refusal.clear();
    const ChainEntry* entry = Find(component.name);
    if (!entry) {
        refusal = component.name + ": no such component\n";
        return false;
    }
    for (const OptionChange& change : changes) {
        void* target = nullptr;
        const AVOption* option = nullptr;
        for (const AVOption* own : EligibleOptions(entry->ownClass, 0))
            if (change.name == own->name) {
                option = own;
                target = entry->ownTarget;
            }
        // Searched second and only taken when no private option matched, so a component's own
        // option hides a common one of the same name.
        for (const AVOption* common : EligibleOptions(entry->commonClass, entry->mediaFlag))
            if (!option && change.name == common->name) {
                option = common;
                target = entry->commonTarget;
            }
        if (!option || !target) {
            refusal += change.name + "=" + change.value + ": no such option\n";
            continue;
        }
        const int result = av_opt_set(target, option->name, change.value.c_str(), 0);
        if (result < 0) {
            refusal += change.name + "=" + change.value + ": " + ErrorText(result) + "\n";
            continue;
        }
        // Reading the value back stores the library's reading of it, not the typed text: "true"
        // for a boolean is reported and saved as "1".
        const std::string value = ValueOf(target, option);
        accepted.push_back({change.name, value});
        // Saved under the library's name, because ApplySavedDecoderOptions looks options up by
        // codec name and would not find one with a role added.
        SetSavedComponentOption(ComponentKindOf(entry->component.role), entry->component.libraryName, change.name,
                                value);
    }
    // Called once after the loop, so several changes reach the stream together, and not at all
    // when none was accepted.
    if (!accepted.empty())
        stream.ApplyComponentOptions();
    return refusal.empty();
}

} // namespace

// Both decoder roles share one kind, the same one ApplySavedDecoderOptions reads from.
const char* ComponentKindOf(ComponentRole role)
{
    return role == ComponentRole::kDemuxer ? kDemuxerKind : kDecoderKind;
}

std::unique_ptr<IComponentChain> GetComponentChain(MediaStream& stream)
{
    auto chain = std::make_unique<StreamComponentChain>(stream);
    if (!chain->Build())
        return nullptr;
    return chain;
}
