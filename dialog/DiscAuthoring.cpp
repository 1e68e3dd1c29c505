// Disc images after a conversion: the outputs of the jobs that completed become
// the titles of one image (or, for a split output, each piece an image of its
// own), with a chapter where each input of a joined job starts.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"
#include "app/UserPrompt.h"
#include "convert/DiscImage.h"
#include "convert/DisplayAspect.h"
#include "media/MediaMessages.h"
#include "platform/FileNameParts.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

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
    std::vector<std::vector<std::string>> written;
    std::vector<int> types;
    std::vector<std::string> aspects;
    for (std::size_t i = 0; i < jobResults.size(); ++i) {
        if (jobResults[i] == kJobSkipped)
            continue;
        if (jobResults[i] != kEncoderCompleted)
            return;
        outputs.push_back(batchMode ? MediaFileTable[i].outputPath : outputFile);
        written.push_back(i < jobFiles.size() ? jobFiles[i] : std::vector<std::string>());
        types.push_back(batchMode ? outputType[i] : outputType[selectedInput]);
        aspects.push_back(i < jobAspects.size() ? jobAspects[i] : std::string());
    }
    if (outputs.empty() || static_cast<int>(jobResults.size()) != jobsPlanned)
        return;
    // The image holds what this Convert wrote, as the module told it, and nothing found on disk.
    for (std::size_t i = 0; i < written.size(); ++i)
        if (written[i].empty()) {
            ::ShowMessage(FormatMessage(kPiecesUnknownFormat, outputs[i].c_str()).c_str(), kConvertCaption);
            return;
        }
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
            for (const std::string& file : written[i])
                request.titles.push_back({file, {}, aspects[i]});
        request.imageBase = base;
        request.volume = volume;
        images.push_back(request);
    } else {
        const std::vector<std::string>& files = written.front();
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

bool TMainWindow::DiscPlanAllowed()
{
    if (!discImage || inputCount == 0)
        return true;
    const bool split = splitCheck.IsChecked() && splitSizeMB > 0;
    DiscShape shape;
    std::string named;
    if (!batchMode) {
        shape.outputType = outputType[selectedInput];
        named = outputFile;
        // Each piece of a split output is a disc of its own, one title without chapters.
        // Otherwise it has a chapter, or an entry point, where each input starts.
        shape.chaptersPerTitle = {split ? 1 : static_cast<std::size_t>(inputCount)};
    } else {
        // The titles as far as they are known before the jobs run: one per input that has sound
        // (a split output may add pieces, which the authoring counts again).
        int lastAspect = -1;
        shape.titlesets = 0;
        for (int i = 0; i < inputCount; ++i) {
            if (!SoundUsable(i, false))
                continue;
            if (named.empty()) {
                shape.outputType = outputType[i];
                named = discImageName.empty() ? MediaFileTable[i].outputPath : discImageName;
            }
            shape.chaptersPerTitle.push_back(1);
            const int aspect = ChooseDisplayAspect(aspectChoice, outputType[i], MediaFileTable[i]);
            shape.titlesets += aspect != lastAspect;
            lastAspect = aspect;
        }
        if (named.empty())
            return true;
    }
    if (shape.outputType != kOutputDvd)
        shape.titlesets = 1;
    // A split output's images are named after its pieces; the first stands for them all.
    const std::string base = WithoutExtension(split && !batchMode ? SplitPieceName(named, 1) : named);
    const std::string image = base + (shape.outputType == kOutputDvd ? ".iso" : ".cue");
    std::string message = DiscLimitMessage(shape, image);
    if (message.empty())
        message = DiscNameMessage(shape.outputType, base, keepDiscFolder);
    if (message.empty())
        return true;
    ::ShowMessage(message.c_str(), kConvertCaption);
    return false;
}

void TMainWindow::SetBusy(bool busy)
{
    if (busy) {
        busyControls.clear();
        for (TControl* control : std::initializer_list<TControl*>{
                 &convertButton, &vcdRadio, &svcdRadio, &dvdRadio, &ntscRadio, &palRadio, &splitCheck, &splitEdit,
                 &batchCheck, &removeButton, &moveUpButton, &moveDownButton, &browseButton, &outputEdit, &inputList,
                 &previewButton}) {
            busyControls.emplace_back(control, control->IsEnabled());
            control->Enable(false);
        }
    } else {
        for (const auto& [control, enabled] : busyControls)
            control->Enable(enabled);
        busyControls.clear();
    }
    BusyChanged();
}
