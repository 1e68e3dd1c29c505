// The program's entry point: a wxWidgets application whose frame window holds
// the main dialog. (The dialog itself grows in ui/.)
#include "app/AppState.h"

#include <wx/wx.h>

class TTorvexApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, appTitle, wxPoint(100, 50), wxSize(420, 260),
                                  wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(TTorvexApp);
