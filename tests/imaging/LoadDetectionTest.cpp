// Format detection by the first bytes: the order of the tests, the JPEG start
// search behind foreign headers, and the messages of files nobody can read.
#include "ImagingFixtures.h"
#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<TempFolder> folder;
/// A real JPEG of at least 1024 bytes, made by ImageMagick.
Bytes jpeg;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

/// The JPEG without its JFIF segment, so that 0xFF 0xD8 0xFF is followed by 0xDB.
Bytes WithoutApp0(const Bytes& j)
{
    std::size_t length = static_cast<std::size_t>(j[4] << 8 | j[5]);
    Bytes out = j;
    out.erase(out.begin() + 2, out.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    return out;
}

/// 128 bytes of foreign header, with extra bytes at its start, then the JPEG.
Bytes BehindForeignHeader(const Bytes& lead)
{
    Bytes out = lead;
    out.resize(128, 'X');
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

struct DetectionCase {
    const char* name;
    std::function<Bytes()> bytes;
    int format;
    /// The message with the path in place of %s; null when the load succeeds.
    const char* message;
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

Bytes MappedTargaFromEntry1()
{
    return ByteWriter().U8(0).U8(1).U8(1).U16(1).U16(2).U8(24).U16(0).U16(0).U16(1).U16(1).U8(8).U8(0)
        .Fill(6, 9).U8(1).data;
}

const DetectionCase kCases[] = {
    {"SevenByteBitmapSignature", [] { return Bytes{'B', 'M', 0x36, 0, 0, 0, 0}; }, kFormatNone, "%s is an empty or invalid file"},
    {"LineFeedTextGoesToPcx", [] { return Text("\nsome text that is no image\n"); }, kFormatPcx,
     "Premature end of file"},
    {"UnknownText", [] { return Text("some text that is no image\n"); }, kFormatNone, "%s is an unknown file type"},
    {"JpegStart", [] { return jpeg; }, kFormatJpeg, nullptr},
    // 0xFF 0xD8 0xFF 0xDB is no signature, but the search finds the start in a long file ...
    {"JpegWithoutJfifSegment", [] { return WithoutApp0(jpeg); }, kFormatJpeg, nullptr},
    // ... and not in a short one.
    {"ShortJpegWithoutJfifSegment", [] {
         Bytes b = WithoutApp0(jpeg);
         b.resize(600);
         return b;
     },
     kFormatNone, "%s is an unknown file type"},
    {"JpegBehindForeignHeader", [] { return BehindForeignHeader({}); }, kFormatJpeg, nullptr},
    // In 0xFF 0xFF 0xD8 the second 0xFF does not start a match.
    {"DoubleMarkerIsNoStart", [] { return BehindForeignHeader({'X', 0xFF, 0xFF, 0xD8, 'X'}); }, kFormatJpeg, nullptr},
    {"TargaMapFromEntry1", MappedTargaFromEntry1, kFormatNone, "%s is an unknown file type"},
};

/// The JPEG the cases are made from, made once per build of the suite.
const SharedFixtureSet kSource("detection-source", [](const std::string& folder) {
    return RunProgram({"/usr/bin/convert", "-seed", "3", "-size", "64x48", "plasma:fractal", "-strip", "-quality",
                       "90", folder + "/source.jpg"})
               .exitCode
        == 0;
});

class LoadDetection : public ::testing::TestWithParam<DetectionCase> {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TempFolder>();
        ASSERT_FALSE(kSource.Folder().empty());
        jpeg = ReadBytes(kSource.File("source.jpg"));
        ASSERT_GE(jpeg.size(), 1024u);
        ASSERT_EQ(jpeg[3], 0xE0);
    }
    static void TearDownTestSuite() { folder.reset(); }
};

TEST_P(LoadDetection, PicksTheReaderByTheFirstBytes)
{
    const DetectionCase& c = GetParam();
    Bytes bytes = c.bytes();
    if (std::string(c.name) == "JpegWithoutJfifSegment") {
        ASSERT_EQ(bytes[3], 0xDB);
    }
    std::string path = folder->File(std::string(c.name) + ".bin");
    WriteBytes(path, bytes);

    TFullDib dib(nullptr);
    dib.ErrorText[0] = '\0';
    int result = 0;
    RgbImage picture = LoadPicture(dib, path, &result);
    EXPECT_EQ(dib.Format, c.format);
    if (c.message) {
        EXPECT_EQ(result, 0);
        char expected[kDibTextSize];
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_STREQ(dib.ErrorText, expected);
        return;
    }
    ASSERT_NE(result, 0) << dib.ErrorText;
    EXPECT_STREQ(dib.FileName, path.c_str());
    // Wherever the JPEG starts, it decodes to the same picture.
    std::string plain = folder->File("plain.jpg");
    WriteBytes(plain, jpeg);
    TFullDib reference(nullptr);
    EXPECT_EQ(picture.rgb, LoadPicture(reference, plain).rgb);
}

INSTANTIATE_TEST_SUITE_P(Detection, LoadDetection, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadFailure, MissingFileCannotBeOpened)
{
    TempFolder scratch;
    std::string path = scratch.File("missing.bmp");
    TFullDib dib(nullptr);
    EXPECT_EQ(dib.Load(path.c_str()), 0);
    EXPECT_EQ(dib.ErrorText, "Error opening file " + path);
}

} // namespace
