// Disc images made from finished outputs: a DVD-Video ISO (dvdauthor, then
// genisoimage with UDF) or a Video CD / Super Video CD .cue + .bin (vcdimager,
// or vcdxbuild when a track needs entry points). Everything is written in a
// hidden folder beside the image, named after the image and the process that
// writes it, and moved into place only when complete, so a failure or a cancel
// leaves the MPEG outputs and nothing else, and a killed run's folder is
// removed by the next one.
#pragma once

#include "convert/DiscFit.h"
#include "convert/DiscMenu.h"
#include "platform/ToolRunner.h"

#include <cstdint>
#include <string>
#include <vector>

/// Longest ISO 9660 volume name.
inline constexpr std::size_t kMaxVolumeNameLength = 32;
/// Longest Video CD album id.
inline constexpr std::size_t kMaxAlbumIdLength = 16;

/// What DVD-Video and Video CD allow on one disc.
inline constexpr std::size_t kMaxDvdChapters = 99;   ///< Chapters of one title.
inline constexpr std::size_t kMaxDvdTitles = 99;     ///< Titles of one disc.
inline constexpr std::size_t kMaxDvdTitlesets = 99;  ///< Titlesets of one disc.
inline constexpr std::size_t kMaxCdTracks = 98;      ///< MPEG tracks beside the file system's.
inline constexpr std::size_t kMaxCdEntries = 500;    ///< Entry points of all tracks together.

/// What a DVD takes beside its VOBs, as dvdauthor and genisoimage write it: the file
/// systems and the disc's own IFO and BUP, each titleset's IFO and BUP, and the entries
/// the navigation tables hold for each navigation unit.
inline constexpr uint64_t kDvdFixedOverhead = 1024 * 1024;
inline constexpr uint64_t kDvdTitlesetOverhead = 48 * 1024;
inline constexpr uint64_t kDvdUnitOverhead = 16;
/// The rate, in bits per second, the navigation units of a DVD's bytes are counted at.
inline constexpr uint64_t kDvdOverheadBitRate = 6'000'000;

/// One title (DVD) or track (VCD, SVCD): its MPEG file and where its chapters or entry
/// points start, in output frames from its start (0 excluded: every title starts there).
struct DiscTitle {
    std::string file;
    std::vector<int64_t> chapterFrames;
    /// Display aspect of a DVD title, "4:3" or "16:9"; empty: the request's.
    std::string aspect{};
    /// The language of each audio track of a DVD title (two letters, "" where unknown); empty
    /// when not known, for dvdauthor to find the tracks itself.
    std::vector<std::string> audioLanguages{};
    /// Languages of a DVD title's subpicture streams, stream 0x20 first (two-letter codes,
    /// empty for unknown); none when it has no subpictures.
    std::vector<std::string> subpictureLanguages{};
    /// The 16 colours (0xRRGGBB) its subpictures are coded in; read only when it has some.
    std::vector<uint32_t> subpicturePalette{};
};

/// What one image is made of.
struct DiscRequest {
    /// kOutputVcd, kOutputSvcd or kOutputDvd.
    int outputType = 0;
    bool pal = true;
    /// Output frames per second, to turn chapter frames into times.
    double frameRate = 25.0;
    /// Display aspect of DVD titles that give none, "4:3" or "16:9".
    std::string aspect = "4:3";
    /// The titles, played one after another.
    std::vector<DiscTitle> titles;
    /// The image's name without extension: ".iso", or ".cue" and ".bin", are added.
    std::string imageBase;
    /// ISO 9660 volume name (see DiscVolumeName).
    std::string volume;
    /// Keep the DVD-Video folder, as imageBase + "_dvd" holding VIDEO_TS.
    bool keepFolder = false;
    /// The disc the image is for; no name: the type's usual disc (a DVD, an 80-minute CD).
    DiscRoom room{};
    /// The titles were coded at rates chosen to fill room: the image itself is measured
    /// against it, rather than the least the authoring is known to add.
    bool fitted = false;
    /// The menu the disc starts at; none when not made.
    DiscMenu menu{};
};

/// What making an image did.
struct DiscOutcome {
    bool made = false;
    /// The files written (the ISO, or the .cue and the .bin, and a kept folder).
    std::vector<std::string> files;
    /// Bytes of the image (the ISO, or the .bin).
    uint64_t imageBytes = 0;
    /// The one line that says why no image was made; empty when made.
    std::string message;
    bool cancelled = false;
};

/// Progress of the authoring: the step's name and its percentage (-1 when the tool tells none).
using DiscProgressHandler = std::function<void(const std::string& step, int percent)>;

/// text made a valid ISO 9660 volume name: upper case, characters other than A-Z, 0-9 and _
/// become _, at most 32 characters; "QUENBAR" when nothing is left.
std::string DiscVolumeName(const std::string& text);

/// The image's main file: imageBase + ".iso" for DVD, + ".cue" otherwise.
std::string DiscImageFile(const DiscRequest& request);

/// Bytes a DVD of titles of these sizes in titlesets titlesets takes beside them.
uint64_t DvdAuthoringOverhead(const std::vector<uint64_t>& sizes, std::size_t titlesets);

/// Empty when the titles fit the disc; otherwise the one line that says by how much they
/// do not, keeps the MPEG and suggests the split option. sizes are the titles' file sizes;
/// titlesets counts a DVD's titlesets. A Video CD track shorter than the format allows is
/// counted as padded to its shortest length.
std::string DiscCapacityMessage(int outputType, const std::vector<uint64_t>& sizes, const std::string& image,
                                std::size_t titlesets = 1, const DiscRoom& room = {});

/// Bytes an output of seconds of outputType's stream is expected to take at least, from the
/// module's rates: exact for a Video CD (a constant 75 sectors a second), and for SVCD and
/// DVD, coded at an average rate, nine tenths of what that average gives, so that an output
/// that might still fit is never refused before it is coded.
uint64_t LeastOutputBytes(int outputType, double seconds);

/// room, or the type's usual disc when it has no name.
DiscRoom DiscRoomOrUsual(int outputType, const DiscRoom& room);

/// Empty when outputs of these least sizes (see LeastOutputBytes) may fit the disc; otherwise
/// the line that says they cannot, told before anything is coded.
std::string DiscCapacityForecast(int outputType, const std::vector<uint64_t>& leastSizes, const std::string& image,
                                 std::size_t titlesets = 1, const DiscRoom& room = {});

/// The layout of a disc as far as the formats limit it.
struct DiscShape {
    /// kOutputVcd, kOutputSvcd or kOutputDvd.
    int outputType = 0;
    /// Chapters (DVD) or entry points (VCD, SVCD) of each title or track, its start included.
    std::vector<std::size_t> chaptersPerTitle;
    /// Titlesets of a DVD (one per run of titles of one display aspect).
    std::size_t titlesets = 1;
    /// Some chapters come every so many minutes, not only where the inputs start.
    bool timedChapters = false;
};

/// Empty when the formats allow shape; otherwise the one line that names the limit and what
/// would fit. image is the image's main file.
std::string DiscLimitMessage(const DiscShape& shape, const std::string& image);

/// Empty when the image's files can be made at imageBase: none of them is a folder, a cue
/// sheet can name the .bin, and a DVD-Video folder to keep is not there yet; otherwise the
/// one line that says why not.
std::string DiscNameMessage(int outputType, const std::string& imageBase, bool keepFolder);

/// Makes a new work folder beside the image at imageBase, named as the authoring's own so
/// that a killed run's is removed by the next; empty when none can be made. The caller
/// removes it with what it holds.
std::string MakeWorkFolder(const std::string& imageBase);

/// Removes the work folders that authoring an image at imageBase left when its process was
/// killed: those whose name carries the id of a process that is gone.
void RemoveStaleWorkFolders(const std::string& imageBase);

// The tools run in a work folder where the titles are linked as title01.mpg, title02.mpg ...:
// the control files and command lines name those, never the titles' own files.

/// The name of the palette file of title index (from 0) in the work folder, which a title
/// with subpictures names.
std::string TitlePaletteName(std::size_t index);
/// The palette file of a title: 16 lines of six hexadecimal digits, red, green, blue.
std::string SubpicturePaletteText(const std::vector<uint32_t>& palette);

/// The dvdauthor control file that writes the DVD-Video folder into destination.
std::string DvdAuthorXml(const DiscRequest& request, const std::string& destination);
/// The vcdxbuild control file of the request (entry points at the chapter frames).
std::string VcdxbuildXml(const DiscRequest& request);
/// The vcdimager command line that writes cue and bin (no entry points).
std::vector<std::string> VcdimagerArguments(const DiscRequest& request, const std::string& cue,
                                            const std::string& bin);

/// Makes the image: checks the tools and the capacity, authors in a hidden folder beside the
/// image, and moves the result into place. cancelled is asked while the tools run.
DiscOutcome MakeDiscImage(const DiscRequest& request, const DiscProgressHandler& progress = {},
                          const ToolCancelCheck& cancelled = {});
