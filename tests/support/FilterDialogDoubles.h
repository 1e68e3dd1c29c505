// The filter dialog's doubles: windows that record what the dialog shows and
// play a script in place of the user, and a chain of components whose every
// answer a test sets. The windows install themselves for their lifetime.
#pragma once

#include "platform/ComponentOptions.h"
#include "dialog/TFilterDialog.h"

#include <functional>
#include <string>
#include <vector>

class RecordingFilterWindows final : public IFilterDialogWindows {
public:
    RecordingFilterWindows() : previous(CurrentFilterDialogWindows()) { SetFilterDialogWindows(this); }
    ~RecordingFilterWindows() override { SetFilterDialogWindows(previous); }
    RecordingFilterWindows(const RecordingFilterWindows&) = delete;
    RecordingFilterWindows& operator=(const RecordingFilterWindows&) = delete;

    void RunModal(TFilterDialog& dialog) override
    {
        ++modalRuns;
        caption = dialog.Caption();
        lines.clear();
        for (int i = 0; i < dialog.filterList.Count(); ++i)
            lines.push_back(dialog.filterList.Line(i));
        if (user)
            user(dialog);
    }

    bool ShowPropertyFrame(const char* frameCaption, const StreamComponent& component,
                           const std::vector<ComponentOption>& options, std::vector<OptionChange>& changes) override
    {
        frames.push_back({frameCaption, component, options});
        if (!confirmFrame)
            return false;
        changes = frameChanges;
        return true;
    }

    /// One property frame as it was shown.
    struct Frame {
        std::string caption;
        StreamComponent component;
        std::vector<ComponentOption> options;
    };

    /// What the user does while the dialog runs (select lines, press Properties).
    std::function<void(TFilterDialog&)> user;
    /// The property frame is confirmed with these changes; otherwise it is cancelled.
    bool confirmFrame = false;
    std::vector<OptionChange> frameChanges;

    /// Times the dialog ran modally, with the caption and lines of the last run.
    int modalRuns = 0;
    std::string caption;
    std::vector<std::string> lines;
    /// Every property frame shown.
    std::vector<Frame> frames;

private:
    /// The windows installed before these.
    IFilterDialogWindows* previous;
};

/// A chain whose components and failures a test sets.
class ScriptedComponentChain final : public IComponentChain {
public:
    struct Part {
        StreamComponent component;
        bool hasOptions = true;
        std::vector<ComponentOption> options;
    };

    bool EnumComponents(std::vector<StreamComponent>& components) override
    {
        components.clear();
        if (enumerationFails)
            return false;
        for (const Part& part : parts)
            components.push_back(part.component);
        return true;
    }
    bool FindComponentByName(const std::string& name, StreamComponent& component) override
    {
        for (const Part& part : parts)
            if (part.component.name == name) {
                component = part.component;
                return true;
            }
        return false;
    }
    bool HasOptions(const StreamComponent& component) override
    {
        const Part* part = Find(component.name);
        return part && part->hasOptions;
    }
    bool GetOptions(const StreamComponent& component, std::vector<ComponentOption>& options) override
    {
        const Part* part = Find(component.name);
        if (!part || optionsFail)
            return false;
        options = part->options;
        return true;
    }
    bool SetOptions(const StreamComponent& component, const std::vector<OptionChange>& changes,
                    std::vector<OptionChange>& accepted, std::string& refusal) override
    {
        setCalls.push_back(changes);
        accepted.clear();
        refusal.clear();
        for (const OptionChange& change : changes) {
            if (change.value == refusedValue)
                refusal += change.name + "=" + change.value + ": Invalid argument\n";
            else
                accepted.push_back(change);
        }
        return refusal.empty();
    }

    /// Adds a component of that name and role; returns it for more settings.
    Part& Add(const std::string& name, ComponentRole role, bool hasOptions = true)
    {
        Part part;
        part.component.name = name;
        part.component.libraryName = name;
        part.component.role = role;
        part.hasOptions = hasOptions;
        parts.push_back(part);
        return parts.back();
    }

    std::vector<Part> parts;
    bool enumerationFails = false;
    bool optionsFail = false;
    /// Values equal to this are refused by SetOptions.
    std::string refusedValue = "refused";
    /// The changes of every SetOptions call.
    std::vector<std::vector<OptionChange>> setCalls;

private:
    const Part* Find(const std::string& name) const
    {
        for (const Part& part : parts)
            if (part.component.name == name)
                return &part;
        return nullptr;
    }
};
