// The dialog's control objects without a window system: each holds the state a
// real control would show (text, check mark, lines, enabled, visible) and is
// bound to its control id, so the window front end can mirror it and tests and
// quenbar-cli can drive the dialog's logic directly.
#pragma once

#include <string>
#include <vector>

/// Passed to a control of the extended set: the compact layout places none of them.
inline constexpr bool kAbsent = false;

class TControl {
public:
    explicit TControl(int id, bool present = true) : id(id), exists(present) {}
    virtual ~TControl() = default;

    int Id() const { return id; }
    /// The layout places the control; handlers read and write an absent control's value
    /// in the record field it mirrors instead.
    bool Exists() const { return exists; }
    /// Set by the window front end when it places (or takes away) the control.
    void SetExists(bool on) { exists = on; }
    bool IsEnabled() const { return enabled; }
    void Enable(bool on) { enabled = on; }
    bool IsVisible() const { return visible; }
    void Show(bool on) { visible = on; }

private:
    /// The control id of the dialog template.
    int id;
    /// The layout places the control.
    bool exists;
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
    /// The text beside the box, for boxes whose text the logic sets.
    const std::string& Caption() const { return caption; }
    void SetCaption(const std::string& text) { caption = text; }

private:
    /// The box carries its check mark.
    bool checked = false;
    /// What the box says; empty for boxes whose text the layout gives.
    std::string caption;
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
    /// Replaces the text of line index.
    void SetString(int index, const std::string& line)
    {
        if (index >= 0 && index < Count())
            lines[static_cast<std::size_t>(index)] = line;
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

/// A slider (scroll bar) over a range; the window front end reports the position
/// at the end of a scroll.
class TSlider : public TControl {
public:
    using TControl::TControl;

    void SetRange(int lower, int upper)
    {
        low = lower;
        high = upper;
    }
    int Lower() const { return low; }
    int Upper() const { return high; }
    int Position() const { return position; }
    void SetPosition(int value) { position = value; }

private:
    int low = 0;
    int high = 0;
    int position = 0;
};

/// An up-down control: a position inside its own range. A change arrives as the
/// position it had when notified plus the step the user asked for.
class TUpDown : public TSlider {
public:
    explicit TUpDown(int id, bool present = true) : TSlider(id, present) { SetRange(0, 100); }

    /// The change notification: the notified position and the step (usually +1 or -1).
    void Notify(int notifiedPosition, int step)
    {
        notified = notifiedPosition;
        delta = step;
    }
    int NotifiedPosition() const { return notified; }
    int Delta() const { return delta; }

private:
    /// The last change notification.
    int notified = 0;
    int delta = 0;
};
