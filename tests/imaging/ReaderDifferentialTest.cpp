// Every reader against independent encoders and decoders: ImageMagick, netpbm
// and FFmpeg write the files at test time, and our decode must equal theirs.
#include "ImagingFixtures.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// A plain pointer constant is ready before any dynamic initialisation, so the tables below can use
// it while they are being built.
const char* const kConvert = "/usr/bin/convert";

// One file format variant and the two outside commands around it: encode writes the file,
// reference decodes that same file, and the reader's result is held against the reference. Words
// in braces are filled in by Expand.
struct DifferentialCase {
    // Becomes part of the test name and of the file names in the common folder, so it must be
    // unique and made of letters and digits.
    const char* name;
    /// Writes {out} from one of the prepared sources ({src}, {wide}, {q2}, {q16}, {q200}, {grey}).
    std::vector<std::string> encode;
    /// The encoder writes the file to its standard output.
    bool encodeToStdout;
    /// Writes the reference picture of {out} as a PNM to standard output.
    std::vector<std::string> reference;
    int format;
    // The depth stored in the file, which stays the expected value even though the picture is
    // converted to 32 bits for the comparison.
    int sourceBits;
    /// Largest difference per channel: 0, or 8 where the file keeps 5-bit channels
    /// that we widen by a shift and the reference by scaling.
    int tolerance;
};

// Keeps GoogleTest's failure output to the case name.
void PrintTo(const DifferentialCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Magick(std::vector<std::string> args)
{
    args.insert(args.begin(), kConvert);
    return args;
}

// The reference commands must stand above kCases, which copies them: objects in one source file
// are initialised in the order of their definitions. Depth 8 keeps maxval within the 255 that
// ReadPnm accepts.
const std::vector<std::string> kMagickRef = {kConvert, "{out}", "-depth", "8", "ppm:-"};
// The [0] selects the first frame, the one the reader is expected to deliver from an animated GIF.
const std::vector<std::string> kFirstFrameRef = {kConvert, "{out}[0]", "-depth", "8", "ppm:-"};
const std::vector<std::string> kTgaRef = {"tgatoppm", "{out}"};
const std::vector<std::string> kPcxRef = {"pcxtoppm", "{out}"};

// The tolerance is 8 for the two 16-bit BMP cases and the 16-bit Targa colour map, and 0
// elsewhere. A full 5-bit channel shows why: 31 shifted left by 3 is 248, while scaling gives 255,
// a difference of 7.
const DifferentialCase kCases[] = {
    {"BmpOs2Truecolor", Magick({"{src}", "BMP2:{out}"}), false, kMagickRef, kFormatBmp, 24, 0},
    {"BmpOs2Palette", Magick({"{q200}", "-type", "palette", "BMP2:{out}"}), false, kMagickRef, kFormatBmp, 8, 0},
    {"Bmp1Bit", Magick({"{src}", "-type", "bilevel", "BMP3:{out}"}), false, kMagickRef, kFormatBmp, 1, 0},
    {"Bmp4Bit", Magick({"{src}", "-colors", "16", "-compress", "none", "BMP3:{out}"}), false, kMagickRef, kFormatBmp, 4, 0},
    {"Bmp8Bit", Magick({"{src}", "-colors", "200", "-compress", "none", "BMP3:{out}"}), false, kMagickRef, kFormatBmp, 8, 0},
    {"BmpRle8", Magick({"{wide}", "-colors", "200", "-compress", "RLE", "BMP3:{out}"}), false, kMagickRef, kFormatBmp, 8, 0},
    {"Bmp24Bit", Magick({"{src}", "BMP3:{out}"}), false, kMagickRef, kFormatBmp, 24, 0},
    {"Bmp16Bit555", {"ffmpeg", "-v", "error", "-y", "-i", "{src}", "-pix_fmt", "rgb555le", "-c:v", "bmp", "-f", "image2", "{out}"}, false,
     kMagickRef, kFormatBmp, 16, 8},
    {"Bmp16BitFields565", {"ffmpeg", "-v", "error", "-y", "-i", "{src}", "-pix_fmt", "rgb565le", "-c:v", "bmp", "-f", "image2", "{out}"}, false,
     kMagickRef, kFormatBmp, 16, 8},
    {"Bmp32Bit", {"ffmpeg", "-v", "error", "-y", "-i", "{src}", "-pix_fmt", "bgra", "-c:v", "bmp", "-f", "image2", "{out}"}, false,
     kMagickRef, kFormatBmp, 32, 0},
    {"Gif2Colors", Magick({"{src}", "-colors", "2", "GIF:{out}"}), false, kMagickRef, kFormatGif, 1, 0},
    {"Gif16Colors", Magick({"{src}", "-colors", "16", "GIF:{out}"}), false, kMagickRef, kFormatGif, 4, 0},
    {"Gif256Colors", Magick({"{src}", "-colors", "256", "GIF:{out}"}), false, kMagickRef, kFormatGif, 8, 0},
    {"GifInterlaced", Magick({"{src}", "-colors", "64", "-interlace", "GIF", "GIF:{out}"}), false, kMagickRef,
     kFormatGif, 8, 0},
    {"GifFirstOfSeveralFrames", Magick({"{src}", "(", "{src}", "-negate", ")", "-colors", "64", "GIF:{out}"}), false,
     kFirstFrameRef, kFormatGif, 8, 0},
    {"TargaColorMapped", {"ppmtotga", "-cmap", "-norle", "{q200}"}, true, kTgaRef, kFormatTarga, 8, 0},
    {"TargaColorMappedRle", {"ppmtotga", "-cmap", "{q200}"}, true, kTgaRef, kFormatTarga, 8, 0},
    {"TargaColorMap16Bit", {"ppmtotga", "-cmap16", "-norle", "{q200}"}, true, kTgaRef, kFormatTarga, 8, 8},
    {"TargaGrey", {"ppmtotga", "-mono", "-norle", "{grey}"}, true, kTgaRef, kFormatTarga, 8, 0},
    {"TargaGreyRle", {"ppmtotga", "-mono", "{grey}"}, true, kTgaRef, kFormatTarga, 8, 0},
    {"Targa24Bit", {"ppmtotga", "-rgb", "-norle", "{src}"}, true, kTgaRef, kFormatTarga, 24, 0},
    {"Targa24BitRle", {"ppmtotga", "-rgb", "{src}"}, true, kTgaRef, kFormatTarga, 24, 0},
    {"Pcx1Bit", {"ppmtopcx", "{q2}"}, true, kPcxRef, kFormatPcx, 1, 0},
    {"Pcx4BitPlanes", {"ppmtopcx", "{q16}"}, true, kPcxRef, kFormatPcx, 4, 0},
    {"Pcx4BitPacked", {"ppmtopcx", "-packed", "{q16}"}, true, kPcxRef, kFormatPcx, 4, 0},
    {"Pcx8Bit", {"ppmtopcx", "{q200}"}, true, kPcxRef, kFormatPcx, 8, 0},
    {"Pcx24BitPlanes", {"ppmtopcx", "-24bit", "{src}"}, true, kPcxRef, kFormatPcx, 24, 0},
    {"Pcx24BitMagick", Magick({"{src}", "PCX:{out}"}), false, kMagickRef, kFormatPcx, 24, 0},
    {"JpegColor", Magick({"{src}", "-quality", "85", "JPEG:{out}"}), false, kMagickRef, kFormatJpeg, 24, 0},
    {"JpegGrey", Magick({"{grey}", "-colorspace", "Gray", "JPEG:{out}"}), false, kMagickRef, kFormatJpeg, 8, 0},
    {"JpegProgressive", Magick({"{src}", "-interlace", "JPEG", "JPEG:{out}"}), false, kMagickRef, kFormatJpeg, 24, 0},
};

/// Makes the pictures every case encodes into folder.
void MakeSourcePictures(const std::string& folder)
{
    const auto file = [&](const std::string& name) { return folder + "/" + name; };
    // An odd size, so that every depth has row padding; plasma gives every
    // channel its own values, so swapped channels show.
    ASSERT_EQ(RunProgram({kConvert, "-seed", "7", "-size", "37x23", "plasma:fractal", "-depth", "8",
                          file("src.ppm")})
                  .exitCode,
              0);
    // ImageMagick run-length encodes the row padding as pixels, which this
    // reader carries into the next row; a width of whole words has none.
    ASSERT_EQ(RunProgram({kConvert, "-seed", "7", "-size", "40x23", "plasma:fractal", "-depth", "8",
                          file("wide.ppm")})
                  .exitCode,
              0);
    // The netpbm tools write their result to standard output, so it is sent to the named file.
    const auto into = [&](const std::string& name) { return ChildOptions{.outputFile = file(name)}; };
    // The colour limits of 2, 16 and 200 let the palette encoders store 1, 4 and 8 bits per pixel
    // without reducing colours themselves.
    ASSERT_EQ(RunProgram({"pnmquant", "2", file("src.ppm")}, into("q2.ppm")).exitCode, 0);
    ASSERT_EQ(RunProgram({"pnmquant", "16", file("src.ppm")}, into("q16.ppm")).exitCode, 0);
    ASSERT_EQ(RunProgram({"pnmquant", "200", file("src.ppm")}, into("q200.ppm")).exitCode, 0);
    ASSERT_EQ(RunProgram({"ppmtopgm", file("src.ppm")}, into("grey.pgm")).exitCode, 0);
}

/// The pictures the cases share, made once per build of the suite; each case writes its own
/// files into a folder of the test process.
const SharedFixtureSet kSources("reader-sources", [](const std::string& folder) {
    MakeSourcePictures(folder);
    return true;
});

class ReaderDifferential : public ::testing::TestWithParam<DifferentialCase> {
protected:
    static void SetUpTestSuite()
    {
        // One folder serves all cases of the process; file names built from the case name keep
        // them apart.
        folder = std::make_unique<TempFolder>();
        ASSERT_FALSE(kSources.Folder().empty());
    }
    // Destroys the folder object after the last case instead of leaving it to static destruction
    // at exit.
    static void TearDownTestSuite() { folder.reset(); }

    // Fills the placeholders of a command: with out = "a.img", "BMP3:{out}" becomes "BMP3:a.img"
    // and "{out}[0]" becomes "a.img[0]". Arguments without a placeholder pass through unchanged.
    static std::vector<std::string> Expand(const std::vector<std::string>& args, const std::string& out)
    {
        std::vector<std::string> result;
        for (std::string a : args) {
            for (const char* name : {"src", "wide", "q2", "q16", "q200", "grey", "out"}) {
                // The closing brace belongs to the key, so {q2} does not match the start of
                // {q200}.
                std::string key = std::string("{") + name + "}";
                // The file names must agree with those MakeSourcePictures writes; grey is the one
                // source with a .pgm ending.
                std::string value = std::string(name) == "out"    ? out
                                    : std::string(name) == "grey" ? kSources.File("grey.pgm")
                                                                  : kSources.File(std::string(name) + ".ppm");
                // Searches again from the start after each replacement, so repeated placeholders
                // are filled too. The loop ends only because an inserted path does not contain the
                // key itself.
                for (std::size_t at; (at = a.find(key)) != std::string::npos;)
                    a.replace(at, key.size(), value);
            }
            result.push_back(a);
        }
        return result;
    }

    static std::unique_ptr<TempFolder> folder;
};

// A static member that is not inline needs this definition outside the class.
std::unique_ptr<TempFolder> ReaderDifferential::folder;

TEST_P(ReaderDifferential, DecodesLikeTheReferenceDecoder)
{
    const DifferentialCase& c = GetParam();
    // The neutral ending gives no hint of the format, so the reader has to recognise the file by
    // its content.
    std::string file = folder->File(std::string(c.name) + ".img");
    std::string refFile = folder->File(std::string(c.name) + ".ref.ppm");
    std::vector<std::string> encode = Expand(c.encode, file);
    // Encoders that write to standard output have it captured in the picture file; the others name
    // {out} among their own arguments.
    ASSERT_EQ(RunProgram(encode, {.outputFile = c.encodeToStdout ? file : ""}).exitCode, 0) << encode[0];
    // The reference comes from the encoded file, not from the source picture. Losses from JPEG or
    // colour reduction are therefore in both pictures and do not count as differences.
    ASSERT_EQ(RunProgram(Expand(c.reference, file), {.outputFile = refFile}).exitCode, 0);
    RgbImage expected = ReadPnm(refFile);
    // ReadPnm reports a file it cannot use by width 0; without this stop, the comparison would
    // have no reference.
    ASSERT_GT(expected.width, 0);

    TFullDib dib(nullptr);
    dib.ErrorText[0] = '\0';
    int result = 0;
    RgbImage actual = LoadPicture(dib, file, &result);
    ASSERT_NE(result, 0) << dib.ErrorText;
    // A load can succeed and still leave a warning in the text, so success alone is not enough.
    EXPECT_STREQ(dib.ErrorText, "");
    EXPECT_EQ(dib.Format, c.format);
    EXPECT_EQ(dib.SourceBitsPerPixel, c.sourceBits);
    // Both sizes must agree before the loop, which uses one index for both vectors. A failed
    // conversion to 32 bits also stops here, because it leaves the width at 0.
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < actual.rgb.size(); ++i) {
        // The bytes are widened to int before subtracting, so the difference can be negative and
        // std::abs is needed.
        int diff = std::abs(actual.rgb[i] - expected.rgb[i]);
        // The strict comparison keeps the first of several equally large differences, the one
        // nearest the top left.
        if (diff > worst) {
            worst = diff;
            worstAt = i;
        }
    }
    // Three bytes make a pixel, so worstAt 100 is reported as pixel 33, channel 1 (green). Pixels
    // count from the top left, row after row.
    EXPECT_LE(worst, c.tolerance) << "pixel " << worstAt / 3 << " channel " << worstAt % 3 << ": ours "
                                  << int(actual.rgb[worstAt]) << ", reference " << int(expected.rgb[worstAt]);
}

// Names each test after its case instead of a running number, so one format can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Encoders, ReaderDifferential, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
