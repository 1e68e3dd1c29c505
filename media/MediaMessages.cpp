#include "media/MediaMessages.h"

#include "app/UserPrompt.h"
#include "media/MediaFileTable.h"

#include <cstdio>
#include <string>

void ShowPathMessage(const char* format, const char* path, const char* caption)
{
    const int length = std::snprintf(nullptr, 0, format, path);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, path);
    ShowMessage(text.c_str(), caption);
}

void ShowMaxInputsMessage(const char* caption)
{
    char text[96];
    std::snprintf(text, sizeof text, kMaxInputsMessage, kMaxInputs);
    ShowMessage(text, caption);
}
