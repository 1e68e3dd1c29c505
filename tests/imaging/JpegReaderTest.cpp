// The JPEG reader's use of the library: colour spaces, progressive files,
// where warnings and errors go, and cut or broken files.
#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

namespace {

class JpegReader : public ::testing::Test {
protected:
    /// Encodes a plasma picture with ImageMagick, with extra options.
    std::string Encode(const std::string& name, std::vector<std::string> options)
    {
        std::string path = folder.File(name);
        std::vector<std::string> argv = {"/usr/bin/convert", "-seed", "5", "-size", "40x30", "plasma:fractal"};
        // The options follow the source picture on the command line, so ImageMagick applies them
        // to the finished plasma.
        argv.insert(argv.end(), options.begin(), options.end());
        // The prefix fixes the output format whatever ending the name has.
        argv.push_back("JPEG:" + path);
        EXPECT_EQ(RunProgram(argv).exitCode, 0);
        return path;
    }

    TempFolder folder;
};

struct ColorSpaceCase {
    const char* name;
    std::vector<std::string> options;
    int bits;
    int colorSpace;
    bool progressive;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the case.
void PrintTo(const ColorSpaceCase& c, std::ostream* os) { *os << c.name; }

const ColorSpaceCase kColorSpaces[] = {
    {"Color", {}, 24, JCS_YCbCr, false},
    {"Grey", {"-colorspace", "Gray"}, 8, JCS_GRAYSCALE, false},
    {"Progressive", {"-interlace", "JPEG"}, 24, JCS_YCbCr, true},
};

class JpegColorSpace : public JpegReader, public ::testing::WithParamInterface<ColorSpaceCase> {};

TEST_P(JpegColorSpace, ReportsWhatTheFileHolds)
{
    const ColorSpaceCase& c = GetParam();
    std::string path = Encode("picture.jpg", c.options);
    TFullDib dib(nullptr);
    // Starts from the opposite of the expected value, so the check below passes only if the reader
    // sets the flag itself.
    dib.Interlaced = !c.progressive;
    ASSERT_NE(dib.Load(path.c_str()), 0) << dib.ErrorText;
    EXPECT_EQ(dib.BitsPerPixel, c.bits);
    EXPECT_EQ(dib.SourceBitsPerPixel, c.bits);
    EXPECT_EQ(dib.JpegColorSpace, c.colorSpace);
    EXPECT_EQ(dib.Interlaced, c.progressive);
    // A grey file is kept as 8-bit indices, so its colour table must map each level to itself;
    // entry 77 is the sample.
    if (c.bits == 8) {
        RgbQuad grey = dib.ColorTable()[77];
        EXPECT_EQ(grey.red, 77);
        EXPECT_EQ(grey.green, 77);
        EXPECT_EQ(grey.blue, 77);
    }
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegColorSpace, ::testing::ValuesIn(kColorSpaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpegReader, CmykIsRefusedWithTheLibrarysMessage)
{
    std::string path = Encode("cmyk.jpg", {"-colorspace", "CMYK"});
    TFullDib dib(nullptr);
    EXPECT_EQ(dib.Load(path.c_str()), 0);
    EXPECT_STREQ(dib.ErrorText, "Unsupported color conversion request");
}

TEST_F(JpegReader, CutFileLoadsAndWarnsTheNewestFullBuffer)
{
    std::string whole = Encode("whole.jpg", {});
    std::vector<uint8_t> bytes = ReadBytes(whole);
    // Half the bytes keep the headers and the first part of the image data, so decoding can start
    // but runs out.
    bytes.resize(bytes.size() / 2);
    std::string cut = folder.File("cut.jpg");
    WriteBytes(cut, bytes);

    TFullDib decoding(nullptr);
    // Built after the decoding dib and never loaded: the library's warning is expected in the text
    // of the newest buffer, not in that of the one being decoded.
    TFullDib newest(nullptr);
    // Both texts are emptied first, so what is found after the load was written during it.
    decoding.ErrorText[0] = '\0';
    newest.ErrorText[0] = '\0';
    EXPECT_NE(decoding.Load(cut.c_str()), 0);
    EXPECT_STREQ(decoding.ErrorText, "");
    EXPECT_STREQ(newest.ErrorText, "Premature end of JPEG file");
    // The top of the picture is there.
    TFullDib reference(nullptr);
    // Loaded after the text checks, since one more dib would otherwise be the newest.
    RgbImage full = LoadPicture(reference, whole);
    RgbImage partial = PictureOf(decoding);
    ASSERT_EQ(partial.rgb.size(), full.rgb.size());
    // 40 pixels of 3 bytes over 4 rows: the first 480 bytes must match the uncut picture exactly.
    // The size check before it keeps this range inside both vectors.
    EXPECT_TRUE(std::equal(full.rgb.begin(), full.rgb.begin() + 40 * 3 * 4, partial.rgb.begin()));
}

TEST_F(JpegReader, BrokenHeaderFailsWithTheLibrarysMessage)
{
    ByteWriter w;
    // A start marker and an APP0 segment of length 16 (2 length bytes and 14 zeros) get the file
    // recognised as JPEG. The frame header that follows claims length 5, leaving 3 bytes where at
    // least 6 are needed, so the library has to give up.
    w.U8(0xFF).U8(0xD8).U8(0xFF).U8(0xE0).U8(0).U8(16).Fill(14, 0).U8(0xFF).U8(0xC0).U8(0).U8(5).Fill(40, 0xAB);
    std::string path = folder.File("broken.jpg");
    WriteBytes(path, w.data);
    TFullDib dib(nullptr);
    dib.ErrorText[0] = '\0';
    EXPECT_EQ(dib.Load(path.c_str()), 0);
    // The format is still reported after a failed load, which shows that detection chose the JPEG
    // reader and the error arose there.
    EXPECT_EQ(dib.Format, kFormatJpeg);
    EXPECT_STRNE(dib.ErrorText, "");
}

} // namespace
