// Messages of the media input that carry a path or a number.
#pragma once

/// Shows format with its one "%s" filled by path.
void ShowPathMessage(const char* format, const char* path, const char* caption);
/// Shows the refusal of one more input than the table holds.
void ShowMaxInputsMessage(const char* caption);
