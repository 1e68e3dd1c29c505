// The window's controls as the toolkit lays them out on a virtual X server: every
// edit shows the largest value it can hold whole, and no edit covers another control.
#include "gui/MainDialogPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <string>

namespace {

/// The dialog in a frame of its own, the extended view shown.
class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the program starts: the frame on screen, then the dialog's setup (the encoder
        // module beside this test in the build folder), then the extended view.
        frame = new wxFrame(nullptr, wxID_ANY, "layout");
        panel = new MainDialogPanel(frame);
        frame->Show();
        wxTheApp->Yield();
        ASSERT_TRUE(panel->Setup());
        panel->SetExtendedView(true);
        wxTheApp->Yield();
    }
    void TearDown() override { frame->Destroy(); }

    wxTextCtrl* Edit(int id) { return dynamic_cast<wxTextCtrl*>(panel->FindWindow(id)); }

    wxFrame* frame = nullptr;
    MainDialogPanel* panel = nullptr;
};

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
    for (const Row& row : rows) {
        wxTextCtrl* edit = Edit(row.id);
        ASSERT_NE(edit, nullptr) << row.id;
        // What the toolkit itself asks for to show the text in this edit's frame and padding.
        const int needed = edit->GetSizeFromTextSize(edit->GetTextExtent(row.value)).x;
        EXPECT_GE(edit->GetSize().x, needed) << "edit " << row.id << " cannot show " << row.value;
    }
}

TEST_F(WindowLayoutTest, NoEditCoversAnotherControlOrLeavesTheWindow)
{
    const wxWindowList& children = panel->GetChildren();
    const wxSize client = panel->GetClientSize();
    for (const wxWindow* edit : children) {
        if (!edit->IsShown() || !dynamic_cast<const wxTextCtrl*>(edit))
            continue;
        const wxRect rect = edit->GetRect();
        EXPECT_LE(rect.GetRight(), client.x) << "edit " << edit->GetId() << " reaches past the window";
        for (const wxWindow* other : children) {
            // A group box frames other controls by design.
            if (other == edit || !other->IsShown() || dynamic_cast<const wxStaticBox*>(other))
                continue;
            EXPECT_FALSE(rect.Intersects(other->GetRect()))
                << "edit " << edit->GetId() << " covers " << wxString(other->GetClassInfo()->GetClassName()).utf8_str()
                << " " << other->GetId() << " (" << std::string(other->GetLabel().utf8_str()) << ")";
        }
    }
}

TEST_F(WindowLayoutTest, DiscUseLineLiesUnderTheInputsAndCoversNoControl)
{
    const wxWindow* line = panel->FindWindow(kIdDiscUseDisplay);
    const wxWindow* inputs = panel->FindWindow(kIdInputList);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(inputs, nullptr);
    // Hidden while it has nothing to tell; measured where it shows once it has.
    const wxRect rect = line->GetRect();
    EXPECT_GE(rect.GetTop(), inputs->GetRect().GetBottom()) << "the line is not under the inputs";
    EXPECT_LE(rect.GetRight(), panel->GetClientSize().x);
    EXPECT_LE(rect.GetBottom(), panel->GetClientSize().y);
    for (const wxWindow* other : panel->GetChildren()) {
        if (other == line || !other->IsShown() || dynamic_cast<const wxStaticBox*>(other))
            continue;
        EXPECT_FALSE(rect.Intersects(other->GetRect()))
            << "the disc-use line covers " << wxString(other->GetClassInfo()->GetClassName()).utf8_str() << " "
            << other->GetId() << " (" << std::string(other->GetLabel().utf8_str()) << ")";
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
