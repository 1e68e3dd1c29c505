// The filter property dialog: opened while a video file is opened with
// "editFilters" set, it lists the components of the file that have options of
// their own; Properties shows one component's options, and what the user
// changes there reaches the input's decoding and the profile. The messages of
// the dialog are checked on a scripted chain.
#include "ExtendedWindowFixture.h"

#include "app/AppState.h"
#include "app/ComponentSettings.h"
#include "app/Settings.h"
#include "media/MediaFileTable.h"
#include "platform/MediaStream.h"
#include "platform/SavedComponentOptions.h"
#include "support/FilterDialogDoubles.h"
#include "support/SharedFixtures.h"
#include "support/StreamPictures.h"
#include "dialog/TFilterDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The whole comma-separated text is one component name. The list case expects it as a single line
// and PressPropertiesOn compares it whole, so it must equal the demuxer's reported name.
constexpr const char* kMovDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";

/// Clips made once per build of the suite.
struct FilterClips {
    /// 128x96 H.264 at 25 fps with a key frame every 10 frames exactly, stereo AAC; 2 s.
    std::string h264Aac;
    /// MPEG-4 part 2 and MP2 in AVI: only the demuxer has options of its own.
    std::string mpeg4Avi;
    /// MPEG-2 and MP2 in an MPEG program stream: no component has options of its own.
    std::string mpeg2Program;
    // False until ClipsIn is given a real folder. FilterDialogTest::SetUp asserts it, so no test
    // body starts without its clips.
    bool made = false;
};

/// The names of the clips in their folder; made when the folder is there.
FilterClips ClipsIn(const std::string& folder)
{
    // The values follow the declaration order of FilterClips, so a path added there needs its
    // place here too. With an empty folder the paths are still filled in, as "/gop10.mp4", and
    // only made tells that they lead nowhere.
    return {folder + "/gop10.mp4", folder + "/mpeg4.avi", folder + "/mpeg2.mpg", !folder.empty()};
}

const SharedFixtureSet kClips("filter-clips", [](const std::string& folder) {
    auto make = [](const std::string& path, std::vector<std::string> codec) {
        // Two seconds at 25 frames per second give 50 pictures, the number the decoding checks ask
        // for. The codec options go after both inputs and before the path, because ffmpeg applies
        // options to the file that follows them.
        std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                              "-i", "testsrc=s=128x96:r=25", "-f", "lavfi", "-i",
                                              "sine=f=440:r=48000", "-t", "2", "-ac", "2"};
        arguments.insert(arguments.end(), codec.begin(), codec.end());
        arguments.push_back(path);
        return RunProgram(arguments).exitCode == 0;
    };
    const FilterClips made = ClipsIn(folder);
    // A largest and smallest key frame distance of 10, with scene cuts off, puts the key frames at
    // pictures 0, 10, 20, 30 and 40. The picture counts in the option test rest on this. The &&
    // stops at the first clip that fails.
    return make(made.h264Aac, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-keyint_min", "10",
                               "-sc_threshold", "0", "-bf", "0", "-c:a", "aac"})
        && make(made.mpeg4Avi, {"-c:v", "mpeg4", "-c:a", "mp2"})
        && make(made.mpeg2Program, {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"});
});

const FilterClips& Clips()
{
    // Built at the first call, not at program start, and shared by all later calls.
    static const FilterClips clips = ClipsIn(kClips.Folder());
    return clips;
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened yields an empty string, not an error, so a search for text that
    // must be absent also succeeds when no profile was written.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The main window with its own profile and no saved component options.
class FilterDialogTest : public ExtendedWindowTest {
protected:
    // The profile variable and the emptied options must come before the base SetUp, because that
    // call creates the main window and sets it up. If an assertion fails here, GoogleTest skips
    // the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(Clips().made);
        profile = folder.File("quenbar.ini");
        setenv("QUENBAR_PROFILE", profile.c_str(), 1);
        ClearSavedComponentOptions();
        ExtendedWindowTest::SetUp();
    }
    // The window is destroyed while the variable still names this test's profile. The saved
    // options live outside the fixture, so they are cleared again to keep them from the next test.
    void TearDown() override
    {
        ExtendedWindowTest::TearDown();
        ClearSavedComponentOptions();
        unsetenv("QUENBAR_PROFILE");
    }

    /// Selects the line of that name and presses Properties, as the user would.
    static void PressPropertiesOn(TFilterDialog& filterDialog, const std::string& name)
    {
        // The loop has no early exit: of several equal lines the last one is selected. When no
        // line matches, the selection stays as it was and Properties is pressed all the same.
        for (int i = 0; i < filterDialog.filterList.Count(); ++i)
            if (filterDialog.filterList.Line(i) == name)
                filterDialog.filterList.SetSelIndex(i);
        filterDialog.PropertiesCommand();
    }

    std::string profile;
    // Holds both the script and the record: tests set user, confirmFrame and frameChanges before
    // the dialog opens, then read modalRuns, lines and frames.
    RecordingFilterWindows windows;
};

struct ListCase {
    const char* label;
    // A pointer to member instead of a path: the table is built when GoogleTest registers the
    // cases, while Clips() is first needed when a test runs.
    std::string FilterClips::*clip;
    /// The dialog's lines; none means the dialog ended at setup and never ran.
    std::vector<std::string> lines;
};

// GoogleTest finds this overload through the argument's type and prints the label in place of the
// raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.label;
}

class FilterListTest : public FilterDialogTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FilterListTest, OpeningWithEditFiltersListsTheComponentsThatHaveOptions)
{
    const ListCase& c = GetParam();
    // Must be set before AppendInput, because the dialog opens and closes within that call.
    editFilters = true;
    ASSERT_TRUE(dialog->AppendInput((Clips().*c.clip).c_str())) << prompt.All();
    EXPECT_EQ(inputCount, 1);
    EXPECT_EQ(prompt.All(), "") << "a chain that can be listed gives no message";
    // The input is appended even though nothing can be listed. With no modal run there is no
    // caption or list to compare.
    if (c.lines.empty()) {
        EXPECT_EQ(windows.modalRuns, 0);
        return;
    }
    EXPECT_EQ(windows.modalRuns, 1);
    EXPECT_EQ(windows.caption, "QUENBAR 2.02 - filter properties");
    EXPECT_EQ(windows.lines, c.lines);
}

// The cases are named by their index, since the labels contain spaces and dots, which GoogleTest
// does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Files, FilterListTest,
    ::testing::Values(ListCase{"H.264 and AAC in MP4", &FilterClips::h264Aac, {kMovDemuxer, "h264", "aac"}},
                      ListCase{"decoders without options of their own", &FilterClips::mpeg4Avi, {"avi"}},
                      ListCase{"no component with options", &FilterClips::mpeg2Program, {}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::to_string(info.index); });

TEST_F(FilterDialogTest, WithoutEditFiltersNoDialogRuns)
{
    editFilters = false;
    // This clip has three components that can be listed, as the first list case shows, so it is
    // the flag alone that keeps the dialog away.
    ASSERT_TRUE(dialog->AppendInput(Clips().h264Aac.c_str())) << prompt.All();
    EXPECT_EQ(windows.modalRuns, 0);
    EXPECT_EQ(prompt.All(), "");
}

// Follows one value along its whole way: from the dialog to the open input, into the profile, back
// into the saved options and on to a second stream.
TEST_F(FilterDialogTest, AChangedOptionReachesTheInputAndLaterOpensThroughTheProfile)
{
    editFilters = true;
    windows.user = [](TFilterDialog& filterDialog) { PressPropertiesOn(filterDialog, "h264"); };
    windows.confirmFrame = true;
    // The value 32 leaves only the key frames, which the picture counts below confirm.
    windows.frameChanges = {{"skip_frame", "32"}};
    ASSERT_TRUE(dialog->AppendInput(Clips().h264Aac.c_str())) << prompt.All();
    EXPECT_EQ(prompt.All(), "");

    ASSERT_EQ(windows.frames.size(), 1u);
    EXPECT_EQ(windows.frames[0].caption, "Filter");
    EXPECT_EQ(windows.frames[0].component.name, "h264");
    bool shown = false;
    // The recorded options date from before frameChanges took effect, hence the old value 0. The
    // |= keeps a match found at an earlier option.
    for (const ComponentOption& option : windows.frames[0].options)
        shown |= option.name == "skip_frame" && option.value == "0";
    EXPECT_TRUE(shown) << "the frame shows the value before the change";

    // The input decodes its key frames only, from its first picture on.
    MediaFileRecord& record = MediaFileTable[0];
    ASSERT_TRUE(record.videoSample && record.videoSurface);
    const auto pictures = ReadSamplePictures(*record.videoSample, *record.videoSurface, 50);
    // Key frames stand at 0, 10, 20, 30 and 40, so the pictures end with number 40, the 41st,
    // although 50 are asked for. Five different pictures in a row make four changes.
    EXPECT_EQ(pictures.size(), 41u);
    EXPECT_EQ(PictureChanges(pictures), 4);

    // Kept in a section of its own; the main section keeps its header.
    WindowPosition position;
    ASSERT_TRUE(WriteSettings(position));
    const std::string text = ReadText(profile);
    EXPECT_NE(text.find("[QUENBAR 2.02 decoder h264]\nskip_frame=32\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[QUENBAR 2.02]\nleft=100\n"), std::string::npos) << text;

    // A later run reads it back and a file read by the same decoder decodes alike.
    ClearSavedComponentOptions();
    // The options were emptied just before, so whatever SavedComponentOptions returns now can only
    // have come from the profile.
    ReadSettings();
    const auto saved = SavedComponentOptions(kDecoderKind, "h264");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, "skip_frame");
    EXPECT_EQ(saved[0].second, "32");
    MediaStream later;
    // This stream is opened directly, without main window or dialog, so the saved options are the
    // only way the value can reach its decoder.
    ASSERT_EQ(later.OpenFile(Clips().h264Aac.c_str(), kPrimaryVideo | kPrimaryAudio), S_OK);
    EXPECT_EQ(PictureChanges(ReadPictures(later, 50)), 4);
}

TEST_F(FilterDialogTest, ACancelledFrameChangesNothing)
{
    editFilters = true;
    windows.user = [](TFilterDialog& filterDialog) { PressPropertiesOn(filterDialog, kMovDemuxer); };
    windows.confirmFrame = false;
    ASSERT_TRUE(dialog->AppendInput(Clips().h264Aac.c_str())) << prompt.All();
    // One recorded frame proves that the options were really shown, so the empty results below
    // come from the cancel and not from a dialog that never got that far.
    EXPECT_EQ(windows.frames.size(), 1u);
    EXPECT_TRUE(AllSavedComponentOptions().empty());
    EXPECT_EQ(ReadText(profile).find("demuxer"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The dialog's messages, on a scripted chain.

struct MessageCase {
    const char* label;
    /// Sets the chain up.
    std::function<void(ScriptedComponentChain&)> chain;
    /// What the user does in the dialog (nothing when null).
    std::function<void(TFilterDialog&)> user;
    // Compared only when runs is true. They are the lines the dialog listed itself, without those
    // the user step adds later.
    std::vector<std::string> lines;
    // Also fixes the close request: a dialog that ends at setup must have CloseRequested() set,
    // one that ran must not.
    bool runs;
    /// The messages shown, as "caption: text".
    std::vector<std::string> messages;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.label;
}

// Needs no main window and no clips: the dialog is constructed directly on the scripted chain.
class FilterMessageTest : public CleanStateTest, public ::testing::WithParamInterface<MessageCase> {
protected:
    RecordingPrompt prompt;
    RecordingFilterWindows windows;
};

TEST_P(FilterMessageTest, ShowsTheMessageOfItsTable)
{
    const MessageCase& c = GetParam();
    ScriptedComponentChain chain;
    c.chain(chain);
    windows.user = c.user;
    TFilterDialog filterDialog(chain);
    filterDialog.Execute();
    EXPECT_EQ(windows.modalRuns, c.runs ? 1 : 0);
    if (c.runs) {
        EXPECT_EQ(windows.lines, c.lines);
    }
    EXPECT_EQ(filterDialog.CloseRequested(), !c.runs);
    EXPECT_EQ(prompt.messages, c.messages);
}

// Takes an index instead of a name, so that a case can also press Properties with -1, no line
// selected.
void Select(TFilterDialog& filterDialog, int line)
{
    filterDialog.filterList.SetSelIndex(line);
    filterDialog.PropertiesCommand();
}

const std::string kTitle = "QUENBAR 2.02: ";

INSTANTIATE_TEST_SUITE_P(
    Table, FilterMessageTest,
    ::testing::Values(
        MessageCase{"the components cannot be enumerated",
                    [](ScriptedComponentChain& chain) {
                        // The chain holds a component that could be listed, so the failing
                        // enumeration is what ends the dialog, not an empty list.
                        chain.Add("h264", ComponentRole::kVideoDecoder);
                        chain.enumerationFails = true;
                    },
                    nullptr, {}, false, {kTitle + "Error retreiving filter properties"}},
        MessageCase{"no component has options: closed without a word",
                    [](ScriptedComponentChain& chain) {
                        // The false marks a component without options of its own. Both are left
                        // out, and an empty list ends the dialog silently.
                        chain.Add("mpeg", ComponentRole::kDemuxer, false);
                        chain.Add("mpeg2video", ComponentRole::kVideoDecoder, false);
                    },
                    nullptr, {}, false, {}},
        MessageCase{"a component without a name is not listed",
                    [](ScriptedComponentChain& chain) {
                        // The first component has options but no name, the second a name but no
                        // options. Only h264 meets both conditions.
                        chain.Add("", ComponentRole::kDemuxer);
                        chain.Add("mp2", ComponentRole::kAudioDecoder, false);
                        chain.Add("h264", ComponentRole::kVideoDecoder);
                    },
                    nullptr, {"h264"}, true, {}},
        MessageCase{"Properties with no line selected",
                    [](ScriptedComponentChain& chain) { chain.Add("h264", ComponentRole::kVideoDecoder); },
                    [](TFilterDialog& filterDialog) { Select(filterDialog, -1); }, {"h264"}, true,
                    {kTitle + "Unable to find specified filter"}},
        MessageCase{"the selected name is not in the chain",
                    [](ScriptedComponentChain& chain) { chain.Add("h264", ComponentRole::kVideoDecoder); },
                    [](TFilterDialog& filterDialog) {
                        // Added after the dialog's own lines were recorded, so the expected list
                        // still holds h264 alone. The new line lands at index 1.
                        filterDialog.filterList.AddString("gone");
                        Select(filterDialog, 1);
                    },
                    {"h264"}, true, {kTitle + "Unable to find specified filter"}},
        MessageCase{"the component has no options of its own",
                    [](ScriptedComponentChain& chain) {
                        chain.Add("h264", ComponentRole::kVideoDecoder);
                        chain.Add("mp2", ComponentRole::kAudioDecoder, false);
                    },
                    [](TFilterDialog& filterDialog) {
                        // mp2 has no options and is not listed, so its line is added by hand. Its
                        // name is found in the chain, which brings the command as far as the check
                        // for options.
                        filterDialog.filterList.AddString("mp2");
                        Select(filterDialog, 1);
                    },
                    {"h264"}, true, {kTitle + "Unable to find filter properties"}},
        MessageCase{"the options cannot be read",
                    [](ScriptedComponentChain& chain) {
                        chain.Add("h264", ComponentRole::kVideoDecoder);
                        chain.optionsFail = true;
                    },
                    [](TFilterDialog& filterDialog) { Select(filterDialog, 0); }, {"h264"}, true,
                    {kTitle + "Unable to get property pages"}},
        MessageCase{"several components inspected one after the other",
                    [](ScriptedComponentChain& chain) {
                        chain.Add(kMovDemuxer, ComponentRole::kDemuxer);
                        chain.Add("h264", ComponentRole::kVideoDecoder);
                    },
                    [](TFilterDialog& filterDialog) {
                        Select(filterDialog, 0);
                        Select(filterDialog, 1);
                    },
                    {kMovDemuxer, "h264"}, true, {}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::to_string(info.index); });

// A plain TEST_F on the parameterized fixture: it has no parameter, so GetParam() must not be
// called here.
TEST_F(FilterMessageTest, RefusedValuesAreReportedAndTheTakenOnesKept)
{
    TempFolder folder;
    const std::string profile = folder.File("quenbar.ini");
    // The variable must be set before Execute, which writes the taken values to the profile
    // without any call of WriteSettings.
    setenv("QUENBAR_PROFILE", profile.c_str(), 1);
    ScriptedComponentChain chain;
    chain.Add("h264", ComponentRole::kVideoDecoder);
    windows.confirmFrame = true;
    windows.frameChanges = {{"skip_frame", "refused"}, {"skip_loop_filter", "48"}};
    windows.user = [](TFilterDialog& filterDialog) { Select(filterDialog, 0); };
    TFilterDialog filterDialog(chain);
    filterDialog.Execute();
    // Unset before the assertions, because a failing ASSERT leaves the test at once and would
    // otherwise leave the variable set for later tests.
    unsetenv("QUENBAR_PROFILE");
    // Both changes go to the component in a single call. One being refused does not stop the other
    // from being stored.
    ASSERT_EQ(chain.setCalls.size(), 1u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], kTitle + "h264 did not take these values:\nskip_frame=refused: Invalid argument\n");
    const std::string text = ReadText(profile);
    EXPECT_EQ(text, "[QUENBAR 2.02 decoder h264]\nskip_loop_filter=48\n");
}

} // namespace
