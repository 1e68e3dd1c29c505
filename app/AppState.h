// Process-wide application state: the product's names and the flags that keep
// long operations apart (there is one thread, so flags rather than locks).
#pragma once

#include <string>
#include <vector>

/// Product name and version: frame caption, profile section, default message caption.
inline constexpr const char* appTitle = "QUENBAR 2.02";
/// The version alone, for the About box.
inline constexpr const char* appVersion = "2.02";

/// Batch mode: every input becomes an output of its own (profile key "batch").
extern bool batchMode;
/// Open inputs with the decoder property pages (profile key "editFilters").
extern bool editFilters;
/// True only while the encoder module runs a job.
extern bool converting;
/// Stops a batch; depth conversion and resizing give up while it is set.
extern bool stopFlag;
/// Preview playback is running.
extern bool playing;
/// Asks the playback loop to stop.
extern bool stopPlayback;
/// Asks the playback loop to start over.
extern bool rewindPlayback;
/// The output pane follows every change of a per-input setting (box 1176).
extern bool autoRefreshOutput;
/// The window shows the extended panel: per-input settings, preview panes and playback
/// (profile key "extendedView").
extern bool extendedView;
/// DVD and SVCD outputs are flagged 16:9 when their first input is shown wide, else 4:3
/// (profile key "widescreen"; the menu's Widescreen check item).
extern bool widescreen;
/// A disc image is made after each successful Convert (profile key "discImage").
extern bool discImage;
/// The disc the rates of a disc image fill (profile key "discSize"; the menu's Disc size
/// items): "usual" (the type's usual disc), "dvd5", "dvd9", "cd74" or "cd80".
extern std::string discSize;
/// The width of a DVD's pictures: "auto", "full" or "half" (profile key "pictureSize"; the
/// menu's Picture width sets it).
extern std::string pictureSize;
/// The output type last chosen (profile key "type": "vcd", "svcd" or "dvd"): the type the
/// window starts with and a new input of a batch takes. 1 VCD, 3 SVCD, 4 DVD.
extern int lastOutputType;
/// The television standard last chosen (profile key "standard": "ntsc" or "pal").
extern bool lastStandardPal;
/// The projects last opened or saved, the latest first (profile keys "recentProject1" to
/// "recentProject4"); the File menu offers them.
extern std::vector<std::string> recentProjects;
/// How many projects recentProjects keeps.
inline constexpr int kRecentProjectCount = 4;
