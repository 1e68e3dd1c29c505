// The module's progress window under a real X server: it appears as a child
// of the program's frame window, shows the frame count, and its Cancel button
// ends the job without touching the existing output.
#include "encoder/EncoderHarness.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stattext.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace encodertest;

namespace {

/// Makes sure an X server is there: the caller's DISPLAY, or an Xvfb of our own.
class VirtualDisplay {
public:
    bool Start()
    {
        if (std::getenv("DISPLAY") != nullptr)
            return true;
        for (int number = 90; number < 120; ++number) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            struct stat info;
            if (stat(socket.c_str(), &info) == 0)
                continue;
            const std::string display = ":" + std::to_string(number);
            server_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                ChildOptions{.outputFile = "/dev/null", .errorsFile = "/dev/null"});
            for (int wait = 0; wait < 100; ++wait) {
                if (stat(socket.c_str(), &info) == 0) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                if (!server_->Running())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            Stop();
        }
        return false;
    }

    void Stop()
    {
        if (server_) {
            server_->Signal(SIGTERM);
            server_->Wait();
            server_.reset();
        }
    }

    ~VirtualDisplay() { Stop(); }

private:
    std::unique_ptr<ChildProcess> server_;  ///< Our Xvfb, if we started one.
};

/// What the video callback found of the progress window mid-job.
struct WindowSighting {
    bool found = false;
    bool isChildOfFrame = false;
    std::string labels;
};
WindowSighting sighting;
wxFrame* frameWindow = nullptr;
long pressCancelAtFrame = -1;

wxDialog* FindProgressWindow()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsShown())
            return dialog;
    return nullptr;
}

int FrameWithWindowCheck(unsigned frameNumber, int* stride, uint8_t** pixels)
{
    // Give the window's throttled update a chance to show the frame count.
    if (frameNumber == 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (static_cast<long>(frameNumber) == pressCancelAtFrame) {
        EXPECT_EQ(LoadEncoderModule().show(), 0);
        if (wxDialog* dialog = FindProgressWindow()) {
            sighting.found = true;
            sighting.isChildOfFrame = dialog->GetParent() == frameWindow;
            for (wxWindow* child : dialog->GetChildren())
                if (auto* text = dynamic_cast<wxStaticText*>(child))
                    sighting.labels += text->GetLabel().ToStdString() + "\n";
            wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
            press.SetEventObject(dialog);
            dialog->ProcessWindowEvent(press);
        }
    }
    return SyntheticFrame(frameNumber, stride, pixels);
}

TEST(EncoderWindowEndToEnd, ShowsProgressAndCancelKeepsTheTarget)
{
    VirtualDisplay display;
    if (!display.Start())
        GTEST_SKIP() << "no X server and no Xvfb";
    EncoderModule& module = LoadEncoderModule();
    ASSERT_EQ(module.error, "");
    ASSERT_EQ(module.init(), 0);

    int argc = 1;
    char name[] = "test_encoder";
    char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    frameWindow = new wxFrame(nullptr, wxID_ANY, "QUENBAR");
    frameWindow->Show();

    TempFolder folder;
    const std::string output = folder.File("movie.mpg");
    WriteFile(output, "the earlier conversion");
    EncodeJob job = MakeJob(kOutputDvd, true, 720, 576, 50, output);
    job.videoCallback = FrameWithWindowCheck;
    pressCancelAtFrame = 10;
    ASSERT_EQ(module.option(frameWindow), 0);
    EXPECT_EQ(module.start(&job), kEncoderCancelled);
    EXPECT_TRUE(sighting.found) << "no progress window during the job";
    EXPECT_TRUE(sighting.isChildOfFrame);
    EXPECT_NE(sighting.labels.find("of 50"), std::string::npos) << sighting.labels;
    EXPECT_NE(sighting.labels.find("Written"), std::string::npos) << sighting.labels;
    EXPECT_EQ(Source().videoRequests, 11) << "the job went on after Cancel";
    EXPECT_EQ(ReadFile(output), "the earlier conversion");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"movie.mpg"});

    // Without a press the same job runs to its end and replaces the file.
    EncodeJob again = MakeJob(kOutputDvd, true, 720, 576, 20, output);
    pressCancelAtFrame = -1;
    ASSERT_EQ(module.option(frameWindow), 0);
    EXPECT_EQ(module.start(&again), kEncoderCompleted);
    EXPECT_GT(FileSize(output), 100000);
    EXPECT_EQ(module.show(), 0);

    frameWindow->Destroy();
    wxEntryCleanup();
}

} // namespace
