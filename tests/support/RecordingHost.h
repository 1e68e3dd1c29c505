// The tests' media host: records, in order, what the media code asks of the
// dialog, and owns the frame buffer that image lists load into. It installs
// itself for its lifetime and then puts back the host it replaced.
#pragma once

#include "imaging/TFullDib.h"
#include "media/MediaHost.h"
#include "platform/ComponentOptions.h"

#include <string>
#include <vector>

class RecordingHost final : public IMediaHost {
public:
    RecordingHost() : previous(&CurrentMediaHost()) { SetMediaHost(this); }
    ~RecordingHost() override { SetMediaHost(previous); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void EnableMainWindow(bool enable) override { calls.push_back(enable ? "enable" : "disable"); }
    void DeleteInputLine(int index) override
    {
        calls.push_back("delete " + std::to_string(index));
        deleted.push_back(index);
    }
    void ClearInputList() override { calls.push_back("clear list"); }
    void ClearOutputFileName() override { calls.push_back("clear output"); }
    void RefreshSettings() override { calls.push_back("settings"); }
    void RefreshTotals() override { calls.push_back("totals"); }
    void PostRemoveCommand() override { calls.push_back("post remove"); }
    void OpenDownloadPage(const char* url) override { calls.push_back(std::string("page ") + url); }
    TFullDib& FrameBuffer() override { return frameBuffer; }
    /// Recorded as "filter dialog " and the chain's component names joined by '|'.
    void RunFilterDialog(IComponentChain& chain) override
    {
        std::vector<StreamComponent> components;
        std::string names;
        if (chain.EnumComponents(components))
            for (const StreamComponent& component : components)
                names += (names.empty() ? "" : "|") + component.name;
        calls.push_back("filter dialog " + names);
    }

    /// Every request, in order: "enable", "delete 2", "page <url>", "filter dialog avi|mpeg4" and so on.
    std::vector<std::string> calls;
    /// The input list lines deleted, in order.
    std::vector<int> deleted;
    /// The buffer image lists load their images into.
    TFullDib frameBuffer{nullptr};

private:
    /// The host installed before this one.
    IMediaHost* previous;
};
