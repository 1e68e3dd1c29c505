// The filter property dialog: while "editFilters" is set, opening a video file
// shows the components that will read it (demuxer, video decoder, audio
// decoder) that have options of their own, and opens a property frame for the
// one the user picks. Its logic is here, without a window system; the window
// front end runs it modally and shows the property frame through
// IFilterDialogWindows, which tests replace.
#pragma once

#include "platform/ComponentOptions.h"
#include "dialog/Controls.h"

#include <string>
#include <vector>

/// Dialog resource of the filter dialog, its list box and its Properties button.
inline constexpr int kFilterDialogResource = 1196;
inline constexpr int kIdFilterList = 1194;
inline constexpr int kIdFilterProperties = 1193;

/// Appended to appTitle for the dialog's caption.
inline constexpr const char* kFilterDialogCaptionSuffix = " - filter properties";
/// Caption of the property frame.
inline constexpr const char* kPropertyFrameCaption = "Filter";
inline constexpr const char* kFilterEnumerationMessage = "Error retreiving filter properties";
inline constexpr const char* kFilterNotFoundMessage = "Unable to find specified filter";
inline constexpr const char* kFilterNoPropertiesMessage = "Unable to find filter properties";
inline constexpr const char* kFilterNoPagesMessage = "Unable to get property pages";
/// A value the library refused: the component, then one "option=value: reason" a line.
inline constexpr const char* kOptionRefusedFormat = "%s did not take these values:\n%s";
/// Names are converted to at most this many characters, as the list's buffers hold.
inline constexpr std::size_t kFilterNameLimit = 260;

class TFilterDialog;

/// The window system's part of the filter dialog.
class IFilterDialogWindows {
public:
    virtual ~IFilterDialogWindows() = default;
    /// Shows dialog modally with its caption, its list (mirroring dialog.filterList, selection
    /// included) and its Properties button, which calls dialog.PropertiesCommand(); returns when
    /// the user has closed it.
    virtual void RunModal(TFilterDialog& dialog) = 0;
    /// Shows the property frame, owned by the filter dialog, at (0, 0) with caption, for the
    /// component's options (current values, ranges, named values, help). True when the user
    /// confirmed it; changes then holds the options whose value the user changed.
    virtual bool ShowPropertyFrame(const char* caption, const StreamComponent& component,
                                   const std::vector<ComponentOption>& options, std::vector<OptionChange>& changes) = 0;
};

/// Installs the window system's part (null: none, the dialog sets up and ends at once).
void SetFilterDialogWindows(IFilterDialogWindows* windows);
/// The installed part, or null.
IFilterDialogWindows* CurrentFilterDialogWindows();

class TFilterDialog {
public:
    /// The dialog on graph, the chain of the file being opened; the caller keeps the chain.
    explicit TFilterDialog(IComponentChain& graph) : graph(&graph) {}

    /// Runs the dialog modally: sets it up and, unless it closed itself there, lets the
    /// window system run it until the user closes it.
    void Execute();
    /// Sets the caption and fills the list with the components that have options of their own;
    /// closes the dialog when the chain cannot be enumerated (with a message) or lists none.
    void SetupWindow();
    /// Command 1193: opens the property frame of the selected component and applies what the
    /// user changed there.
    void PropertiesCommand();

    /// The dialog's caption, set at setup.
    const std::string& Caption() const { return caption; }
    /// The dialog closed itself (at setup); the window system ends it.
    bool CloseRequested() const { return closePosted; }

    /// One line per listed component: its name.
    TListBox filterList{kIdFilterList};

private:
    /// The chain of the opened file; not owned.
    IComponentChain* graph;
    /// appTitle followed by " - filter properties".
    std::string caption;
    /// A close was posted to the dialog.
    bool closePosted = false;
};
