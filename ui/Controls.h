// The dialog's control objects without a window system: each holds the state a
// real control would show (text, check mark, lines, enabled, visible) and is
// bound to its control id, so the window front end can mirror it and tests and
// quenbar-cli can drive the dialog's logic directly.
#pragma once

#include <string>
#include <vector>

class TControl {
public:
    explicit TControl(int id) : id(id) {}
    virtual ~TControl() = default;

    int Id() const { return id; }
    bool IsEnabled() const { return enabled; }
    void Enable(bool on) { enabled = on; }
    bool IsVisible() const { return visible; }
    void Show(bool on) { visible = on; }

private:
    /// The control id of the dialog template.
    int id;
    /// The control takes input.
    bool enabled = true;
    /// The control is shown.
    bool visible = true;
};

class TButton : public TControl {
public:
    using TControl::TControl;
};

class TEdit : public TControl {
public:
    using TControl::TControl;

    void SetText(const std::string& value) { text = value; }
    /// What the user typed or pasted. An edit that takes digits only refuses text with
    /// anything else ("-5", "1e3") and keeps what it held: false then.
    bool EnterText(const std::string& value)
    {
        if (digitsOnly && value.find_first_not_of("0123456789") != std::string::npos)
            return false;
        text = value;
        return true;
    }
    bool TakesDigitsOnly() const { return digitsOnly; }
    void SetDigitsOnly(bool on) { digitsOnly = on; }
    const std::string& GetText() const { return text; }
    /// At most maxChars characters of the text, as a fixed-size read returns them.
    std::string GetText(std::size_t maxChars) const { return text.substr(0, maxChars); }
    void Clear() { text.clear(); }

private:
    /// What the edit holds.
    std::string text;
    /// The edit's style admits digits only.
    bool digitsOnly = false;
};

class TCheckBox : public TControl {
public:
    using TControl::TControl;

    bool IsChecked() const { return checked; }
    void SetChecked(bool on) { checked = on; }

private:
    /// The box carries its check mark.
    bool checked = false;
};

/// A radio button; the dialog checks one of a group and unchecks the others.
class TRadioButton : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
};

class TListBox : public TControl {
public:
    using TControl::TControl;

    /// Appends a line and returns its index.
    int AddString(const std::string& line)
    {
        lines.push_back(line);
        return static_cast<int>(lines.size()) - 1;
    }
    void InsertString(const std::string& line, int index)
    {
        if (index < 0 || index > Count())
            index = Count();
        lines.insert(lines.begin() + index, line);
    }
    void DeleteString(int index)
    {
        if (index >= 0 && index < Count())
            lines.erase(lines.begin() + index);
        if (selection >= Count())
            selection = Count() - 1;
    }
    void ClearList()
    {
        lines.clear();
        selection = -1;
        horizontalExtent = 0;
    }
    int Count() const { return static_cast<int>(lines.size()); }
    const std::string& Line(int index) const { return lines.at(static_cast<std::size_t>(index)); }
    int GetSelIndex() const { return selection; }
    void SetSelIndex(int index) { selection = (index >= 0 && index < Count()) ? index : -1; }
    int GetHorizontalExtent() const { return horizontalExtent; }
    void SetHorizontalExtent(int extent) { horizontalExtent = extent; }

private:
    /// One line per input, in record order.
    std::vector<std::string> lines;
    /// The selected line, or -1.
    int selection = -1;
    /// Scrollable width in pixels.
    int horizontalExtent = 0;
};
