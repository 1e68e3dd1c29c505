// Languages as a DVD names them: the two-letter codes of ISO 639-1, which the
// disc's information files hold, from the codes media files tag their streams
// with (mostly the three-letter ones of ISO 639-2, in either of their forms).
#pragma once

#include <string>

/// The two-letter code of the language tag names ("ger", "deu", "de", "en-US" all give "de" or
/// "en"); empty when tag names no language that has one ("und", "mul", "", or an unknown code),
/// so that an unknown language stays unknown.
std::string DiscLanguageCode(const std::string& tag);
