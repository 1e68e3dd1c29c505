// A test hook: with QUENBAR_CONTROL_MAP naming a file, the frame writes there
// where each of its windows is, so that window tests can click a control by
// its id and check that nothing is cut off, at any font and scale.
#pragma once

#include <string>

class wxWindow;

/// The file named by QUENBAR_CONTROL_MAP, or empty when the hook is off.
std::string ControlMapPath();

/// One line per window of top and its children, in screen pixels of the X server (the
/// desktop's scale applied): "window" id name class x y width height bestWidth bestHeight
/// shown enabled focused, then a tab and the label, a tab and the tooltip, and for a list
/// a tab and its lines joined by '|'. The first line is "frame" x y width height minWidth
/// minHeight. The file is replaced whole, so a reader never sees half of it.
std::string ControlMapText(wxWindow* top);
void WriteControlMap(wxWindow* top, const std::string& path);
