// Messages and message pumping for the window front end.
#pragma once

#include "app/UserPrompt.h"

class wxWindow;

class WxUserPrompt final : public IUserPrompt {
public:
    /// Boxes are owned by owner (the main dialog's panel), or have no owner when null.
    explicit WxUserPrompt(wxWindow* owner) : owner(owner) {}

    void Message(const char* text, const char* caption) override;
    void Pump() override;

private:
    /// The window that owns every message box.
    wxWindow* owner;
};
