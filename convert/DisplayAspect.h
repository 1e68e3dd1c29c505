// The shape a job's pictures are shown with: 4:3, 16:9, or chosen from the job's
// first input. DVD and SVCD can be flagged either way; VCD is always 4:3.
#pragma once

struct MediaFileRecord;

/// What the user asked for.
enum class AspectChoice : int {
    kStandard = 0,   ///< Always 4:3.
    kWide = 1,       ///< 16:9 on DVD and SVCD.
    kAutomatic = 2,  ///< 16:9 on DVD and SVCD when the first input is shown wide.
};

/// Reads "4:3", "16:9" or "auto"; false for anything else.
bool ParseAspectChoice(const char* text, AspectChoice& choice);

/// A picture is shown wide when it is at least 1.6 times as wide as high.
inline constexpr int kWideShapeNum = 8;
inline constexpr int kWideShapeDen = 5;

/// True when the picture of record, as it is shown (rotation and pixel shape applied), is
/// at least 1.6 times as wide as high. An image list is judged by its first image.
bool ShownWide(const MediaFileRecord& record);

/// The display aspect (kDisplayAspect4x3 or kDisplayAspect16x9) of a job of outputType
/// whose first input is first.
int ChooseDisplayAspect(AspectChoice choice, int outputType, const MediaFileRecord& first);
