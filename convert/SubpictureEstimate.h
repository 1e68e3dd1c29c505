// The bytes a DVD job's subpicture streams are expected to take before they are drawn: the
// rates of a disc are chosen, and its use told, without drawing a film's subtitles.
#pragma once

#include "convert/JobPlan.h"
#include "convert/SubtitleTracks.h"

#include <cstdint>
#include <string>

/// Bytes of the subpicture unit a text event of characters characters is expected to take:
/// its run-length coded rows as libass draws a DVD's text in the default style, with the
/// unit's control bytes. The rows of a line are coded by the edges of its letters, so the
/// bytes follow the characters rather than the lines.
uint64_t TextUnitBytes(int characters);

/// The characters a text event shows: its text without override blocks and line breaks, a
/// character of several UTF-8 bytes counted once. line is the event's ASS dialogue line.
int TextEventCharacters(const std::string& line);

/// Bytes of the packs the subpicture streams of plan's inputs take on a DVD (see
/// SubpicturePackBytes): each text event its unit, each picture the source's packet scaled
/// to the frame, counted where the plan shows the source. Sources that cannot be read count
/// nothing; nothing is shown.
uint64_t EstimatedSubpictureBytes(const JobPlan& plan, const SubtitleOptions& options);
