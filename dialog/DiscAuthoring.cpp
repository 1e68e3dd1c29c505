// Disc images after a conversion: the outputs of the jobs that completed become
// the titles of one image (or, for a split output, each piece an image of its
// own), with a chapter where each input of a joined job starts.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/DiscImage.h"
#include "platform/FileNameParts.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

/// The files a job wrote to name: the name itself or, split, its pieces name_1.ext ...
std::vector<std::string> JobFiles(const std::string& name)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error))
        return {name};
    std::vector<std::string> pieces;
    for (int piece = 1; std::filesystem::is_regular_file(SplitPieceName(name, piece), error); ++piece)
        pieces.push_back(SplitPieceName(name, piece));
    return pieces;
}

std::string LastPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The volume of piece (from 1) of count: the name with "_N" kept within 32 characters.
std::string PieceVolume(const std::string& volume, int piece, int count)
{
    if (count <= 1)
        return volume;
    const std::string suffix = "_" + std::to_string(piece);
    return volume.substr(0, kMaxVolumeNameLength - suffix.size()) + suffix;
}

} // namespace

void TMainWindow::MakeDiscImages()
{
    // Only a Convert whose every job wrote its output is authored; skipped inputs are left out.
    std::vector<std::string> outputs;
    std::vector<int> types;
    std::vector<std::string> aspects;
    for (std::size_t i = 0; i < jobResults.size(); ++i) {
        if (jobResults[i] == kJobSkipped)
            continue;
        if (jobResults[i] != kEncoderCompleted)
            return;
        outputs.push_back(batchMode ? MediaFileTable[i].outputPath : outputFile);
        types.push_back(batchMode ? outputType[i] : outputType[selectedInput]);
        aspects.push_back(i < jobAspects.size() ? jobAspects[i] : std::string());
    }
    if (outputs.empty() || static_cast<int>(jobResults.size()) != jobsPlanned)
        return;
    // One disc holds one kind of stream.
    for (int type : types)
        if (type != types.front()) {
            ::ShowMessage(("No disc image is made of " + outputs.front()
                           + ": the outputs are of different types (VCD, SVCD, DVD); the MPEG outputs are kept.")
                              .c_str(),
                          kConvertCaption);
            return;
        }

    DiscRequest request;
    request.outputType = types.front();
    request.pal = isPal;
    request.frameRate = outputFrameRate;
    request.aspect = discAspect;
    request.keepFolder = keepDiscFolder;
    const std::string named = batchMode && !discImageName.empty() ? discImageName : outputs.front();
    const std::string base = WithoutExtension(named);
    const std::string volume = DiscVolumeName(discVolume.empty() ? LastPart(base) : discVolume);

    std::vector<DiscRequest> images;
    if (batchMode) {
        // One image, every output (or piece of one) a title, in the table's order.
        for (std::size_t i = 0; i < outputs.size(); ++i)
            for (const std::string& file : JobFiles(outputs[i]))
                request.titles.push_back({file, {}, aspects[i]});
        request.imageBase = base;
        request.volume = volume;
        images.push_back(request);
    } else {
        const std::vector<std::string> files = JobFiles(outputs.front());
        if (files.size() == 1) {
            // A chapter at the frame where each input starts in the output (a split output
            // that made one piece holds the whole job too, under the piece's name).
            request.titles = {{files.front(), InputStartFrames(jobPlan)}};
            request.imageBase = files.front() == outputs.front() ? base : WithoutExtension(files.front());
            request.volume = volume;
            images.push_back(request);
        } else {
            // Each piece plays on its own as disc N of the set.
            for (std::size_t i = 0; i < files.size(); ++i) {
                DiscRequest piece = request;
                piece.titles = {{files[i], {}}};
                piece.imageBase = WithoutExtension(files[i]);
                piece.volume = PieceVolume(volume, static_cast<int>(i) + 1, static_cast<int>(files.size()));
                images.push_back(piece);
            }
        }
    }

    // The window keeps taking messages while the tools run, so that Escape, Exit or a
    // close can stop them; the tool runner asks this every tenth of a second.
    authoring = true;
    authoringCancelled = false;
    const ToolCancelCheck cancelled = [this] {
        PumpMessages();
        return authoringCancelled || (discCancelled && discCancelled());
    };
    for (const DiscRequest& image : images) {
        const DiscOutcome outcome = MakeDiscImage(image, discProgress, cancelled);
        if (!outcome.made) {
            authoring = false;
            // A cancel the user gave in the window needs no message box: the status line says it.
            if (authoringCancelled)
                discNotice = outcome.message;
            else
                ::ShowMessage(outcome.message.c_str(), kConvertCaption);
            return;
        }
        char size[32];
        std::snprintf(size, sizeof size, " (%.1f MB)", static_cast<double>(outcome.imageBytes) / (1024.0 * 1024.0));
        discNotice += (discNotice.empty() ? "Disc image " : ", ") + LastPart(outcome.files.front()) + size;
    }
    authoring = false;
    discImagesMade = true;
}

void TMainWindow::CancelAuthoring()
{
    if (authoring)
        authoringCancelled = true;
}
