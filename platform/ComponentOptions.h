// The components that read an opened input (its demuxer, its video decoder and
// its audio decoder) and their options: what the filter dialog lists and what
// its property frame shows and changes. The chain of one stream is found once;
// its options are read from components set up exactly as the stream's readers
// are, and a change is kept for the run (platform/SavedComponentOptions.h) and
// taken up by the stream from its next read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MediaStream;

/// What a component does for the input.
enum class ComponentRole { kDemuxer, kVideoDecoder, kAudioDecoder };

/// "demuxer" or "decoder": the kind under which a component's options are saved.
const char* ComponentKindOf(ComponentRole role);

/// How an option's value is edited.
enum class OptionType {
    /// On or off.
    kBool,
    /// A whole number between minimum and maximum.
    kInteger,
    /// A number between minimum and maximum.
    kFloat,
    /// One of the named constants.
    kChoice,
    /// Any sum of the named constants.
    kFlags,
    /// Text the library parses (sizes, rates, formats, lists...).
    kText,
};

/// A named value of an option.
struct OptionConstant {
    std::string name;
    std::string help;
    int64_t value = 0;
};

/// One option of a component with its value as the component has it now.
struct ComponentOption {
    std::string name;
    std::string help;
    OptionType type = OptionType::kText;
    /// The value as the library writes it ("32", "0x00000001", "1.000000", "hd720").
    std::string value;
    /// The value it has when nobody sets it, written the same way ("" when there is none).
    std::string defaultValue;
    double minimum = 0.0;
    double maximum = 0.0;
    /// The named values (choices and flags; some integers name special values too).
    std::vector<OptionConstant> constants;
    /// True for the options every component of its kind has (the decoding or reading options of
    /// the library), false for the component's own.
    bool common = false;
};

/// One component of the chain.
struct StreamComponent {
    /// Unique within the chain: the library's name, with the role added when two components of
    /// the chain have the same name ("gif", "gif (decoder)").
    std::string name;
    /// The library's name, under which the options are saved.
    std::string libraryName;
    /// The library's longer description ("QuickTime / MOV").
    std::string description;
    ComponentRole role = ComponentRole::kDemuxer;
};

/// A change the user made: the option and its new value as text.
struct OptionChange {
    std::string name;
    std::string value;
};

/// The chain of components of one opened input (the "filter graph" the filter dialog works on).
class IComponentChain {
public:
    virtual ~IComponentChain() = default;
    /// Every component in reading order: demuxer, video decoder, audio decoder; false when they
    /// cannot be enumerated.
    virtual bool EnumComponents(std::vector<StreamComponent>& components) = 0;
    /// The component of that name; false when the chain has none.
    virtual bool FindComponentByName(const std::string& name, StreamComponent& component) = 0;
    /// True when the component has options of its own.
    virtual bool HasOptions(const StreamComponent& component) = 0;
    /// The component's options (its own first, then the common ones) with their current values;
    /// false when they cannot be read.
    virtual bool GetOptions(const StreamComponent& component, std::vector<ComponentOption>& options) = 0;
    /// Sets the changed values; the accepted ones (as the library writes them) are saved for the
    /// run and go to accepted, and the stream takes them up from its next read. A value the
    /// library refuses is left out and named in refusal ("name=value: reason", one a line).
    /// True when every change was accepted.
    virtual bool SetOptions(const StreamComponent& component, const std::vector<OptionChange>& changes,
                            std::vector<OptionChange>& accepted, std::string& refusal) = 0;
};

/// The chain of stream's components; null when the stream gives no source or its components
/// cannot be found (the file cannot be opened again, its decoders do not exist). The chain
/// refers to stream, which must outlive it.
std::unique_ptr<IComponentChain> GetComponentChain(MediaStream& stream);
