// quenbar-cli convert: the inputs opened through the dialog's commands, a
// conversion request made of the arguments, and the runner's result printed.
#include "tools/CliCommands.h"
#include "tools/CliInterrupt.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "dialog/TMainWindow.h"
#include "media/MediaFileTable.h"
#include "media/SubtitleSources.h"

#include <sys/stat.h>
#include "media/MediaMessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ConvertOptions {
    /// A project whose inputs and settings are converted; the other options override it.
    std::string project;
    /// --type was given (a project's slots otherwise keep their type).
    bool typeGiven = false;
    int outputType = kOutputVcd;
    bool pal = false;
    /// --pal or --ntsc was given (a project otherwise keeps its standard).
    bool standardGiven = false;
    bool split = false;
    std::string splitSize;
    bool batch = false;
    /// The shape the pictures are shown with; by default each job's first input decides.
    AspectChoice aspect = AspectChoice::kAutomatic;
    std::string output;
    /// Make a disc image after the conversion; keep the DVD-Video folder too.
    bool disc = false;
    bool discFolder = false;
    std::string volume;
    /// The disc the rates fill; --fit was given.
    DiscSize fit;
    bool fitGiven = false;
    /// Minutes between a disc title's chapters; kChaptersEveryDefault when not given.
    double chapterMinutes = kChaptersEveryDefault;
    /// Print the plan and write nothing.
    bool dryRun = false;
    /// Passes the video is coded in; kPassesWhenFitted when not given.
    int passes = kPassesWhenFitted;
    /// The audio streams that become a DVD's tracks.
    AudioChoice audio;
    /// A DVD's picture width.
    PictureSize size = PictureSize::kAuto;
    /// The disc image's menu: whether, its title, its background and its sound.
    MenuSettings menu;
    std::vector<std::string> inputs;
    /// Subtitle files given, each for the input before it (its place among inputs).
    std::vector<std::pair<std::size_t, GivenSubtitleFile>> subtitleFiles;
    std::string subtitleCharset = kDefaultSubtitleCharset;
    bool burnSubtitles = false;
    std::string burnLanguage;
};

/// FILE[:LANG]: a language after the last colon when it is two or three letters.
GivenSubtitleFile ParseSubtitleFile(const std::string& text)
{
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos && colon > 0) {
        const std::string code = text.substr(colon + 1);
        if ((code.size() == 2 || code.size() == 3)
            && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c) != 0; }))
            return {text.substr(0, colon), code};
    }
    return {text, ""};
}

/// True for an argument that names a language rather than an input: two or three letters
/// that are not a file.
bool IsLanguageArgument(const char* text)
{
    const std::string code = text;
    struct stat status {};
    return (code.size() == 2 || code.size() == 3)
        && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c) != 0; })
        && stat(text, &status) != 0;
}

bool ParseType(const char* text, int& type)
{
    if (std::strcmp(text, "vcd") == 0)
        type = kOutputVcd;
    else if (std::strcmp(text, "svcd") == 0)
        type = kOutputSvcd;
    else if (std::strcmp(text, "dvd") == 0)
        type = kOutputDvd;
    else
        return false;
    return true;
}

/// The largest split size, in megabytes, that a piece of an MPEG program stream is cut at.
constexpr long kMaxSplitSizeMB = 2047;

/// Says what is wrong with the arguments, in one line.
bool ArgumentError(const std::string& text)
{
    std::fprintf(stderr, "quenbar-cli: %s\n", text.c_str());
    return false;
}

/// A whole number from 1 to kMaxSplitSizeMB, digits only.
bool ParseSplitSize(const std::string& text)
{
    if (text.empty() || text.size() > 4)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= kMaxSplitSizeMB;
}

/// Minutes as digits with at most three decimals after a point, from 0 to 10000.
bool ParseMinutes(const std::string& text, double& minutes)
{
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? std::string() : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || whole.size() > 5 || !digits(whole) || !digits(decimals) || decimals.size() > 3
        || (point != std::string::npos && decimals.empty()))
        return false;
    minutes = std::strtod(text.c_str(), nullptr);
    return minutes <= 10000;
}

/// How the usage shows an option.
enum class Shown {
    /// In brackets of its own in the form with inputs.
    kOptional,
    /// In the brackets of the option before it, as the other choice ("[--pal|--ntsc]").
    kAlternative,
    /// In a form of its own, which the other options may follow.
    kOwnForm,
};

/// One option of the command: as it is written, its value as the usage names it (none for an
/// option without one), and what it sets. apply returns false after a one-line message.
struct ConvertOption {
    const char* name;
    const char* value;
    bool (*apply)(ConvertOptions& options, const char* value);
    Shown shown;
    /// The value may be left out (apply then gets null): only an argument that fits is taken.
    bool (*valueFits)(const char* argument) = nullptr;
};

/// Every option the command takes, in the order its usage shows them.
const ConvertOption kConvertOptions[] = {
    {"--project", "FILE.qpf",
     [](ConvertOptions& options, const char* value) {
         options.project = value;
         return true;
     },
     Shown::kOwnForm},
    {"--type", "vcd|svcd|dvd",
     [](ConvertOptions& options, const char* value) {
         if (!ParseType(value, options.outputType))
             return ArgumentError("--type: \"" + std::string(value) + "\" is not vcd, svcd or dvd");
         options.typeGiven = true;
         return true;
     },
     Shown::kOptional},
    {"--pal", nullptr,
     [](ConvertOptions& options, const char*) {
         options.pal = true;
         options.standardGiven = true;
         return true;
     },
     Shown::kOptional},
    {"--ntsc", nullptr,
     [](ConvertOptions& options, const char*) {
         options.pal = false;
         options.standardGiven = true;
         return true;
     },
     Shown::kAlternative},
    {"--split", "MB",
     [](ConvertOptions& options, const char* value) {
         options.split = true;
         options.splitSize = value;
         if (!ParseSplitSize(options.splitSize))
             return ArgumentError("--split: \"" + options.splitSize + "\" is not a whole number from 1 to "
                                  + std::to_string(kMaxSplitSizeMB));
         return true;
     },
     Shown::kOptional},
    {"--aspect", "4:3|16:9|auto",
     [](ConvertOptions& options, const char* value) {
         if (!ParseAspectChoice(value, options.aspect))
             return ArgumentError("--aspect: \"" + std::string(value) + "\" is not 4:3, 16:9 or auto");
         return true;
     },
     Shown::kOptional},
    {"--batch", nullptr,
     [](ConvertOptions& options, const char*) {
         options.batch = true;
         return true;
     },
     Shown::kOptional},
    {"--output", "FILE",
     [](ConvertOptions& options, const char* value) {
         options.output = value;
         return true;
     },
     Shown::kOptional},
    {"--disc", nullptr,
     [](ConvertOptions& options, const char*) {
         options.disc = true;
         return true;
     },
     Shown::kOptional},
    {"--disc-folder", nullptr,
     [](ConvertOptions& options, const char*) {
         options.disc = true;
         options.discFolder = true;
         return true;
     },
     Shown::kOptional},
    {"--volume", "NAME",
     [](ConvertOptions& options, const char* value) {
         options.volume = value;
         return true;
     },
     Shown::kOptional},
    {"--fit", "dvd5|dvd9|cd74|cd80|MB|none",
     [](ConvertOptions& options, const char* value) {
         if (!ParseDiscSize(value, options.fit))
             return ArgumentError("--fit: \"" + std::string(value)
                                  + "\" is not dvd5, dvd9, cd74, cd80, none or a whole number of megabytes from 1 to 1048576");
         options.fitGiven = true;
         return true;
     },
     Shown::kOptional},
    {"--passes", "1|2",
     [](ConvertOptions& options, const char* value) {
         if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0)
             return ArgumentError("--passes: \"" + std::string(value) + "\" is neither 1 nor 2");
         options.passes = value[0] - '0';
         return true;
     },
     Shown::kOptional},
    {"--size", "full|half|auto",
     [](ConvertOptions& options, const char* value) {
         if (!ParsePictureSize(value, options.size))
             return ArgumentError("--size: \"" + std::string(value) + "\" is not full, half or auto");
         return true;
     },
     Shown::kOptional},
    {"--chapters-every", "MIN",
     [](ConvertOptions& options, const char* value) {
         if (!ParseMinutes(value, options.chapterMinutes))
             return ArgumentError("--chapters-every: \"" + std::string(value)
                                  + "\" is not a number of minutes from 0 to 10000 with at most three decimals");
         return true;
     },
     Shown::kOptional},
    {"--audio", "all|first|LANG,...",
     [](ConvertOptions& options, const char* value) {
         if (!ParseAudioChoice(value, options.audio))
             return ArgumentError("--audio: " + FormatMessage(kAudioChoiceFormat, value));
         return true;
     },
     Shown::kOptional},
    {"--menu", nullptr,
     [](ConvertOptions& options, const char*) {
         options.menu.choice = MenuChoice::kOn;
         return true;
     },
     Shown::kOptional},
    {"--no-menu", nullptr,
     [](ConvertOptions& options, const char*) {
         options.menu.choice = MenuChoice::kOff;
         return true;
     },
     Shown::kAlternative},
    {"--menu-title", "TEXT",
     [](ConvertOptions& options, const char* value) {
         options.menu.title = value;
         return true;
     },
     Shown::kOptional},
    {"--menu-background", "IMAGE",
     [](ConvertOptions& options, const char* value) {
         options.menu.background = value;
         return true;
     },
     Shown::kOptional},
    {"--menu-audio", "FILE",
     [](ConvertOptions& options, const char* value) {
         options.menu.sound = value;
         return true;
     },
     Shown::kOptional},
    {"--dry-run", nullptr,
     [](ConvertOptions& options, const char*) {
         options.dryRun = true;
         return true;
     },
     Shown::kOptional},
    {"--subtitles", "FILE[:LANG]",
     [](ConvertOptions& options, const char* value) {
         if (options.inputs.empty())
             return ArgumentError("--subtitles " + std::string(value) + ": no input before it to add them to");
         options.subtitleFiles.push_back({options.inputs.size() - 1, ParseSubtitleFile(value)});
         return true;
     },
     Shown::kOptional},
    {"--subtitle-charset", "CHARSET",
     [](ConvertOptions& options, const char* value) {
         if (!KnownCharset(value))
             return ArgumentError("--subtitle-charset: \"" + std::string(value) + "\" is not a known character set");
         options.subtitleCharset = value;
         return true;
     },
     Shown::kOptional},
    {"--burn-subtitles", "[LANG]",
     [](ConvertOptions& options, const char* value) {
         options.burnSubtitles = true;
         options.burnLanguage = value != nullptr ? value : "";
         return true;
     },
     Shown::kOptional, IsLanguageArgument},
};

const ConvertOption* FindOption(const std::string& argument)
{
    for (const ConvertOption& option : kConvertOptions)
        if (argument == option.name)
            return &option;
    return nullptr;
}

/// The option as its usage writes it: its name, then its value.
std::string Written(const ConvertOption& option)
{
    return option.value ? std::string(option.name) + " " + option.value : std::string(option.name);
}

/// False after a one-line message naming the argument that is wrong.
bool ParseOptions(int argc, char** argv, ConvertOptions& options)
{
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        if (const ConvertOption* option = FindOption(argument)) {
            if (option->valueFits != nullptr) {
                const bool taken = i + 1 < argc && option->valueFits(argv[i + 1]);
                if (!option->apply(options, taken ? argv[++i] : nullptr))
                    return false;
                continue;
            }
            if (option->value && i + 1 >= argc)
                return ArgumentError(argument + " needs a value");
            if (!option->apply(options, option->value ? argv[++i] : nullptr))
                return false;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return ArgumentError("unknown option \"" + argument + "\"");
        } else {
            options.inputs.push_back(argument);
        }
    }
    if (options.inputs.empty() && options.project.empty())
        return ArgumentError("no input given");
    return true;
}

/// Batch mode writes each input beside itself; one output name cannot serve them all
/// (with --disc it names the one image that holds them).
constexpr const char* kBatchOutputMessage =
    "--output cannot be used in batch mode without --disc: each input is converted to its own name with \".mpg\"";

/// A split output's pieces are discs of the split size each; no rate fills another disc.
constexpr const char* kFitSplitMessage = "--fit cannot be used with --split: each piece is a disc of its own";

} // namespace

const std::vector<UsageForm>& ConvertUsage()
{
    static const std::vector<UsageForm> forms = [] {
        // The inputs with any options, then each option that makes a form of its own.
        std::vector<std::string> arguments;
        std::vector<UsageForm> ownForms;
        for (const ConvertOption& option : kConvertOptions) {
            if (option.shown == Shown::kOptional)
                arguments.push_back("[" + Written(option) + "]");
            else if (option.shown == Shown::kAlternative && !arguments.empty())
                arguments.back().insert(arguments.back().size() - 1, "|" + Written(option));
            else if (option.shown == Shown::kOwnForm)
                ownForms.push_back({"convert", {Written(option), "[options]", "[INPUT...]"}});
        }
        arguments.push_back("INPUT...");
        std::vector<UsageForm> made = {{"convert", arguments}};
        made.insert(made.end(), ownForms.begin(), ownForms.end());
        return made;
    }();
    return forms;
}

int RunConvertCommand(int argc, char** argv)
{
    ConvertOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(CommandUsage(ConvertUsage()).c_str(), stderr);
        return 2;
    }
    if (options.batch && !options.output.empty() && !options.disc) {
        ArgumentError(kBatchOutputMessage);
        return 2;
    }
    if (options.fitGiven && options.split && options.fit.kind != DiscSize::Kind::kNone) {
        ArgumentError(kFitSplitMessage);
        return 2;
    }
    batchMode = options.batch;
    InstallInterruptHandler();
    InterruptiblePrompt prompt;
    SetUserPrompt(&prompt);
    struct PromptRestore {
        ~PromptRestore() { SetUserPrompt(nullptr); }
    } restorePrompt;
    TMainWindow dialog;
    if (!dialog.SetupWindow())
        return 1;
    // The project brings its inputs, their settings and its mode (--batch forces batch).
    if (!options.project.empty() && !dialog.OpenProject(options.project, options.batch ? 1 : -1))
        return Interrupted() ? ReportCancelled() : 1;
    if (batchMode && !options.output.empty() && !options.disc) {
        ArgumentError(std::string(kBatchOutputMessage) + " (the project " + options.project + " is a batch)");
        return 2;
    }
    // The table index each input given here gets, for the subtitle files given after it.
    std::vector<int> inputIndexes;
    for (const std::string& input : options.inputs) {
        if (!dialog.AppendInput(input.c_str()) || Interrupted())
            return Interrupted() ? ReportCancelled() : 1;
        inputIndexes.push_back(inputCount - 1);
    }
    // A project keeps its types, its standard and its output name unless --type or --pal or
    // --ntsc is given.
    const bool applyType = options.project.empty() || options.typeGiven;
    const bool applyStandard = options.project.empty() || options.standardGiven;
    if (options.output.size() >= kMaxPathSize) {
        ShowMessage("The output file name is too long.", kConvertCaption);
        return 1;
    }
    // The radios act as clicking them would: the joined frame size and the output name's
    // extension follow type and standard.
    if (applyType)
        dialog.OutputTypeClicked(options.outputType);
    if (applyStandard)
        dialog.StandardClicked(options.pal);
    if (Interrupted())
        return ReportCancelled();

    ConvertRequest request;
    request.batch = batchMode;
    request.selectedInput = selectedInput;
    request.outputTypes.assign(std::begin(dialog.outputType), std::end(dialog.outputType));
    if (applyType)
        std::fill(request.outputTypes.begin(), request.outputTypes.end(), options.outputType);
    request.pal = dialog.isPal;
    request.split = options.split;
    request.splitSizeMB = options.split ? static_cast<int>(std::strtol(options.splitSize.c_str(), nullptr, 10)) : 0;
    request.aspect = options.aspect;
    request.outputFile = !options.output.empty() && !batchMode ? options.output : std::string(dialog.outputFile);
    request.frameWidth = outputWidth;
    request.frameHeight = outputHeight;
    request.projectPath = options.project;
    request.disc.make = options.disc;
    request.disc.keepFolder = options.discFolder;
    request.disc.volume = options.volume;
    request.fit = options.fit;
    request.chapterMinutes = options.chapterMinutes;
    request.dryRun = options.dryRun;
    request.passes = options.passes;
    request.disc.menu = options.menu;
    for (const auto& [input, file] : options.subtitleFiles)
        request.subtitles.files.push_back({inputIndexes[input], file});
    request.subtitles.charset = options.subtitleCharset;
    request.subtitles.burn = options.burnSubtitles;
    request.subtitles.burnLanguage = options.burnLanguage;
    request.audio = options.audio;
    // The track choices a project keeps beside it.
    AddTrackChoices(dialog.inputTracks, request.audio, request.subtitles);
    request.size = options.size;
    if (batchMode)
        request.disc.imageName = options.output;

    CancelToken& cancel = InterruptToken();
    const DiscProgressHandler progress = [](const std::string& step, int percent) {
        if (percent < 0)
            std::fprintf(stderr, "%s...\n", step.c_str());
        else
            std::fprintf(stderr, "%s: %d%%\n", step.c_str(), percent);
    };
    dialog.runner->planNotice = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    const JobResult result = dialog.runner->Run(request, cancel, progress);
    dialog.runner->planNotice = nullptr;
    if (options.dryRun)
        return result.refused ? 1 : 0;
    const bool allCompleted = result.AllCompleted();
    // A signal that came after the last job had written everything cancelled nothing.
    if (!allCompleted && Interrupted())
        return ReportCancelled();
    if (allCompleted && options.disc) {
        if (!result.discImagesMade)
            return Interrupted() ? ReportCancelled() : 1;
        std::printf("%s\n", result.discNotice.c_str());
    }
    return allCompleted ? 0 : 1;
}
