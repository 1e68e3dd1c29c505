// quenbar-cli convert: the dialog's logic run headless over the inputs given.
#include "tools/CliCommands.h"
#include "tools/CliInterrupt.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "dialog/TMainWindow.h"
#include "media/MediaFileTable.h"

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kConvertUsage =
    "usage: quenbar-cli convert [--type vcd|svcd|dvd] [--pal|--ntsc] [--split MB] [--aspect 4:3|16:9|auto] [--batch]\n"
    "                           [--output FILE] [--disc] [--disc-folder] [--volume NAME] INPUT...\n"
    "       quenbar-cli convert --project FILE.qpf [options] [INPUT...]\n";

struct ConvertOptions {
    /// A project whose inputs and settings are converted; the other options override it.
    std::string project;
    /// --type was given (a project's slots otherwise keep their type).
    bool typeGiven = false;
    int outputType = kOutputVcd;
    bool pal = false;
    bool split = false;
    std::string splitSize;
    bool batch = false;
    AspectChoice aspect = AspectChoice::kStandard;
    std::string output;
    /// Make a disc image after the conversion; keep the DVD-Video folder too.
    bool disc = false;
    bool discFolder = false;
    std::string volume;
    std::vector<std::string> inputs;
};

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

/// False after a one-line message naming the argument that is wrong.
bool ParseOptions(int argc, char** argv, ConvertOptions& options)
{
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        const bool takesValue =
            argument == "--project" || argument == "--type" || argument == "--split" || argument == "--output"
            || argument == "--aspect" || argument == "--volume";
        if (takesValue && i + 1 >= argc)
            return ArgumentError(argument + " needs a value");
        if (argument == "--project") {
            options.project = argv[++i];
        } else if (argument == "--type") {
            if (!ParseType(argv[++i], options.outputType))
                return ArgumentError("--type: \"" + std::string(argv[i]) + "\" is not vcd, svcd or dvd");
            options.typeGiven = true;
        } else if (argument == "--pal") {
            options.pal = true;
        } else if (argument == "--ntsc") {
            options.pal = false;
        } else if (argument == "--split") {
            options.split = true;
            options.splitSize = argv[++i];
            if (!ParseSplitSize(options.splitSize))
                return ArgumentError("--split: \"" + options.splitSize + "\" is not a whole number from 1 to "
                                     + std::to_string(kMaxSplitSizeMB));
        } else if (argument == "--aspect") {
            if (!ParseAspectChoice(argv[++i], options.aspect))
                return ArgumentError("--aspect: \"" + std::string(argv[i]) + "\" is not 4:3, 16:9 or auto");
        } else if (argument == "--batch") {
            options.batch = true;
        } else if (argument == "--output") {
            options.output = argv[++i];
        } else if (argument == "--disc") {
            options.disc = true;
        } else if (argument == "--disc-folder") {
            options.disc = true;
            options.discFolder = true;
        } else if (argument == "--volume") {
            options.volume = argv[++i];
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

} // namespace

int RunConvertCommand(int argc, char** argv)
{
    ConvertOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kConvertUsage, stderr);
        return 2;
    }
    if (options.batch && !options.output.empty() && !options.disc) {
        ArgumentError(kBatchOutputMessage);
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
    for (const std::string& input : options.inputs) {
        if (!dialog.AppendInput(input.c_str()) || Interrupted())
            return Interrupted() ? ReportCancelled() : 1;
    }
    // A project keeps the types of its slots and its output name unless --type is given.
    const bool applyType = options.project.empty() || options.typeGiven;
    if (options.output.size() >= kMaxPathSize) {
        ShowMessage("The output file name is too long.", kConvertCaption);
        return 1;
    }
    // The radios act as clicking them would: the joined frame size and the output name's
    // extension follow type and standard.
    if (applyType)
        dialog.OutputTypeClicked(options.outputType);
    dialog.StandardClicked(options.pal);
    if (Interrupted())
        return ReportCancelled();

    ConvertRequest request;
    request.batch = batchMode;
    request.selectedInput = selectedInput;
    request.outputTypes.assign(std::begin(dialog.outputType), std::end(dialog.outputType));
    if (applyType)
        std::fill(request.outputTypes.begin(), request.outputTypes.end(), options.outputType);
    request.pal = options.pal;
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
    if (batchMode)
        request.disc.imageName = options.output;

    CancelToken& cancel = InterruptToken();
    dialog.runner->discProgress = [](const std::string& step, int percent) {
        if (percent < 0)
            std::fprintf(stderr, "%s...\n", step.c_str());
        else
            std::fprintf(stderr, "%s: %d%%\n", step.c_str(), percent);
    };
    const JobResult result = dialog.runner->Run(request, cancel);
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
