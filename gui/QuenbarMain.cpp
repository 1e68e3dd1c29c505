// The program's entry point: a wxWidgets application whose frame window holds
// the main dialog.
#include "app/UserPrompt.h"
#include "gui/FilterDialog.h"
#include "gui/TMyFrameWindow.h"
#include "gui/WxUserPrompt.h"

#include <wx/app.h>

#include <memory>

class TTorvexApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new TMyFrameWindow();
        prompt = std::make_unique<WxUserPrompt>(frame);
        SetUserPrompt(prompt.get());
        filterWindows = std::make_unique<WxFilterDialogWindows>(frame);
        SetFilterDialogWindows(filterWindows.get());
        SetTopWindow(frame);
        frame->Show();
        if (!frame->Setup()) {
            // The cause has been shown; the program ends without the user doing anything,
            // through the normal close, so the profile is written as on any other close.
            frame->Close(true);
        }
        return true;
    }

    int OnExit() override
    {
        SetUserPrompt(nullptr);
        SetFilterDialogWindows(nullptr);
        return wxApp::OnExit();
    }

private:
    /// Message boxes owned by the frame window.
    std::unique_ptr<WxUserPrompt> prompt;
    /// The filter dialog and its property frame.
    std::unique_ptr<WxFilterDialogWindows> filterWindows;
};

wxIMPLEMENT_APP(TTorvexApp);
