#include "media/MediaHost.h"

#include "imaging/TFullDib.h"

#include <memory>

namespace {

/// Stands in when no dialog is there: nothing to enable, list or post; it keeps a frame
/// buffer of its own so that image lists can still be opened.
class DefaultMediaHost final : public IMediaHost {
public:
    void EnableMainWindow(bool) override {}
    void DeleteInputLine(int) override {}
    void ClearInputList() override {}
    void ClearOutputFileName() override {}
    void RefreshSettings() override {}
    void RefreshTotals() override {}
    void PostRemoveCommand() override {}
    void OpenDownloadPage(const char*) override {}
    TFullDib& FrameBuffer() override
    {
        if (!frameBuffer)
            frameBuffer = std::make_unique<TFullDib>(nullptr);
        return *frameBuffer;
    }

private:
    /// Made on first use: most users of the default host never load an image.
    std::unique_ptr<TFullDib> frameBuffer;
};

DefaultMediaHost defaultHost;
IMediaHost* installedHost = nullptr;

} // namespace

void SetMediaHost(IMediaHost* host)
{
    installedHost = host;
}

IMediaHost& CurrentMediaHost()
{
    return installedHost ? *installedHost : defaultHost;
}
