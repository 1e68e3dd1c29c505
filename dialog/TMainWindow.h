// The main dialog's logic without a window system: its control objects, the
// output selection, the totals and the Convert command. The wx front end
// mirrors the control objects on screen and forwards commands here; tests and
// quenbar-cli drive the same object directly.
#pragma once

#include "app/AppState.h"
#include "convert/AudioSupply.h"
#include "convert/DisplayAspect.h"
#include "convert/EncodeJob.h"
#include "convert/EncoderModule.h"
#include "convert/JobPlan.h"
#include "convert/JobRunner.h"
#include "convert/VideoSupply.h"
#include "media/MediaFileTable.h"
#include "media/MediaHost.h"
#include "media/StreamSession.h"
#include "platform/ModuleLoader.h"
#include "dialog/Controls.h"
#include "dialog/PlaybackClock.h"
#include "dialog/TrackChoices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PreviewReader;
class SameFileSet;
class TFullDib;
class TPreviewDib;

/// Control ids of dialog template 1134.
enum MainControlId : int {
    // The extended set: per-input settings, preview panes and playback. The compact
    // layout places none of these controls.
    kIdFrameNumberEdit = 1126,
    kIdEndFrameEdit = 1127,
    kIdStartFrameEdit = 1130,
    kIdOutputEdit = 1135,
    kIdBrowse = 1136,
    kIdInputList = 1138,
    kIdTimelineFrameEdit = 1141,
    kIdOpen = 1143,
    kIdRemove = 1144,
    kIdMoveDown = 1145,
    kIdMoveUp = 1146,
    kIdConvert = 1147,
    kIdAbout = 1148,
    kIdExit = 1149,
    kIdHelp = 1150,
    kIdRepeatEdit = 1151,
    kIdRefreshSource = 1152,
    kIdRefreshOutput = 1153,
    kIdEnter = 1156,
    kIdMarkEnd = 1157,
    kIdMarkStart = 1158,
    kIdSaveProject = 1160,
    kIdOpenProject = 1163,
    kIdFitAsIs = 1164,
    kIdDeinterlace = 1165,
    kIdOutputHeightUpDown = 1166,
    kIdOutputWidthUpDown = 1167,
    kIdOutputHeightEdit = 1168,
    kIdOutputWidthEdit = 1169,
    kIdCropTopEdit = 1170,
    kIdCropLeftUpDown = 1171,
    kIdCropTopUpDown = 1172,
    kIdCropLeftEdit = 1173,
    kIdFitKeepAspect = 1174,
    kIdFitStretch = 1175,
    kIdAutoRefreshOutput = 1176,
    kIdCropHeightEdit = 1177,
    kIdCropHeightUpDown = 1178,
    kIdCropWidthUpDown = 1179,
    kIdCropWidthEdit = 1180,
    kIdPlaySource = 1181,
    kIdRewindOutput = 1182,
    kIdStopOutput = 1183,
    kIdPlayOutput = 1184,
    kIdRewindSource = 1185,
    kIdStopSource = 1186,
    kIdBatch = 1188,
    kIdFlipVertical = 1189,
    kIdVcd = 1197,
    kIdSvcd = 1198,
    kIdDvd = 1199,
    kIdNtsc = 1200,
    kIdPal = 1201,
    kIdSplitEdit = 1202,
    kIdSplitCheck = 1203,
    kIdPreview = 1205,
    kIdInputName = 1206,
    // Commands of our own, beyond the template's ids.
    /// Add: Open without replacing the selected input.
    kIdAdd = 1207,
    /// View > Extended view: the entry is there, disabled until the extended panel exists.
    kIdExtendedView = 1208,
    /// Frame slider over the selected input (previewFrame), reported at the end of a scroll.
    kIdFrameSlider = 1209,
    /// Timeline slider (currentFrame), reported at the end of a scroll.
    kIdTimelineSlider = 1210,
    /// Input spinner: its position is the input to show on the timeline.
    kIdInputSpinner = 1211,
    /// Read-only displays: the current input counted from 1, and sourceFrame.
    kIdCurrentInputDisplay = 1212,
    kIdSourceFrameDisplay = 1213,
    /// Read-only display of the project last opened or saved.
    kIdProjectNameDisplay = 1214,
    /// Output > Widescreen: flags DVD and SVCD outputs 16:9 for wide inputs (widescreen).
    kIdWidescreen = 1220,
    /// A check item: make a disc image after each successful Convert (discImage).
    kIdDiscImage = 1221,
    /// Output > Disc size: radio items, the disc the rates of a disc image fill (discSize).
    kIdDiscSizeDvd5 = 1222,
    kIdDiscSizeDvd9 = 1223,
    kIdDiscSizeCd74 = 1224,
    kIdDiscSizeCd80 = 1225,
    kIdDiscSizeUsual = 1226,
    /// Read-only line under the inputs: how much of its disc the image would take.
    kIdDiscUseDisplay = 1227,
    /// File menu: the projects last opened or saved, the latest first (recentProjects). Ids
    /// the template leaves free, among those the frame routes as the menu's commands.
    kIdRecentProject1 = 1190,
    kIdRecentProjectLast = kIdRecentProject1 + kRecentProjectCount - 1,
    /// Tracks of the selected input: Add subtitles asks for a subtitle file to add to it.
    kIdAddSubtitles = 1300,
    /// Output > Picture width: radio items, the width of a DVD's pictures (pictureSize).
    kIdPictureSizeAuto = 1301,
    kIdPictureSizeFull = 1302,
    kIdPictureSizeHalf = 1303,
    /// A row of the track list: whether the track goes to the disc, and its language.
    kIdTrackCheck1 = 1310,
    kIdTrackLanguage1 = 1330,
};

/// Rows the track list shows; the tracks of an input past them go to the disc as found.
inline constexpr int kTrackRows = 10;

/// An item of Output > Picture width: its command, the value pictureSize keeps, its label.
struct PictureSizeItem {
    int id;
    const char* key;
    const char* label;
};
inline constexpr PictureSizeItem kPictureSizeItems[] = {
    {kIdPictureSizeAuto, "auto", "Automatic (half width when the rate is low)"},
    {kIdPictureSizeFull, "full", "Full width"},
    {kIdPictureSizeHalf, "half", "Half width"},
};
/// The width pictureSize names; a value it does not know is kAuto.
PictureSize PictureSizeOfKey(const std::string& key);

/// The track list: Add subtitles' file dialog, and a language the edit does not know.
inline constexpr const char* kAddSubtitlesTitle = "Please select a subtitle file to add";
inline constexpr const char* kSubtitleFileFilter =
    "Subtitle files (*.srt, *.ass, *.ssa, *.vtt)|*.srt;*.ass;*.ssa;*.vtt|All files (*)|*|";
/// Add subtitles starts in the folder it was left in.
inline constexpr const char* kSubtitleFolderKey = "subtitles";
inline constexpr const char* kTrackLanguageFormat =
    "\"%s\" is not a language code (de, en, fra) or \"unknown\"; the track keeps its language.";
/// The track choices of a project could not be written beside it.
inline constexpr const char* kTrackChoicesWriteFormat = "Unable to write the track choices to %s.";
inline constexpr const char* kTrackChoicesNotOursFormat =
    "%s is not a file of track choices; it is left as it is, and the track choices are not saved.";

/// An item of Output > Disc size: its command, the value discSize keeps, its label.
struct DiscSizeItem {
    int id;
    const char* key;
    const char* label;
};
inline constexpr DiscSizeItem kDiscSizeItems[] = {
    {kIdDiscSizeDvd5, "dvd5", "DVD-5 (4.7 GB)"},
    {kIdDiscSizeDvd9, "dvd9", "DVD-9 (8.5 GB)"},
    {kIdDiscSizeCd74, "cd74", "CD 74 min"},
    {kIdDiscSizeCd80, "cd80", "CD 80 min"},
    {kIdDiscSizeUsual, "usual", "The type's usual disc"},
};

/// The disc-use line: the disc, the image's size and share of it, and the video rate.
inline constexpr const char* kDiscUseFormat = "%s: %s, %.1f %%, video %d kbit/s";
/// Fitted rates that cannot make the titles fit.
inline constexpr const char* kDiscUseOverFittedFormat = "%s: %s, %.1f %%: over, even at %d kbit/s of video";
/// The type's own rates (VCD, or a disc that is not fitted) that give more than the disc holds.
inline constexpr const char* kDiscUseOverFixedFormat = "%s: %s, %.1f %%: over, at the type's %d kbit/s of video";
/// A split output: its pieces are discs of their own.
inline constexpr const char* kDiscUseSplitText = "Split: each piece is a disc of its own";

/// The disc-use line of use, the disc named as discSize names it ("usual": the type's usual
/// disc); empty when use is not known and not split. Sizes are decimal, as discs are labelled.
std::string DiscUseText(const DiscUse& use, const std::string& discSizeKey);
/// The disc a request is made for, from discSize's value; "usual" and unknown values give kUsual.
DiscSize DiscSizeOfKey(const std::string& key);

/// The status line from the start of a Convert to the end of its disc image: why the window
/// takes no Convert, type, standard or input change meanwhile.
inline constexpr const char* kBusyStatus =
    "Converting: Convert, the inputs, the type and the standard wait until it is done";

/// A line of the input list in batch mode: the input's path, then its own output's type.
inline constexpr const char* kBatchLineFormat = "%s  [%s]";
/// Convert over outputs that exist already asks first.
inline constexpr const char* kReplaceOutputFormat = "%s already exists. Replace it?";
inline constexpr const char* kReplaceOutputsFormat = "%s and %d other outputs already exist. Replace them?";
inline constexpr const char* kReplaceOutputCaption = "Replace output";
/// Leaving during a job, or with inputs that are not saved as a project.
inline constexpr const char* kLeaveDuringJobMessage =
    "A conversion is running. Stop it and exit? Its output is not written.";
inline constexpr const char* kLeaveUnsavedFormat =
    "The inputs and their settings have changes that are not saved in %s. Exit without saving them?";
inline constexpr const char* kLeaveUnsavedMessage =
    "The inputs and their settings are not saved as a project (File > Save project). Exit without saving them?";
inline constexpr const char* kLeaveCaption = "Exit";
/// Help when no program could show the page: where it is, to open it by hand.
inline constexpr const char* kHelpNotShownFormat =
    "No web browser could be started to show the help (%s). Open %s in a web browser.";
/// The About box: what the program does.
inline constexpr const char* kAboutDescription =
    "Converts video files and lists of still images into MPEG program streams for Video CD, "
    "Super Video CD and DVD, and makes disc images of them.";
inline constexpr const char* kOutputTooLongFormat =
    "%s: the output name derived from it would have %zu bytes, more than the %d a path may have.";

inline constexpr const char* kOpenDialogTitle = "Please select a video file";
inline constexpr const char* kOpenDialogFilter =
    "Video files (*.avi, *.divx, *.mpg, *.mpeg)|*.avi;*.avs;*.divx;*.mpg;*.mpeg|All files (*)|*|";
inline constexpr const char* kBrowseDialogTitleFormat = "%s - output MPEG program stream";
inline constexpr const char* kBrowseDialogFilter =
    "MPEG program streams (*.mpg, *.m2p, *.vob)|*.mpg;*.m2p;*.vob|MPEG-2 program streams (*.m2p)|*.m2p|"
    "MPEG program streams (*.mpg)|*.mpg|Video object units (*.vob)|*.vob|All files (*)|*|";
/// Browse refuses a name the job could not write, with the cause.
inline constexpr const char* kUnwritableOutputFormat = "The output file %s cannot be written: %s.";
inline constexpr const char* kUnwritableOutputCaption = "output file error";
inline constexpr const char* kAddDialogTitle = "Please select a video file to add";
/// Open and Add start in the folder either of them was left in.
inline constexpr const char* kInputFolderKey = "inputs";
/// The extension of project files, which a drop opens as a project.
inline constexpr const char* kProjectExtension = "qpf";
/// Several files opened at once, some of which could not be: the head of the one box,
/// then a paragraph per file with what its open said.
inline constexpr const char* kSomeNotOpenedFormat = "%d of %d files could not be opened; the others are open.";
/// A second project among the files opened at once: one project is opened at a time.
inline constexpr const char* kOneProjectAtATime = "only one project is opened at a time";
/// A path typed into the input field that names no file.
inline constexpr const char* kNoSuchInputFormat = "%s: there is no such file.";
inline constexpr const char* kTypedPathCaption = "Open";
/// First entry of the Open filter, listing every extension the program can read.
inline constexpr const char* kAllSupportedDescription = "All supported files";
/// The help pages' folder and the page Help opens, beside the program or in its data folder.
inline constexpr const char* kHelpFolder = "help";
inline constexpr const char* kHelpPageName = "introduction.html";
/// The installed data folder, relative to the program's folder.
inline constexpr const char* kInstalledDataFolder = "../share/quenbar";
inline constexpr const char* kHelpMissingFormat =
    "The help pages are not installed: neither %s nor %s exists.";
inline constexpr const char* kHelpCaption = "Help";
/// The source pane's popup menu, appended at setup in this order.
inline constexpr const char* kMarkStartItem = "Mark current frame as s&tarting frame";
inline constexpr const char* kMarkEndItem = "Mark current frame as e&nding frame";
/// The notice after a Convert.
inline constexpr const char* kNoticeWritten = "Written: ";
inline constexpr const char* kNoticeCancelled = "Conversion cancelled.";
inline constexpr const char* kNoticeNotStarted = "Conversion not started.";
inline constexpr const char* kNoticeSkippedFormat = "Not converted for want of usable sound: %d input(s).";
inline constexpr const char* kNoticeFailedFormat = "Conversion failed (code %d).";
/// The About box: title, blank, version, then two line breaks before each address the build has
/// (web, then support).
inline constexpr const char* kAboutSeparator = "\n\n";
/// The desktop's opener, which hands a file to the application registered for it.
inline constexpr const char* kDesktopOpener = "xdg-open";

// The start-up messages name the encoder module's file on this system.
inline constexpr const char* kLoadEncoderCaption = "Load rendrel.so error";
inline constexpr const char* kPreviewDibsMessage = "Could not create preview dibs.";
inline constexpr const char* kPreviewDibsCaption = "startup preview error";
inline constexpr const char* kStartupEncoderCaption = "startup rendrel.so error";
inline constexpr const char* kStartingEncoderCaption = "starting rendrel.so error";
inline constexpr const char* kNoInitMessage = "Could not get init function address from rendrel.so.";
inline constexpr const char* kNoStartMessage = "Could not get makempeg function address from rendrel.so.";
inline constexpr const char* kNoEndMessage = "Could not get shutdown function address from rendrel.so.";
inline constexpr const char* kNoShowMessage = "Could not get Show functions from rendrel.so.";
inline constexpr const char* kNoOptionMessage = "Could not get appWindow function address from rendrel.so.";
inline constexpr const char* kInitFailedMessage = "Could not initialize rendrel.so.";


class TMainWindow : public IMediaHost {
public:
    TMainWindow();
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    /// Puts the application into its empty state, creates the frame buffer and loads the
    /// encoder module (or takes the given entry points instead). False after a failure,
    /// whose message has been shown; the program then closes.
    bool SetupWindow(const EncoderEntryPoints* injected = nullptr);

    /// The message operation: a box owned by the dialog (stderr without a window).
    void ShowMessage(const char* text, const char* caption);

    // Refreshes after every change of the inputs or their settings.
    void RefreshSettings() override;
    void RefreshTotals() override;
    void UpdateAudioUsable();
    void SettingChanged();
    // The preview panes and playback (ui/PreviewPanes.cpp).
    /// The source pane follows previewFrame of the selected input (also command 1152).
    virtual void RefreshSourcePane();
    /// The output pane follows currentFrame (also command 1153).
    virtual void RefreshOutputPane();
    /// Blackens a pane (opening an input or a project; a new output size or preview switch).
    void ClearSourcePane();
    void ClearOutputPane();
    /// Play source (1181) and play output (1184).
    void PlaySourceCommand();
    void PlayOutputCommand();
    /// End a playback where it is (1186, 1183).
    void StopPlaybackCommand();
    /// End a playback and rewind (1185, 1182).
    void RewindPlaybackCommand();
    /// End of a scroll of the frame slider, the timeline slider or the input spinner.
    void FrameSliderMoved(int position);
    void TimelineSliderMoved(int position);
    void InputSpinnerMoved(int position);
    /// Creates the two pane bitmaps for sourcePane and outputPane (the layout that shows
    /// them places the rectangles first); false after "Could not create preview dibs.".
    bool CreatePanes();
    /// The window's playback timer: shows the next frame once it is due, and ends a
    /// playback that was asked to stop. Does nothing while a command runs.
    void PlaybackTimer();
    /// Milliseconds until PlaybackTimer has something to do; -1 while no playback runs.
    int PlaybackDelay();

    // Frame range and per-input settings (ui/FrameRangeSettings.cpp, ui/CropAndOutputSize.cpp).
    /// An edit of the extended set lost the focus (or Return applies it): id is the edit's.
    void EditFocusLost(int id);
    /// Start frame (1130), end frame (1127), frame number (1126), timeline frame (1141),
    /// repeat (1151): the edit's text is checked and applied.
    void StartFrameEntered();
    void EndFrameEntered();
    void FrameNumberEntered();
    void TimelineFrameEntered();
    void RepeatEntered();
    /// Crop edits (1173, 1170, 1180, 1177) and output size edits (1169, 1168).
    void CropEntered(int id);
    void OutputSizeEntered(int id);
    /// A change notification of up-down control id (its Notify holds position and step).
    void UpDownChanged(int id);
    /// Fit-mode boxes (1164, 1174, 1175): at most one of the three is set.
    void FitModeClicked(int id);
    /// Deinterlace (1165) and vertical flip (1189) boxes.
    void DeinterlaceClicked();
    void FlipClicked();
    /// Output refresh box (1176): autoRefreshOutput takes its state.
    void AutoRefreshClicked();
    /// Mark current frame as starting frame (1158) and as ending frame (1157).
    void MarkStartCommand();
    void MarkEndCommand();
    /// Writes the selected input's settings and the timeline position into the controls
    /// of the extended set that exist.
    void ShowInputSettings();

    // Project files (ui/ProjectFiles.cpp).
    /// Save project (1160) and Open project (1163): ask for the file, then save or open it.
    /// A name typed without an extension is saved with ".qpf".
    void SaveProjectCommand();
    void OpenProjectCommand();
    /// File menu: opens the recent project of command id (kIdRecentProject1 and on).
    void OpenRecentProjectCommand(int id);
    /// Puts path at the head of recentProjects (once).
    static void RememberRecentProject(const std::string& path);
    /// What a project saved now would restore (inputs, their settings, mode, types, standard,
    /// output name), without what only moving about changes (selection, frames shown).
    std::string ProjectContent() const;
    /// The inputs or their settings changed since the project was last opened or saved (or,
    /// with no project, since the start), and there is something to lose.
    bool HasUnsavedChanges() const;
    /// ProjectContent at the last open or save of a project; at the start, the empty window's.
    std::string savedProjectContent;
    /// Writes the inputs and settings to path; false after a failure, whose message was shown.
    bool SaveProject(const std::string& path);
    /// Replaces the inputs with those of the project at path; false after a failure.
    /// modeOverride -1 takes the project's mode, 0 opens it joined, 1 in batch mode.
    bool OpenProject(const std::string& path, int modeOverride = -1);

    /// Open with a chosen path: replaces the selected input and opens the path as an
    /// image list (".lst" in any case) or a video file. True when the input was added.
    bool OpenPath(const char* chosenPath);
    /// Appends an input the way a project load does (no replacement), derives the output
    /// name and refreshes the dialog.
    bool AppendInput(const char* path);
    /// Appends path to the input list, selects it and counts the input.
    void AddInputToList(const char* path);
    /// Derives the output name of the newly opened input from path.
    void DeriveOutputName(const char* path);
    /// The output name DeriveOutputName gives path: in batch mode the input's own, in joined
    /// mode the dialog's while it has none; empty when none is derived.
    std::string DerivedOutputName(const char* path) const;
    /// False, with the refusal shown, when the output name derived from path would not fit
    /// a path buffer; checked before the input is opened, so that nothing is cut.
    bool DerivedOutputFits(const char* path);
    /// Output type radio clicked (1 VCD, 3 SVCD, 4 DVD): in joined mode the type of the one
    /// output (every slot), in batch mode of the selected input's own output.
    void OutputTypeClicked(int type);
    /// The line inputList shows for input index: its path, and in batch mode the type of its
    /// own output after it (kBatchLineFormat), so that each row tells what Convert writes.
    std::string InputLineText(int index) const;
    /// Rewrites every line of inputList from the records.
    void RefreshInputLines();
    /// Standard radio clicked.
    void StandardClicked(bool pal);
    /// Split check box clicked.
    void SplitClicked();
    /// Open (1143): asks for a file and opens it in place of the selected input.
    void OpenCommand();
    /// Browse (1136): asks for the name of the output file.
    void BrowseCommand();
    /// Stores a chosen output name where the mode keeps it and shows it.
    void OutputChosen(const char* path);
    /// Preview (1205): plays the selected input in the desktop's media player.
    void PreviewCommand();
    /// Help (1150): opens the introduction help page with the desktop's opener.
    void HelpCommand();
    /// Opens a help page (the introduction unless named) of a program in programFolder, or
    /// says that it is missing.
    void OpenHelpPage(const std::string& programFolder, const char* pageName = kHelpPageName);
    /// Exit (1149): stops a running playback, or removes the selected input.
    /// True when the program should now close. During a job, or with inputs not saved as a
    /// project, it asks first; a job then stops and the close follows it.
    bool ExitCommand();
    /// Asks whether to leave now: during a job, whether to stop it, else, with unsaved
    /// changes, whether to drop them. True to leave (at once, or once the job has stopped).
    bool ConfirmLeaving();
    /// Whether command id can act now: what has nothing to act on is disabled.
    bool CanAct(int id) const;

    // The window's commands (ui/CommandTable.cpp).
    /// Runs the handler of command id as the command table routes it, then every
    /// command posted meanwhile. False when the command was not carried out: the
    /// window takes no commands while an input is opened, a job accepts only a few,
    /// and commands whose handler this window does not have yet are not available.
    bool DispatchCommand(int id);
    /// The command has a handler now (menu entries of the others are disabled).
    bool IsCommandAvailable(int id) const;
    /// Queues command id to run after the current one, as a posted message would.
    void PostCommand(int id) { postedCommands.push_back(id); }
    /// Runs the queued commands, oldest first, including those they post in turn.
    void RunPostedCommands();
    /// Asks the frame window to close, as a posted close message would.
    virtual void PostCloseMessage() { closePosted = true; }

    // Input selection beyond Open (ui/InputSelection.cpp).
    /// Add (ours): asks for a file and appends it; the selected input stays.
    void AddCommand();
    /// Remove (1144): removes the selected input.
    void RemoveCommand();
    /// Move up (1146) and Move down (1145): exchange the selected input with its neighbour.
    void MoveUpCommand();
    void MoveDownCommand();
    /// The user selected line index of the visible input list: that input becomes the
    /// selected and the current one.
    void InputListSelected(int index);
    /// The Open dialog's filter: "All supported files" first, then the two entries of Open.
    static std::string OpenDialogFilter();
    /// Opens several files at once, as chosen together in Open or Add or dropped on the window:
    /// a project file (".qpf", any case) first, replacing the inputs as Open project does; then
    /// the video files and image lists in the order given, the first in place of the selected
    /// input when replaceSelected. A file that cannot be opened leaves the others to open; what
    /// the opens had to say comes in one box afterwards, each file named. Returns the inputs added.
    int OpenPaths(const std::vector<std::string>& paths, bool replaceSelected);
    /// Files dropped on the window: added as OpenPaths does, when the window takes commands
    /// (not during an open, a job or a playback). False when the drop was not taken.
    bool OpenDroppedFiles(const std::vector<std::string>& paths);
    /// Return in the input field: a path typed there that is not the name shown is opened
    /// as Open opens a chosen file. False when the field holds no new path.
    bool InputPathEntered();

    /// About (1148): the program's name, version, web and support address.
    void AboutCommand();
    /// The About box's text with the build's addresses.
    static std::string AboutText();
    /// The About box's text with the given addresses; an empty one is left out.
    static std::string AboutText(const std::string& web, const std::string& support);
    /// Where the introduction page is for a program in programFolder: beside it, else in
    /// the installed data folder; empty when neither exists. The two places looked at go to the out arguments.
    static std::string HelpPagePath(const std::string& programFolder, std::string* besideProgram = nullptr,
                                    std::string* installed = nullptr, const char* pageName = kHelpPageName);

    /// Batch check box (1188): batchMode takes the box's state.
    void BatchClicked();

    // Keys and the popup (ui/Accelerators.cpp, ui/PopupMenu.cpp).
    /// The command of accelerator table 1159 for a key (a character, or '\r' for Return),
    /// or 0 when the key is not in the table or is a letter that goes to the focused edit.
    int KeyCommand(int key, bool editFocused) const;
    /// Return (1156): stops a playback; else applies the focused edit of the extended set
    /// (frame range, frame numbers, repeat, crop, output size); else posts Convert.
    void EnterCommand();
    /// Right button down or up at (x, y) in the dialog's client coordinates: true when the
    /// popup with 1158 and 1157 is to be shown there.
    bool RightButton(int x, int y);

    /// Convert with the notice of how the jobs ended (ui/JobNotice.cpp).
    void ConvertCommand();
    /// The notice of the last Convert: the files written and their sizes, or how it ended.
    static std::string JobNoticeText(const std::vector<int>& results, const std::vector<std::vector<std::string>>& files);

    /// How a close request is answered (ui/WindowClose.cpp).
    enum class CloseAnswer { Allow, Refuse, Defer };
    /// A close request; canRefuse is false when the desktop ends the session. A running job
    /// is then cancelled and the close deferred until StartEncoder has returned.
    CloseAnswer CanClose(bool canRefuse);

    /// The Convert command; it asks before replacing outputs that exist.
    void Convert();

    // IMediaHost.
    void EnableMainWindow(bool enable) override;
    /// The line goes, and the types of the slots after it move up with their inputs.
    void DeleteInputLine(int index) override;
    void ClearInputList() override;
    void ClearOutputFileName() override { outputFile[0] = '\0'; }
    void PostRemoveCommand() override;
    /// The help page on missing decoders, after the open message that names the codec.
    void OpenDownloadPage(const char* page) override;
    TFullDib& FrameBuffer() override { return *frameBuffer; }
    /// The filter dialog on the chain of the file being opened (ui/FilterProperties.cpp).
    void RunFilterDialog(IComponentChain& chain) override;

    /// Handle of the frame window, passed to EncoderOption; null without a window.
    void* frameWindowHandle = nullptr;

    TRadioButton vcdRadio{kIdVcd};
    TRadioButton svcdRadio{kIdSvcd};
    TRadioButton dvdRadio{kIdDvd};
    /// Output type of each input slot: 1 VCD, 3 SVCD, 4 DVD.
    int outputType[kMaxInputs];
    /// Television standard of every output: true PAL.
    bool isPal = false;
    TRadioButton ntscRadio{kIdNtsc};
    TRadioButton palRadio{kIdPal};
    TEdit splitEdit{kIdSplitEdit};
    /// Size of each output piece in megabytes, when splitting.
    int splitSizeMB = 670;
    /// The shape DVD and SVCD outputs are shown with; the job's is in job.displayAspect.
    AspectChoice aspectChoice = AspectChoice::kAutomatic;
    TCheckBox splitCheck{kIdSplitCheck};
    TButton previewButton{kIdPreview};
    TEdit inputNameEdit{kIdInputName};
    /// Right-button toggle of the source pane.
    bool rightClickArmed = false;
    /// Widest text extent ever added to inputList, in pixels.
    int listExtent = 0;
    /// The full-size frame handed to the encoder.
    std::unique_ptr<TFullDib> frameBuffer;
    TListBox inputList{kIdInputList};
    TEdit outputEdit{kIdOutputEdit};
    TButton convertButton{kIdConvert};
    /// Add: enabled once an input is open (Open starts the list) while there is room.
    TButton addButton{kIdAdd};
    TButton browseButton{kIdBrowse};
    /// The inputs carry audio that Convert can use.
    bool audioUsable = false;
    /// Output file of a joined conversion.
    char outputFile[kMaxPathSize] = {};

    /// The loaded encoder module; null when the entry points were given directly.
    ModuleHandle encoderModule = nullptr;
    EncoderInitFn EncoderInit = nullptr;
    StartEncoderFn StartEncoder = nullptr;
    EndEncoderFn EndEncoder = nullptr;
    /// The job handed to StartEncoder; its callbacks are the runner's.
    EncodeJob job = {};
    /// Carries out the conversions the window asks for.
    std::unique_ptr<JobRunner> runner;
    /// Stops the conversion under way: Escape, Exit or a close while it runs.
    CancelToken cancelToken;
    /// The request Convert makes of the controls and the inputs.
    ConvertRequest MakeConvertRequest();
    /// The request the controls make as they stand, the edits not read again.
    ConvertRequest RequestOfControls() const;
    /// Shows in discUseDisplay how much of its disc the image would take (hidden without a
    /// disc image or inputs); asked after every command and every change of the inputs.
    void RefreshDiscUse();
    /// An item of Output > Disc size: discSize takes its value.
    void DiscSizeClicked(int id);
    /// An item of Output > Picture width: pictureSize takes its value.
    void PictureSizeClicked(int id);

    // The track list of the selected input (ui/TrackList.cpp).
    /// Each input's tracks, by table index; they move with their inputs.
    std::vector<InputTracks> inputTracks;
    /// The rows of the list: a box (the track goes to the disc, with its caption) and its
    /// language (empty for unknown). Absent until the extended view places them.
    std::vector<TCheckBox> trackChecks;
    std::vector<TEdit> trackLanguageEdits;
    TButton addSubtitlesButton{kIdAddSubtitles, kAbsent};
    /// Shows the selected input's tracks in the rows (reading them once, when first shown).
    void RefreshTrackList();
    /// A row's box was clicked, or its language edit left (or Return pressed in it).
    void TrackCheckClicked(int id);
    void TrackLanguageEntered(int id);
    /// Add subtitles: asks for subtitle files and adds them to the selected input.
    void AddSubtitlesCommand();
    /// Adds the subtitle file at path to input index, its language from its name; false when
    /// the input lists it already or is no video file.
    bool AddSubtitleFile(int index, const std::string& path);
    /// The tracks of input index, read now when they have not been (or the input changed).
    InputTracks& TracksOf(int index);
    /// Writes the track choices beside the project at path (or removes a file there when every
    /// input's tracks are as found); false after a failure, whose message was shown.
    bool SaveTrackChoices(const std::string& path);
    /// Gives the inputs the choices kept beside the project at path; none kept, they keep theirs.
    void RestoreTrackChoices(const std::string& path);
    /// Read-only: the disc-use line (kDiscUseFormat and its kin).
    TEdit discUseDisplay{kIdDiscUseDisplay};
    /// The image shown in discUseDisplay would not fit its disc.
    bool discUseOver = false;
    /// How the last Convert ended, as the runner told it.
    JobResult lastResult;
    /// StartEncoder's result for each job of the last Convert, in order.
    std::vector<int> jobResults;
    /// Jobs the last Convert set out to run (one joined, or one per input).
    int jobsPlanned = 0;
    /// True when the last Convert asked for images and every one was made.
    bool discImagesMade = false;
    /// The images the last Convert made, each as "name (size MB)"; empty when none.
    std::string discNotice;
    /// Told each authoring step and its percentage (-1 when unknown).
    DiscProgressHandler discProgress;
    /// True while the authoring tools run; the window's messages are pumped meanwhile.
    bool Authoring() const { return runner && runner->Authoring(); }
    /// Stops the authoring under way, leaving the MPEG outputs and no partial image.
    void CancelAuthoring();

    /// From the start of a Convert to the end of its disc image: the controls that start or
    /// change a job are greyed (their states before are kept to be given back).
    void SetBusy(bool busy);
    /// Told when the window turns busy or idle, for a front end to show it.
    virtual void BusyChanged() {}
    /// The enabled state of each control SetBusy greyed, given back when the Convert ends.
    std::vector<std::pair<TControl*, bool>> busyControls;

    /// The window takes input (false while an open runs).
    bool windowEnabled = true;
    /// A Remove command was posted and not yet handled.
    bool removePosted = false;

    /// An item of the popup menu: its command and its text.
    struct PopupItem {
        int command;
        const char* text;
    };
    /// The source pane's popup: empty, then the two marking items once setup succeeded.
    std::vector<PopupItem> popupMenu;
    /// Batch mode check box; mirrors batchMode.
    TCheckBox batchCheck{kIdBatch};
    /// The list commands, enabled where they apply to the selected input.
    TButton removeButton{kIdRemove};
    TButton moveUpButton{kIdMoveUp};
    TButton moveDownButton{kIdMoveDown};
    /// Where the popup of the source pane is, in client pixels; empty while no pane is placed.
    struct PaneRect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    } sourcePane;
    /// Commands posted and not yet run, oldest first.
    std::vector<int> postedCommands;
    /// A close was posted (Exit, or a deferred close whose job has ended).
    bool closePosted = false;
    /// The desktop asked to close during a job, an open or a playback; the close follows
    /// once that has ended.
    bool closeDeferred = false;
    /// The user said yes to leaving: the close that follows does not ask again.
    bool leaveConfirmed = false;
    /// The notice of the last Convert.
    std::string jobNotice;

    // The extended set of controls. Each is absent until a layout places it; a handler
    // then uses the record field (or global) the control mirrors.
    TEdit startFrameEdit{kIdStartFrameEdit, kAbsent};
    TEdit endFrameEdit{kIdEndFrameEdit, kAbsent};
    TEdit frameNumberEdit{kIdFrameNumberEdit, kAbsent};
    TEdit timelineFrameEdit{kIdTimelineFrameEdit, kAbsent};
    /// Shows frameRepeat - 1.
    TEdit repeatEdit{kIdRepeatEdit, kAbsent};
    TEdit cropLeftEdit{kIdCropLeftEdit, kAbsent};
    TEdit cropTopEdit{kIdCropTopEdit, kAbsent};
    TEdit cropWidthEdit{kIdCropWidthEdit, kAbsent};
    TEdit cropHeightEdit{kIdCropHeightEdit, kAbsent};
    TUpDown cropLeftUpDown{kIdCropLeftUpDown, kAbsent};
    TUpDown cropTopUpDown{kIdCropTopUpDown, kAbsent};
    TUpDown cropWidthUpDown{kIdCropWidthUpDown, kAbsent};
    TUpDown cropHeightUpDown{kIdCropHeightUpDown, kAbsent};
    /// The output size: the current input's target size in batch mode, else the joined size.
    TEdit outputWidthEdit{kIdOutputWidthEdit, kAbsent};
    TEdit outputHeightEdit{kIdOutputHeightEdit, kAbsent};
    TUpDown outputWidthUpDown{kIdOutputWidthUpDown, kAbsent};
    TUpDown outputHeightUpDown{kIdOutputHeightUpDown, kAbsent};
    /// Fit mode: as is, keep aspect, stretch.
    TCheckBox fitAsIsCheck{kIdFitAsIs, kAbsent};
    TCheckBox fitKeepAspectCheck{kIdFitKeepAspect, kAbsent};
    TCheckBox fitStretchCheck{kIdFitStretch, kAbsent};
    TCheckBox deinterlaceCheck{kIdDeinterlace, kAbsent};
    TCheckBox flipCheck{kIdFlipVertical, kAbsent};
    /// Mirrors autoRefreshOutput.
    TCheckBox autoRefreshCheck{kIdAutoRefreshOutput, kAbsent};
    /// Playback of the source pane and of the output pane.
    TButton playSourceButton{kIdPlaySource, kAbsent};
    TButton stopSourceButton{kIdStopSource, kAbsent};
    TButton rewindSourceButton{kIdRewindSource, kAbsent};
    TButton playOutputButton{kIdPlayOutput, kAbsent};
    TButton stopOutputButton{kIdStopOutput, kAbsent};
    TButton rewindOutputButton{kIdRewindOutput, kAbsent};
    /// Mirrors previewFrame of the selected input.
    TSlider frameSlider{kIdFrameSlider, kAbsent};
    /// Mirrors currentFrame.
    TSlider timelineSlider{kIdTimelineSlider, kAbsent};
    /// Mirrors currentInput.
    TSlider inputSpinner{kIdInputSpinner, kAbsent};
    /// Read-only: currentInput + 1 and sourceFrame.
    TEdit currentInputDisplay{kIdCurrentInputDisplay, kAbsent};
    TEdit sourceFrameDisplay{kIdSourceFrameDisplay, kAbsent};
    /// Read-only: the path of the project last opened or saved.
    TEdit projectNameDisplay{kIdProjectNameDisplay, kAbsent};
    /// The project last opened or saved (what projectNameDisplay shows).
    std::string projectPath;
    /// The control that has the keyboard focus (0 for none of ours); set by the front end.
    int focusedControl = 0;
    /// The pane bitmaps; null while no pane exists.
    std::unique_ptr<TPreviewDib> sourcePreview;
    std::unique_ptr<TPreviewDib> outputPreview;
    /// Where the output pane is, in client pixels; empty while no pane is placed.
    PaneRect outputPane;
    /// What paces a playback's frames.
    IPlaybackClock* playbackClock = &SystemPlaybackClock();
    /// Which pane the running playback plays.
    enum class PlaybackKind { None, Source, Output };
    PlaybackKind playbackKind = PlaybackKind::None;
    /// Tick count at which the playback's next frame is due.
    int64_t playbackDeadline = 0;
    /// The picture a pane is drawn from, apart from the frame buffer a conversion fills.
    std::unique_ptr<TFullDib> previewBuffer;
    /// Readers of their own for the two panes, so previewing never moves a conversion's
    /// read position and each pane keeps its place in its file.
    std::unique_ptr<PreviewReader> sourceReader;
    std::unique_ptr<PreviewReader> outputReader;
    /// Runs a call later on the window's thread (the wx front end queues it with CallAfter).
    /// While it is set the panes' readers decode on threads of their own and a refresh only
    /// asks for the picture; unset, a refresh reads the picture before it returns.
    std::function<void(std::function<void()>)> postToWindow;
    /// A pane's reader has the picture last asked for: shows it (called on the window's
    /// thread through postToWindow, or directly by a front end that waits for the readers).
    void PreviewPicturesReady();
    /// The job frame the output pane shows, counted as the progress window counts them (the
    /// output frame rate of the standard); currentFrame is the timeline frame it shows.
    int64_t OutputPaneFrame();
    /// Job frames of the timeline at the standard's rate, as Convert would make them.
    int64_t OutputPaneFrames();
    /// Moves the output pane to job frame frame: currentFrame becomes the timeline frame it
    /// shows. False when addressing that frame failed.
    bool ShowOutputPaneFrame(int64_t frame);

private:
    /// Reads a number of at most maxChars characters from edit and checks low <= v <= high;
    /// otherwise shows message with caption "invalid entry", puts stored back into the
    /// edit and returns false.
    bool ReadEntry(TEdit& edit, std::size_t maxChars, long long low, long long high, const std::string& message,
                   int stored, int& value);
    /// A new start or end frame of the selected input, typed or marked.
    void ApplyStartFrame(int value);
    void ApplyEndFrame(int value);
    /// The selected input's range changed: its frame count, audio selection and the totals.
    void RangeChanged();
    /// A new repeat of the selected input (each frame repeat times).
    void ApplyRepeat(int repeat);
    /// The source frame the marking commands take: the frame slider's position.
    int MarkedFrame() const;
    /// Stores a crop value of the selected input (edit or up-down id) and warns when it
    /// lies outside the frame (warn false for the up-downs).
    void StoreCrop(int id, int value, bool warn);
    /// Stores an output width or height where the mode keeps it and redraws the output pane.
    void StoreOutputSize(bool width, int value);
    /// The ranges of the six up-down controls.
    void SetUpDownRanges();
    /// Open and Add: ask for a file with title and open it, replacing the selected input or not.
    void AskAndOpen(const char* title, bool replaceSelected);
    /// Exchanges the selected input with the one at selectedInput + step (-1 or +1).
    void MoveSelected(int step);
    /// The handler of command id, without the checks of DispatchCommand.
    void RunCommand(int id);
    /// A command of the window: its id and its handler. The one list of the commands there
    /// are: what is not in it is not available.
    struct Command {
        int id;
        void (*run)(TMainWindow& window, int id);
    };
    /// The command of id; null for an id without a handler.
    static const Command* FindCommand(int id);
    /// The type radios (kIdVcd, kIdSvcd, kIdDvd) and the standard radios (kIdNtsc, kIdPal).
    void TypeRadioClicked(int id);
    void StandardRadioClicked(int id);
    /// What follows the outermost command: the posted commands and a deferred close.
    void AfterCommand();
    /// Play source or play output (command id), or restart the running playback.
    void StartPlayback(PlaybackKind kind, int id);
    /// One pass of the playback: the next frame, or the end of the playback.
    void PlaybackStep();
    /// Ends the playback: rewinds unless a stop was asked, then gives the dialog back.
    void FinishPlayback();
    /// Brings frame of input index into previewBuffer through reader; a VideoFrameResult.
    int LoadPreviewPicture(PreviewReader& reader, int index, int32_t frame);
    /// Asks reader's thread for frame of input index (a video file); the picture comes to
    /// PreviewPicturesReady.
    void RequestPreviewPicture(PreviewReader& reader, int index, int32_t frame);
    /// Draws the output pane from the picture in previewBuffer, shaped as the job would.
    void ShowOutputPicture();
    /// The job frame last shown in the output pane, when currentFrame is still the timeline
    /// frame it shows (several job frames show one timeline frame when the output is faster).
    int64_t outputPaneFrame = -1;
    /// Lives as long as the dialog: a picture's call that arrives after the dialog is gone
    /// finds it expired. Declared after the readers, so it goes before their threads end.
    std::shared_ptr<int> previewAlive = std::make_shared<int>(0);
    /// Disables of the window that are still in force (opens nest).
    int windowDisables = 0;
    /// DispatchCommand runs inside another command (posted commands run at the outermost one).
    int dispatchDepth = 0;

    bool LoadEncoder(const EncoderEntryPoints* injected);
    /// Reads the split edit into splitSizeMB when it holds a number.
    void ReadSplitEdit(bool clampNegative);
    /// Text extent of a list line in the dialog's font, in pixels.
    int TextExtent(const std::string& text) const;
};


