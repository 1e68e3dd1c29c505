// The window's controls as the toolkit lays them out on a virtual X server, at
// the desktop's font (run with --font "Sans 15" for a large one, or with
// GDK_SCALE=2): at the window's least size and when it is made larger, every
// control gets at least the size it asks for, every edit shows the largest
// value it can hold whole, nothing covers another control or leaves its
// window, the group boxes are titled and hold their titles, and the input list
// and the panes take the room a larger window gives.
#include "gui/MainDialogPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

/// The font the desktop was told to use (--font), empty for its own.
std::string requestedFont;

std::string Describe(const wxWindow* window)
{
    return std::string(wxString(window->GetClassInfo()->GetClassName()).utf8_str()) + " "
           + std::to_string(window->GetId()) + " '" + std::string(window->GetLabel().utf8_str()) + "'";
}

/// Every shown window under top, depth first in creation order.
void Collect(wxWindow* top, std::vector<wxWindow*>& out)
{
    for (wxWindow* child : top->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown())
            continue;
        out.push_back(child);
        Collect(child, out);
    }
}

/// The dialog in a frame of its own, the extended view shown, as the program has it.
class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the program starts: the frame on screen, then the dialog's setup (the encoder
        // module beside this test in the build folder), then the extended view.
        frame = new wxFrame(nullptr, wxID_ANY, "layout");
        panel = new MainDialogPanel(frame);
        frame->SetMinClientSize(panel->GetBestSize());
        frame->SetClientSize(panel->GetBestSize());
        frame->Show();
        wxTheApp->Yield();
        ASSERT_TRUE(panel->Setup());
        panel->SetExtendedView(true);
        Settle();
    }
    void TearDown() override { frame->Destroy(); }

    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            wxTheApp->Yield();
    }
    /// Gives the frame the least size it allows, or that plus extra.
    void SizeFrame(const wxSize& extra)
    {
        frame->SetSize(frame->GetMinSize() + extra);
        frame->Layout();
        Settle();
    }
    wxTextCtrl* Edit(int id) { return dynamic_cast<wxTextCtrl*>(panel->FindWindow(id)); }
    std::vector<wxWindow*> Shown()
    {
        std::vector<wxWindow*> windows;
        Collect(panel, windows);
        return windows;
    }

    /// Nothing clipped, nothing overlapping, nothing outside its parent, at the frame's size now.
    void CheckWholeAndApart(const char* when)
    {
        const std::vector<wxWindow*> windows = Shown();
        ASSERT_GT(windows.size(), 20u);
        for (const wxWindow* window : windows) {
            const wxSize size = window->GetSize();
            const wxSize best = window->GetBestSize();
            // An edit's best width is the toolkit's default, not its text's: its values are
            // checked one by one below. Its height and every other control's size are checked here.
            if (!dynamic_cast<const wxTextCtrl*>(window)) {
                EXPECT_GE(size.x, best.x) << when << ": " << Describe(window) << " is cut to " << size.x << " of "
                                          << best.x << " pixels";
            }
            EXPECT_GE(size.y, best.y) << when << ": " << Describe(window) << " is cut to " << size.y << " of "
                                      << best.y << " pixels high";
            const wxRect rect = window->GetRect();
            const wxSize room = window->GetParent()->GetClientSize();
            EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.GetRight() < room.x && rect.GetBottom() < room.y)
                << when << ": " << Describe(window) << " leaves its window";
        }
        // Controls side by side in one window never overlap; a group box frames its controls.
        for (const wxWindow* window : windows) {
            if (dynamic_cast<const wxStaticBox*>(window))
                continue;
            for (const wxWindow* other : windows) {
                if (other <= window || other->GetParent() != window->GetParent()
                    || dynamic_cast<const wxStaticBox*>(other))
                    continue;
                EXPECT_FALSE(window->GetRect().Intersects(other->GetRect()))
                    << when << ": " << Describe(window) << " covers " << Describe(other);
            }
        }
    }

    wxFrame* frame = nullptr;
    MainDialogPanel* panel = nullptr;
};

TEST_F(WindowLayoutTest, TheDesktopFontIsTheOneAskedFor)
{
    if (requestedFont.empty())
        GTEST_SKIP() << "the desktop's own font";
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    EXPECT_EQ(font.GetPointSize(), std::atoi(requestedFont.substr(requestedFont.rfind(' ') + 1).c_str()));
}

TEST_F(WindowLayoutTest, NothingIsCutOffOrCoveredAtTheLeastSizeOrLarger)
{
    SizeFrame(wxSize(0, 0));
    CheckWholeAndApart("at the least size");
    SizeFrame(wxSize(300, 200));
    CheckWholeAndApart("made larger");
    // The compact view alone holds as well.
    panel->SetExtendedView(false);
    Settle();
    SizeFrame(wxSize(0, 0));
    CheckWholeAndApart("compact, at the least size");
}

TEST_F(WindowLayoutTest, EveryEditShowsItsLargestValueWhole)
{
    struct Row {
        int id;
        const char* value;
    };
    const Row rows[] = {
        {kIdSplitEdit, "670"},          {kIdSplitEdit, "2047"},        {kIdFrameNumberEdit, "1457999"},
        {kIdTimelineFrameEdit, "1457999"}, {kIdSourceFrameDisplay, "1457999"}, {kIdStartFrameEdit, "1457999"},
        {kIdEndFrameEdit, "1457999"},   {kIdRepeatEdit, "32767"},      {kIdCurrentInputDisplay, "256"},
        {kIdCropLeftEdit, "9999"},      {kIdCropTopEdit, "9999"},      {kIdCropWidthEdit, "9999"},
        {kIdCropHeightEdit, "9999"},    {kIdOutputWidthEdit, "1920"},  {kIdOutputHeightEdit, "1152"},
    };
    SizeFrame(wxSize(0, 0));
    for (const Row& row : rows) {
        wxTextCtrl* edit = Edit(row.id);
        ASSERT_NE(edit, nullptr) << row.id;
        // What the toolkit itself asks for to show the text in this edit's frame and padding.
        const int needed = edit->GetSizeFromTextSize(edit->GetTextExtent(row.value)).x;
        EXPECT_GE(edit->GetSize().x, needed) << "edit " << row.id << " cannot show " << row.value;
    }
}

TEST_F(WindowLayoutTest, GroupBoxesAreTitledAndControlsExplained)
{
    for (const wxWindow* window : Shown()) {
        if (auto* box = dynamic_cast<const wxStaticBox*>(window)) {
            EXPECT_FALSE(box->GetLabel().empty()) << "a group box has no title";
            EXPECT_GE(box->GetSize().x, box->GetTextExtent(box->GetLabel()).x) << Describe(box);
            continue;
        }
        // Labels explain themselves; every control the user acts on says what it does.
        if (dynamic_cast<const wxStaticText*>(window) || window->GetName() == "sourcePane"
            || window->GetName() == "outputPane")
            continue;
        EXPECT_FALSE(window->GetToolTipText().empty()) << Describe(window) << " has no tooltip";
    }
}

TEST_F(WindowLayoutTest, TheInputListAndThePanesTakeTheRoomOfALargerWindow)
{
    SizeFrame(wxSize(0, 0));
    const wxWindow* list = panel->FindWindow(kIdInputList);
    const wxWindow* pane = panel->FindWindowByName("sourcePane", panel);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(pane, nullptr);
    const wxSize listBefore = list->GetSize();
    const wxSize paneBefore = pane->GetSize();
    SizeFrame(wxSize(400, 300));
    EXPECT_GT(list->GetSize().x, listBefore.x + 50);
    EXPECT_GT(list->GetSize().y, listBefore.y + 100);
    EXPECT_GT(pane->GetSize().x, paneBefore.x + 50);
    EXPECT_GT(pane->GetSize().y, paneBefore.y + 40);
}

TEST_F(WindowLayoutTest, DiscUseLineLiesUnderTheInputs)
{
    const wxWindow* line = panel->FindWindow(kIdDiscUseDisplay);
    const wxWindow* inputs = panel->FindWindow(kIdInputList);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(line->GetParent(), inputs->GetParent()) << "the line is not in the inputs' box";
    EXPECT_GE(line->GetRect().GetTop(), inputs->GetRect().GetBottom()) << "the line is not under the inputs";
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // --font NAME: the desktop's font, as a GTK settings file in a configuration folder of
    // this run's own says it.
    std::filesystem::path settings;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--font") != 0)
            continue;
        requestedFont = argv[i + 1];
        settings = std::filesystem::temp_directory_path() / ("quenbar-layout-" + std::to_string(::getpid()));
        std::filesystem::create_directories(settings / "gtk-3.0");
        std::ofstream(settings / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-font-name=" << requestedFont << "\n";
        ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    }
    wxApp::SetInstance(new wxApp);
    // The toolkit is given no argument of the test's.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    if (!settings.empty())
        std::filesystem::remove_all(settings);
    return result;
}
