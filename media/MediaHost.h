// What the media input needs from the main dialog, and nothing more. The dialog
// installs itself as the host; without one, a quiet default host stands in (tests
// and quenbar-cli), which owns a frame buffer of its own for image lists.
#pragma once

class IComponentChain;
class TFullDib;

class IMediaHost {
public:
    virtual ~IMediaHost() = default;
    /// Enables or disables the main dialog's window while an open runs.
    virtual void EnableMainWindow(bool enable) = 0;
    /// Deletes line index of the input list.
    virtual void DeleteInputLine(int index) = 0;
    /// Empties the input list and forgets its recorded text extent.
    virtual void ClearInputList() = 0;
    /// Empties the output file name.
    virtual void ClearOutputFileName() = 0;
    /// Shows the per-input settings of the selected input.
    virtual void RefreshSettings() = 0;
    /// Recomputes the timeline totals and the audio usability.
    virtual void RefreshTotals() = 0;
    /// Posts the Remove command (1144) so that the selected input is removed later.
    virtual void PostRemoveCommand() = 0;
    /// Opens the help page (a file name of the help pages) on missing decoders in the
    /// user's browser.
    virtual void OpenDownloadPage(const char* page) = 0;
    /// The full-size frame buffer that image lists load their images into.
    virtual TFullDib& FrameBuffer() = 0;
    /// Runs the filter dialog modally on the chain of components of the file being opened.
    /// Without a window there is no dialog to run.
    virtual void RunFilterDialog(IComponentChain& chain) {}
};

/// Installs the host (null restores the default host).
void SetMediaHost(IMediaHost* host);
/// The installed host.
IMediaHost& CurrentMediaHost();
