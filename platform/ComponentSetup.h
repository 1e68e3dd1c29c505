// How the readers open the components of an input with the options the user
// saved for them (platform/SavedComponentOptions.h): the demuxer at every open
// of the file, a decoder when it is opened.
#pragma once

#include "platform/AvOwners.h"

#include <string>

/// Opens path with the options saved for the demuxer named demuxer (the one the file was
/// found to need). Saved options the library refuses do not keep the file from opening: it is
/// then opened without them.
FormatContextPtr OpenSourceWithSavedOptions(const char* path, const std::string& demuxer);

/// Sets the options saved for codec on decoder (allocated for codec, not yet opened); a value
/// the library refuses is left out. Returns the number of options set.
int ApplySavedDecoderOptions(AVCodecContext* decoder, const AVCodec* codec);
