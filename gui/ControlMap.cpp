/*
 * Turns a window tree into text: a line for the top window, then one for each descendant, parents
 * before children, with nested top-level windows left out. ControlMapText starts the walk,
 * Describe recurses, and WriteControlMap stores the result by way of a temporary file.
 */
#include "gui/ControlMap.h"

#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>
#include <wx/tooltip.h>
#include <wx/window.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

/// Tabs and line breaks would end a field or the line.
std::string OneLine(const wxString& text)
{
    // Replacing single bytes cannot damage UTF-8, whose multi-byte characters contain no ASCII
    // bytes.
    std::string line(text.utf8_str());
    for (char& c : line)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return line;
}

void Describe(std::ostringstream& out, wxWindow* window, double scale)
{
    const wxRect rect = window->GetScreenRect();
    const wxSize best = window->GetBestSize();
    // Rounds positive values to the nearest pixel: 101 at scale 1.5 is 151.5 and becomes 152.
    auto px = [scale](int value) { return static_cast<long>(value * scale + 0.5); };
    std::string name(window->GetName().utf8_str());
    // Spaces separate the fields before the first tab, so an empty name would shift those after
    // it.
    if (name.empty())
        name = "-";
    out << "window " << window->GetId() << ' ' << name << ' ' << OneLine(window->GetClassInfo()->GetClassName()) << ' '
        << px(rect.x) << ' ' << px(rect.y) << ' ' << px(rect.width) << ' ' << px(rect.height) << ' '
        << px(best.x) << ' ' << px(best.y) << ' ' << (window->IsShownOnScreen() ? 1 : 0) << ' '
        << (window->IsEnabled() ? 1 : 0) << ' ' << (wxWindow::FindFocus() == window ? 1 : 0) << '\t';
    if (auto* bar = dynamic_cast<wxStatusBar*>(window))
        out << OneLine(bar->GetStatusText());
    else
        out << OneLine(window->GetLabel());
    out << '\t' << OneLine(window->GetToolTipText());
    if (auto* list = dynamic_cast<wxListBox*>(window)) {
        // Written for an empty list too, which tells it from a window that is no list.
        out << '\t';
        for (unsigned i = 0; i < list->GetCount(); ++i)
            out << (i ? "|" : "") << OneLine(list->GetString(i));
    }
    out << '\n';
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            Describe(out, child, scale);
}

} // namespace

std::string ControlMapPath()
{
    const char* path = std::getenv("QUENBAR_CONTROL_MAP");
    return path ? path : "";
}

std::string ControlMapText(wxWindow* top)
{
    const double scale = top->GetContentScaleFactor();
    auto px = [scale](int value) { return static_cast<long>(value * scale + 0.5); };
    std::ostringstream out;
    const wxRect rect = top->GetScreenRect();
    const wxSize least = top->GetMinSize();
    out << "frame " << px(rect.x) << ' ' << px(rect.y) << ' ' << px(rect.width) << ' ' << px(rect.height) << ' '
        << px(least.x) << ' ' << px(least.y) << '\n';
    for (wxWindow* child : top->GetChildren())
        if (!child->IsTopLevel())
            Describe(out, child, scale);
    return out.str();
}

void WriteControlMap(wxWindow* top, const std::string& path)
{
    const std::string text = ControlMapText(top);
    // Beside the target, so that the rename stays within one file system.
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may fail to reach the disk only at the close, so both results count; after a
    // failure the previous map stays in place.
    if (std::fclose(file) == 0 && written)
        std::rename(partial.c_str(), path.c_str());
}
