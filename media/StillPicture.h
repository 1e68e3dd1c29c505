// One picture of a file, decoded apart from any conversion: a title's thumbnail
// from its own MPEG, or a menu's background from an image or a video.
#pragma once

#include "imaging/MenuArt.h"

#include <cstdint>
#include <string>

/// Decodes the picture fraction of the way into path's video (0: its first; a file whose
/// length is unknown, such as a single image, gives its first) into picture, at the size it
/// is shown. False, with the step and FFmpeg's reason in failure, when none decodes.
bool ReadStillPicture(const std::string& path, double fraction, ArtPicture& picture, std::string& failure);
/// Decodes frame number frame (from 0) of path's video into picture, as ReadStillPicture does.
bool ReadStillFrame(const std::string& path, int64_t frame, ArtPicture& picture, std::string& failure);
