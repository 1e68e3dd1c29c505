/*
 * Turns a component's options into an editable property grid and reads the edited values back as
 * text. The constructor walks the options, has MakeProperty choose an editor for each by its type,
 * attaches the text from HelpOf and stores the property at the option's index. Changes walks both
 * vectors by that same index, and ValueText converts each property's value to text for comparison
 * with the option's first value. MakeProperty and ValueText switch on the same types, so a new
 * editor in one needs its reading in the other.
 */
#include "gui/FilterPropertyFrame.h"

#include <wx/button.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/// Bounds beyond this are the limits of the type, not a range worth showing or checking.
constexpr double kLargestBound = 9.0e18;

// Completes the heading of the common options, as in "Options of every demuxer".
const char* RoleWords(ComponentRole role)
{
    switch (role) {
    case ComponentRole::kDemuxer:
        return "every demuxer";
    case ComponentRole::kVideoDecoder:
        return "every video decoder";
    case ComponentRole::kAudioDecoder:
        return "every audio decoder";
    }
    return "";
}

// Writes whole numbers without a fraction or exponent: 25.0 gives "25", while 0.5 takes the other
// branch and gives "0.5".
std::string NumberText(double value)
{
    char text[64];
    // The bound also protects the cast below: it lies under the largest long long, so a huge or
    // infinite value is left to the floating-point format.
    if (value == std::floor(value) && std::fabs(value) < kLargestBound)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// The help below the grid: the library's text, then the range or the named values and the default.
wxString HelpOf(const ComponentOption& option)
{
    std::string help = option.help;
    const bool numeric = option.type == OptionType::kInteger || option.type == OptionType::kFloat;
    // The range is told only when both ends are real bounds; MakeProperty, in contrast, applies
    // each end by itself.
    if (numeric && std::fabs(option.minimum) < kLargestBound && std::fabs(option.maximum) < kLargestBound)
        help += "\nRange: " + NumberText(option.minimum) + " to " + NumberText(option.maximum) + ".";
    if (!option.constants.empty()) {
        help += "\nNamed values:";
        for (const OptionConstant& constant : option.constants) {
            // Gives for example "fast (1)", or "fast (1: less work)" when the constant has a help
            // text.
            help += " " + constant.name + " (" + std::to_string(constant.value);
            if (!constant.help.empty())
                help += ": " + constant.help;
            help += ")";
        }
    }
    if (!option.defaultValue.empty())
        help += "\nDefault: " + option.defaultValue + ".";
    return wxString::FromUTF8(help);
}

// Makes the editor that suits the option's type, filled with its current value. The caller hands
// the result to the grid, which then owns it; name must be unique there, while label is what the
// user sees.
wxPGProperty* MakeProperty(const ComponentOption& option, const wxString& name)
{
    const wxString label = wxString::FromUTF8(option.name);
    // Used by the bool, choice, flags and integer cases; text that does not start with a number
    // reads as 0.
    const long long number = std::strtoll(option.value.c_str(), nullptr, 10);
    switch (option.type) {
    case OptionType::kBool: {
        auto* property = new wxBoolProperty(label, name, number != 0);
        property->SetAttribute(wxPG_BOOL_USE_CHECKBOX, true);
        return property;
    }
    case OptionType::kChoice:
    case OptionType::kFlags: {
        // Gathers the bits that have names. With constants 1, 2 and 4 this is 7: a flags value of
        // 5 leaves no bit over, but 9 leaves 8 and so gets the text editor.
        long long named = 0;
        for (const OptionConstant& constant : option.constants)
            named |= constant.value;
        // Bits that no name stands for would be lost by the flags editor: such a value is edited as text.
        if (option.type == OptionType::kFlags && (number & ~named) != 0)
            return new wxStringProperty(label, name, wxString::FromUTF8(option.value));
        wxPGChoices choices;
        bool known = false;
        for (const OptionConstant& constant : option.constants) {
            choices.Add(wxString::FromUTF8(constant.name), static_cast<int>(constant.value));
            known |= constant.value == number;
        }
        if (option.type == OptionType::kFlags)
            return new wxFlagsProperty(label, name, choices, static_cast<long>(number));
        // A value that none of the names stands for is offered as itself.
        if (!known)
            choices.Add(wxString::FromUTF8(option.value), static_cast<int>(number));
        return new wxEnumProperty(label, name, choices, static_cast<int>(number));
    }
    case OptionType::kInteger: {
        auto* property = new wxIntProperty(label, name, wxLongLong(number));
        // Each limit is set only if it is a real one, which also keeps the cast to long long
        // within range.
        if (std::fabs(option.minimum) < kLargestBound)
            property->SetAttribute(wxPG_ATTR_MIN, wxVariant(wxLongLong(static_cast<long long>(option.minimum))));
        if (std::fabs(option.maximum) < kLargestBound)
            property->SetAttribute(wxPG_ATTR_MAX, wxVariant(wxLongLong(static_cast<long long>(option.maximum))));
        return property;
    }
    case OptionType::kFloat: {
        auto* property = new wxFloatProperty(label, name, std::strtod(option.value.c_str(), nullptr));
        if (std::fabs(option.minimum) < kLargestBound)
            property->SetAttribute(wxPG_ATTR_MIN, option.minimum);
        if (std::fabs(option.maximum) < kLargestBound)
            property->SetAttribute(wxPG_ATTR_MAX, option.maximum);
        return property;
    }
    case OptionType::kText:
        break;
    }
    return new wxStringProperty(label, name, wxString::FromUTF8(option.value));
}

/// The value of property as the library reads it.
std::string ValueText(const ComponentOption& option, const wxPGProperty* property)
{
    const wxVariant value = property->GetValue();
    switch (option.type) {
    case OptionType::kBool:
        return value.GetBool() ? "1" : "0";
    case OptionType::kChoice:
    case OptionType::kFlags:
        // A flags value with unnamed bits was given a text property by MakeProperty, so its text
        // is returned as it stands instead of being read as a number.
        if (value.GetType() == "string")
            break;
        return std::to_string(value.GetLong());
    case OptionType::kInteger:
        // An integer property can hold its value as either a long or a long long, so the variant
        // is asked for its type before it is read.
        if (value.GetType() == "longlong")
            return std::to_string(value.GetLongLong().GetValue());
        return std::to_string(value.GetLong());
    case OptionType::kFloat: {
        char text[64];
        // Seventeen significant digits are enough for a double to be read back unchanged.
        std::snprintf(text, sizeof text, "%.17g", value.GetDouble());
        return text;
    }
    case OptionType::kText:
        break;
    }
    return std::string(property->GetValueAsString().utf8_str());
}

} // namespace

// Keeps its own copy of the options, so the caller's vector need not outlive the constructor and
// Changes can compare against the first values.
FilterPropertyFrame::FilterPropertyFrame(wxWindow* parent, const char* caption, const StreamComponent& component,
                                         const std::vector<ComponentOption>& shown)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxPoint(0, 0), wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      options(shown)
{
    grid = new wxPropertyGridManager(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(520, 460)),
                                     wxPG_DESCRIPTION | wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED);
    grid->AddPage();
    bool ownShown = false;
    bool commonShown = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const ComponentOption& option = options[i];
        // Each heading is added once, before the first option of its kind, and the grid puts what
        // is appended next under the latest heading. The own and the common options must therefore
        // each come as one block, or some would land under the wrong heading.
        if (!option.common && !ownShown) {
            grid->Append(new wxPropertyCategory(wxString::FromUTF8(component.name + " (" + component.description + ")")));
            ownShown = true;
        } else if (option.common && !commonShown) {
            grid->Append(new wxPropertyCategory(wxString::Format("Options of %s", RoleWords(component.role))));
            commonShown = true;
        }
        // Property names are unique in a grid; an option name may be both own and common.
        wxPGProperty* property = grid->Append(MakeProperty(option, wxString::Format("option%zu", i)));
        property->SetHelpString(HelpOf(option));
        // Added for every option without exception, since Changes pairs the two vectors by index.
        properties.push_back(property);
    }

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, FromDIP(8));
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    SetSizerAndFit(column);
    // The toolkit centres a dialog on its parent when it is shown; the frame belongs in the corner.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Lets the toolkit handle the event as well; the move is queued so that it comes after the
        // centring, and hiding the frame moves nothing.
        event.Skip();
        if (event.IsShown())
            CallAfter([this] { Move(0, 0); });
    });
}

// Reads the properties, which belong to the grid, so it can be called after ShowModal has returned
// but only while the frame still exists.
std::vector<OptionChange> FilterPropertyFrame::Changes() const
{
    std::vector<OptionChange> changes;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // A value the library could not report is shown empty and only changes when typed in.
        if (options[i].value.empty() && options[i].type != OptionType::kText
            && properties[i]->GetValue().GetType() != "string")
            continue;
        const std::string value = ValueText(options[i], properties[i]);
        // The comparison is of texts: a bool that came as "0" and is now ticked reads "1" and is
        // handed back under the option's name.
        if (value != options[i].value)
            changes.push_back({options[i].name, value});
    }
    return changes;
}
