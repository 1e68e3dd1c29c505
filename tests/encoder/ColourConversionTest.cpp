// The two colour conversions against a double-precision transcription of the
// same arithmetic, and the round trip 4:2:0 -> pixels -> 4:2:0 on flat
// colours, ramps, chroma edges and a real picture made by ffmpeg.
#include "encoder/EncoderHarness.h"
#include "platform/ColourConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace encodertest;

namespace {

/// A 4:2:0 picture with tightly packed planes.
struct Yuv420 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;
    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
    Yuv420(int w, int h)
        : width(w), height(h), y(static_cast<size_t>(w) * h),
          u(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2)), v(u.size())
    {
    }
};

/// A converted value before rounding, and the byte it must round to.
struct Exact {
    double value;
    int Rounded() const { return static_cast<int>(std::floor(std::clamp(value, 0.0, 255.0) + 0.5)); }
    /// Close enough to a half that single precision may round either way.
    bool NearHalf() const { return std::abs(value - std::floor(value) - 0.5) < 1e-3; }
};

struct Model {
    double kr, kb, kg, yScale, yOffset, cScale;
    Model(ColourMatrix matrix, ColourRange range)
    {
        kr = matrix == ColourMatrix::Bt709 ? 0.2126 : 0.299;
        kb = matrix == ColourMatrix::Bt709 ? 0.0722 : 0.114;
        kg = 1 - kr - kb;
        const bool limited = range == ColourRange::Limited;
        yScale = limited ? 219.0 / 255 : 1;
        yOffset = limited ? 16 : 0;
        cScale = limited ? 224.0 / 255 : 1;
    }

    /// The step from centre toward near: (near - far) / 8, kept between the
    /// neighbours, none at a peak or dip.
    static double Step(double centre, double nearValue, double farValue)
    {
        if ((nearValue - centre) * (centre - farValue) <= 0)
            return 0;
        const double limit = std::min(std::abs(nearValue - centre), std::abs(farValue - centre));
        return std::clamp((nearValue - farValue) / 8, -limit, limit);
    }

    /// Chroma of plane at pixel (x, y): a step toward the near neighbour, first down, then across.
    static double Upsampled(const std::vector<uint8_t>& plane, int cw, int ch, int x, int y)
    {
        auto at = [&](int i, int j) {
            return static_cast<double>(plane[std::clamp(j, 0, ch - 1) * cw + std::clamp(i, 0, cw - 1)]);
        };
        const int i = x / 2, j = y / 2;
        const int nearI = x % 2 == 0 ? i - 1 : i + 1, farI = x % 2 == 0 ? i + 1 : i - 1;
        const int nearJ = y % 2 == 0 ? j - 1 : j + 1, farJ = y % 2 == 0 ? j + 1 : j - 1;
        auto column = [&](int ii) { return at(ii, j) + Step(at(ii, j), at(ii, nearJ), at(ii, farJ)); };
        return column(i) + Step(column(i), column(nearI), column(farI));
    }

    /// Blue, green, red of pixel (x, y).
    void Pixel(const Yuv420& p, int x, int y, Exact out[3]) const
    {
        const double light = (p.y[y * p.width + x] - yOffset) / yScale;
        const double cb = Upsampled(p.u, p.ChromaWidth(), p.ChromaHeight(), x, y) - 128;
        const double cr = Upsampled(p.v, p.ChromaWidth(), p.ChromaHeight(), x, y) - 128;
        const double b = light + 2 * (1 - kb) * cb / cScale;
        const double r = light + 2 * (1 - kr) * cr / cScale;
        out[0] = {b};
        out[1] = {(light - kr * r - kb * b) / kg};
        out[2] = {r};
    }

    double Luma(const uint8_t* px) const { return kr * px[2] + kg * px[1] + kb * px[0]; }

    /// Y of one pixel, Cb and Cr of the 2 x 2 mean of pixels (edges repeated).
    Exact Y(const std::vector<uint8_t>& bgrx, int width, int x, int y) const
    {
        return {yOffset + yScale * Luma(&bgrx[(static_cast<size_t>(y) * width + x) * 4])};
    }
    void Chroma(const std::vector<uint8_t>& bgrx, int width, int height, int i, int j, Exact& cb, Exact& cr) const
    {
        double b = 0, r = 0, l = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const int x = std::min(2 * i + dx, width - 1), y = std::min(2 * j + dy, height - 1);
                const uint8_t* px = &bgrx[(static_cast<size_t>(y) * width + x) * 4];
                b += px[0] / 4.0;
                r += px[2] / 4.0;
                l += Luma(px) / 4.0;
            }
        cb = {128 + cScale * (b - l) / (2 * (1 - kb))};
        cr = {128 + cScale * (r - l) / (2 * (1 - kr))};
    }
};

/// Counts how a converted byte compares with the model: exact matches are
/// required except where the model lies within rounding noise of a half.
struct Agreement {
    long checked = 0;
    long offByOneNearHalf = 0;
    long wrong = 0;
    void Check(int actual, const Exact& expected)
    {
        ++checked;
        if (actual == expected.Rounded())
            return;
        if (expected.NearHalf() && std::abs(actual - expected.Rounded()) == 1)
            ++offByOneNearHalf;
        else
            ++wrong;
    }
};

std::vector<uint8_t> ToBgrx(const Yuv420& p, ColourMatrix matrix, ColourRange range)
{
    std::vector<uint8_t> bgrx(static_cast<size_t>(p.width) * p.height * 4, 0xAA);
    ConvertYuv420ToBgrx(p.y.data(), p.width, p.u.data(), p.ChromaWidth(), p.v.data(), p.ChromaWidth(), p.width,
                        p.height, bgrx.data(), p.width * 4, matrix, range);
    return bgrx;
}

Yuv420 ToYuv(const std::vector<uint8_t>& bgrx, int width, int height, ColourMatrix matrix, ColourRange range)
{
    Yuv420 p(width, height);
    ConvertBgrxToYuv420(bgrx.data(), width * 4, width, height, p.y.data(), width, p.u.data(), p.ChromaWidth(),
                        p.v.data(), p.ChromaWidth(), matrix, range);
    return p;
}

/// Peak signal-to-noise ratio and mean signed error of plane b against a.
struct PlaneError {
    double psnr = 0;
    double meanError = 0;
};

PlaneError Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double squares = 0, sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(b[i]) - a[i];
        squares += d * d;
        sum += d;
    }
    const double mse = squares / static_cast<double>(a.size());
    return {mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), sum / static_cast<double>(a.size())};
}

/// Blue, green, red of a pixel at (x, y).
using PixelFunction = std::function<void(int x, int y, int bgr[3])>;

/// The 4:2:0 picture of width x height pixels given by pixel, converted by the model.
Yuv420 FromPixels(int width, int height, ColourMatrix matrix, ColourRange range, const PixelFunction& pixel)
{
    std::vector<uint8_t> bgrx(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int bgr[3];
            pixel(x, y, bgr);
            for (int k = 0; k < 3; ++k)
                bgrx[(static_cast<size_t>(y) * width + x) * 4 + k] = static_cast<uint8_t>(std::clamp(bgr[k], 0, 255));
        }
    const Model model(matrix, range);
    Yuv420 p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.y[y * width + x] = static_cast<uint8_t>(model.Y(bgrx, width, x, y).Rounded());
    for (int j = 0; j < p.ChromaHeight(); ++j)
        for (int i = 0; i < p.ChromaWidth(); ++i) {
            Exact cb, cr;
            model.Chroma(bgrx, width, height, i, j, cb, cr);
            p.u[j * p.ChromaWidth() + i] = static_cast<uint8_t>(cb.Rounded());
            p.v[j * p.ChromaWidth() + i] = static_cast<uint8_t>(cr.Rounded());
        }
    return p;
}

/// One frame of ffmpeg's Mandelbrot zoom with film grain, as a real decoder would deliver it.
Yuv420 NaturalPicture(int width, int height)
{
    Yuv420 p(width, height);
    TempFolder folder;
    const std::string file = folder.File("picture.yuv");
    const ProgramResult run =
        RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                    "mandelbrot=size=" + std::to_string(width) + "x" + std::to_string(height) +
                        ":rate=25,noise=alls=10:allf=t",
                    "-ss", "2", "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", file},
                   kOutputAndErrors);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (run.exitCode != 0 || bytes.size() != p.y.size() + 2 * p.u.size()) {
        ADD_FAILURE() << "ffmpeg could not make the picture: " << run.out;
        return p;
    }
    std::copy_n(bytes.begin(), p.y.size(), p.y.begin());
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(p.y.size()), p.u.size(), p.u.begin());
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(p.y.size() + p.u.size()), p.v.size(), p.v.begin());
    return p;
}

struct PictureCase {
    const char* name;
    std::function<Yuv420()> make;
    ColourMatrix matrix;
    ColourRange range;
    double minPsnr;       ///< Least PSNR of any plane after the round trip.
    double maxMeanError;  ///< Largest mean signed error of any plane, in levels.
};

// Pictures made of colours a pixel can hold; where chroma changes inside a
// 2 x 2 block (odd edges) some pixels of the block are pushed outside what a
// pixel can hold and lose a little.
const PictureCase kPictureCases[] = {
    {"FlatGrey", [] { return FromPixels(64, 48, ColourMatrix::Bt601, ColourRange::Limited, [](int, int, int* p) {
                          p[0] = p[1] = p[2] = 128;
                      }); },
     ColourMatrix::Bt601, ColourRange::Limited, 99, 0},
    {"FlatColours",
     [] {
         // Eight patches, each a whole number of chroma blocks, among them the
         // primaries and secondaries.
         static const int kPatches[8][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255},
                                            {255, 0, 255}, {255, 255, 0}, {40, 90, 200}, {230, 200, 180}};
         return FromPixels(128, 32, ColourMatrix::Bt601, ColourRange::Limited, [](int x, int, int* p) {
             std::copy_n(kPatches[x / 16], 3, p);
         });
     },
     ColourMatrix::Bt601, ColourRange::Limited, 50, 0.1},
    {"Ramps",
     [] {
         return FromPixels(256, 64, ColourMatrix::Bt601, ColourRange::Limited, [](int x, int y, int* p) {
             p[0] = x;
             p[1] = 255 - x / 2 - y;
             p[2] = 64 + x / 4 + y;
         });
     },
     ColourMatrix::Bt601, ColourRange::Limited, 50, 0.1},
    {"ChromaEdgesOnBlocks",
     [] {
         return FromPixels(96, 64, ColourMatrix::Bt601, ColourRange::Limited, [](int x, int y, int* p) {
             const bool warm = (x / 12 + y / 16) % 2 != 0;
             p[0] = warm ? 60 : 190;
             p[1] = warm ? 110 : 140;
             p[2] = warm ? 200 : 70;
         });
     },
     ColourMatrix::Bt601, ColourRange::Limited, 50, 0.1},
    {"ChromaEdgesInsideBlocks",
     [] {
         return FromPixels(96, 64, ColourMatrix::Bt601, ColourRange::Limited, [](int x, int y, int* p) {
             const bool warm = (x / 7 + y / 5) % 2 != 0;
             p[0] = warm ? 60 : 190;
             p[1] = warm ? 110 : 140;
             p[2] = warm ? 200 : 70;
         });
     },
     ColourMatrix::Bt601, ColourRange::Limited, 40, 0.2},
    {"OddSizeBt709", [] { return FromPixels(37, 23, ColourMatrix::Bt709, ColourRange::Limited, [](int x, int y, int* p) {
                              p[0] = 40 + 4 * x;
                              p[1] = 200 - 3 * y;
                              p[2] = 90 + 2 * x + 2 * y;
                          }); },
     ColourMatrix::Bt709, ColourRange::Limited, 50, 0.1},
    {"FullRangeRamp", [] { return FromPixels(256, 16, ColourMatrix::Bt601, ColourRange::Full, [](int x, int y, int* p) {
                               p[0] = 255 - x;
                               p[1] = x;
                               p[2] = 100 + 8 * y;
                           }); },
     ColourMatrix::Bt601, ColourRange::Full, 50, 0.1},
    // Its palette reaches the edge of what pixels hold, and the grain pushes
    // some samples beyond it: the blue difference plane loses most.
    {"NaturalPicture", [] { return NaturalPicture(352, 288); }, ColourMatrix::Bt601, ColourRange::Limited, 48, 0.2},
};

class ColourConversion : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ColourConversion, PixelsMatchTheExactModel)
{
    const PictureCase& c = GetParam();
    const Yuv420 picture = c.make();
    const std::vector<uint8_t> bgrx = ToBgrx(picture, c.matrix, c.range);
    const Model model(c.matrix, c.range);
    Agreement agreement;
    long fourthBytes = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            Exact expected[3];
            model.Pixel(picture, x, y, expected);
            const uint8_t* px = &bgrx[(static_cast<size_t>(y) * picture.width + x) * 4];
            for (int k = 0; k < 3; ++k)
                agreement.Check(px[k], expected[k]);
            fourthBytes += px[3] != 0;
        }
    EXPECT_EQ(agreement.wrong, 0);
    EXPECT_LE(agreement.offByOneNearHalf, agreement.checked / 100);
    EXPECT_EQ(fourthBytes, 0);
}

TEST_P(ColourConversion, YuvMatchesTheExactModel)
{
    const PictureCase& c = GetParam();
    const Yuv420 picture = c.make();
    const std::vector<uint8_t> bgrx = ToBgrx(picture, c.matrix, c.range);
    const Yuv420 back = ToYuv(bgrx, picture.width, picture.height, c.matrix, c.range);
    const Model model(c.matrix, c.range);
    Agreement agreement;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            agreement.Check(back.y[y * picture.width + x], model.Y(bgrx, picture.width, x, y));
    for (int j = 0; j < back.ChromaHeight(); ++j)
        for (int i = 0; i < back.ChromaWidth(); ++i) {
            Exact cb, cr;
            model.Chroma(bgrx, picture.width, picture.height, i, j, cb, cr);
            agreement.Check(back.u[j * back.ChromaWidth() + i], cb);
            agreement.Check(back.v[j * back.ChromaWidth() + i], cr);
        }
    EXPECT_EQ(agreement.wrong, 0);
    EXPECT_LE(agreement.offByOneNearHalf, agreement.checked / 100);
}

TEST_P(ColourConversion, RoundTripKeepsThePicture)
{
    const PictureCase& c = GetParam();
    const Yuv420 picture = c.make();
    const Yuv420 back = ToYuv(ToBgrx(picture, c.matrix, c.range), picture.width, picture.height, c.matrix, c.range);
    const PlaneError planes[3] = {Compare(picture.y, back.y), Compare(picture.u, back.u), Compare(picture.v, back.v)};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("plane " + std::to_string(k));
        EXPECT_GE(planes[k].psnr, c.minPsnr);
        EXPECT_LE(std::abs(planes[k].meanError), c.maxMeanError);
    }
    // The whole picture, planes weighted by their sizes as ffmpeg's average does.
    const double lumaShare = static_cast<double>(picture.y.size()) / (picture.y.size() + 2 * picture.u.size());
    const double chromaShare = (1 - lumaShare) / 2;
    auto mse = [](double psnr) { return 255.0 * 255.0 / std::pow(10.0, psnr / 10); };
    const double averageMse =
        lumaShare * mse(planes[0].psnr) + chromaShare * (mse(planes[1].psnr) + mse(planes[2].psnr));
    EXPECT_GE(10 * std::log10(255.0 * 255.0 / averageMse), 50.0);
    EXPECT_LE(std::abs(lumaShare * planes[0].meanError + chromaShare * (planes[1].meanError + planes[2].meanError)),
              0.1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ColourConversion, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourConversionStrides, NegativeStridesTurnThePictureOver)
{
    const Yuv420 picture = FromPixels(16, 8, ColourMatrix::Bt601, ColourRange::Limited, [](int x, int y, int* p) {
        p[0] = 20 + 25 * y;
        p[1] = 10 * x;
        p[2] = 200 - 20 * y;
    });
    const std::vector<uint8_t> upright = ToBgrx(picture, ColourMatrix::Bt601, ColourRange::Limited);
    std::vector<uint8_t> flipped(upright.size());
    ConvertYuv420ToBgrx(picture.y.data(), 16, picture.u.data(), 8, picture.v.data(), 8, 16, 8,
                        flipped.data() + 7 * 64, -64, ColourMatrix::Bt601, ColourRange::Limited);
    for (int row = 0; row < 8; ++row)
        EXPECT_TRUE(std::equal(upright.begin() + row * 64, upright.begin() + (row + 1) * 64,
                               flipped.begin() + (7 - row) * 64))
            << "row " << row;
    Yuv420 back(16, 8);
    ConvertBgrxToYuv420(flipped.data() + 7 * 64, -64, 16, 8, back.y.data(), 16, back.u.data(), 8, back.v.data(), 8,
                        ColourMatrix::Bt601, ColourRange::Limited);
    EXPECT_EQ(back.y, ToYuv(upright, 16, 8, ColourMatrix::Bt601, ColourRange::Limited).y);
}

} // namespace

namespace {

// Wide pictures go through the processor's vector code, pictures narrower
// than 16 pixels through the plain code. Luma, and chroma away from a
// picture's side edges, depend only on their neighbourhood, so narrow strips
// cut out of a wide picture (by pointer and stride, nothing copied) must give
// the same bytes as the whole picture.
struct StripCase {
    const char* name;
    int width, height;
    bool natural;  ///< A frame made by ffmpeg rather than noise.
};

const StripCase kStripCases[] = {
    {"Natural720x576", 720, 576, true},
    {"Noise1280x16", 1280, 16, false},
    {"NoiseOdd719x15", 719, 15, false},
    {"Noise40x9", 40, 9, false},
    {"Noise24x6", 24, 6, false},
};

Yuv420 Noise(int width, int height)
{
    Yuv420 p(width, height);
    std::mt19937 random(11);
    for (auto* plane : {&p.y, &p.u, &p.v})
        for (uint8_t& b : *plane)
            b = static_cast<uint8_t>(random());
    return p;
}

class ColourConversionPaths : public ::testing::TestWithParam<StripCase> {};

TEST_P(ColourConversionPaths, WidePicturesMatchNarrowStrips)
{
    const StripCase& sc = GetParam();
    const Yuv420 picture = sc.natural ? NaturalPicture(sc.width, sc.height) : Noise(sc.width, sc.height);
    const int w = picture.width, h = picture.height, cw = picture.ChromaWidth();
    constexpr int kStrip = 12;  // Pixels per strip; the outer two on each side see the strip's edge.
    for (ColourMatrix matrix : {ColourMatrix::Bt601, ColourMatrix::Bt709})
        for (ColourRange range : {ColourRange::Limited, ColourRange::Full}) {
            SCOPED_TRACE(std::string(matrix == ColourMatrix::Bt709 ? "BT.709 " : "BT.601 ") +
                         (range == ColourRange::Full ? "full" : "limited"));
            const std::vector<uint8_t> wide = ToBgrx(picture, matrix, range);
            long differing = 0;
            std::vector<uint8_t> strip(static_cast<size_t>(kStrip) * 4 * h);
            for (int x0 = 0; x0 + kStrip <= w; x0 += kStrip - 4) {
                ConvertYuv420ToBgrx(picture.y.data() + x0, w, picture.u.data() + x0 / 2, cw,
                                    picture.v.data() + x0 / 2, cw, kStrip, h, strip.data(), 4 * kStrip, matrix,
                                    range);
                for (int y = 0; y < h; ++y)
                    differing += !std::equal(strip.begin() + (y * kStrip + 2) * 4,
                                             strip.begin() + (y * kStrip + kStrip - 2) * 4,
                                             wide.begin() + (static_cast<std::ptrdiff_t>(y) * w + x0 + 2) * 4);
            }
            EXPECT_EQ(differing, 0) << "strip rows differing";

            // Back again: strips of 8 pixels hold whole chroma samples, so every byte must match.
            const Yuv420 back = ToYuv(wide, w, h, matrix, range);
            Yuv420 stripped(w, h);
            const int stripped8 = w / 8 * 8;
            for (int x0 = 0; x0 < stripped8; x0 += 8)
                ConvertBgrxToYuv420(wide.data() + 4 * x0, 4 * w, 8, h, stripped.y.data() + x0, w,
                                    stripped.u.data() + x0 / 2, cw, stripped.v.data() + x0 / 2, cw, matrix, range);
            for (int y = 0; y < h; ++y)
                EXPECT_TRUE(std::equal(back.y.begin() + y * w, back.y.begin() + y * w + stripped8,
                                       stripped.y.begin() + y * w))
                    << "luma row " << y;
            for (int j = 0; j < picture.ChromaHeight(); ++j) {
                EXPECT_TRUE(std::equal(back.u.begin() + j * cw, back.u.begin() + j * cw + stripped8 / 2,
                                       stripped.u.begin() + j * cw))
                    << "blue difference row " << j;
                EXPECT_TRUE(std::equal(back.v.begin() + j * cw, back.v.begin() + j * cw + stripped8 / 2,
                                       stripped.v.begin() + j * cw))
                    << "red difference row " << j;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ColourConversionPaths, ::testing::ValuesIn(kStripCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

/// Whether a converted byte is the exact value rounded, unless the exact
/// value lies within tolerance of a half.
bool RoundedExactly(int actual, double exact, double tolerance)
{
    if (std::abs(exact - std::floor(exact) - 0.5) < tolerance)
        return std::abs(actual - std::floor(exact + 0.5)) <= 1;
    return actual == static_cast<int>(std::floor(std::clamp(exact, 0.0, 255.0) + 0.5));
}

// Luma and chroma come from exact integer weighted sums and one rounding
// each, so they are the exact values rounded unless those lie within a
// ten-thousandth of a half.
constexpr double kHalfTolerance = 1e-4;

TEST(ColourConversionExactness, LumaOfEveryColourIsTheExactValueRounded)
{
    // Each of the 2^24 colours once: blue across, then green, red down.
    constexpr int kSide = 4096;
    std::vector<uint8_t> bgrx(static_cast<size_t>(kSide) * kSide * 4);
    for (size_t i = 0; i < bgrx.size() / 4; ++i) {
        bgrx[4 * i] = static_cast<uint8_t>(i);
        bgrx[4 * i + 1] = static_cast<uint8_t>(i >> 8);
        bgrx[4 * i + 2] = static_cast<uint8_t>(i >> 16);
        bgrx[4 * i + 3] = static_cast<uint8_t>(i * 7);  // Ignored.
    }
    for (ColourMatrix matrix : {ColourMatrix::Bt601, ColourMatrix::Bt709})
        for (ColourRange range : {ColourRange::Limited, ColourRange::Full}) {
            const Yuv420 yuv = ToYuv(bgrx, kSide, kSide, matrix, range);
            const Model model(matrix, range);
            long wrong = 0;
            for (size_t i = 0; i < yuv.y.size(); ++i)
                wrong += !RoundedExactly(yuv.y[i], model.yOffset + model.yScale * model.Luma(&bgrx[4 * i]),
                                         kHalfTolerance);
            EXPECT_EQ(wrong, 0) << (matrix == ColourMatrix::Bt709 ? "BT.709 " : "BT.601 ")
                                << (range == ColourRange::Full ? "full" : "limited");
        }
}

TEST(ColourConversionExactness, ChromaOfNoiseIsTheExactValueRounded)
{
    constexpr int kWidth = 719, kHeight = 577;  // Odd: the last column and row count twice.
    std::vector<uint8_t> bgrx(static_cast<size_t>(kWidth) * kHeight * 4);
    std::mt19937 random(3);
    for (uint8_t& b : bgrx)
        b = static_cast<uint8_t>(random());
    for (ColourMatrix matrix : {ColourMatrix::Bt601, ColourMatrix::Bt709})
        for (ColourRange range : {ColourRange::Limited, ColourRange::Full}) {
            const Yuv420 yuv = ToYuv(bgrx, kWidth, kHeight, matrix, range);
            const Model model(matrix, range);
            long wrong = 0;
            for (int j = 0; j < yuv.ChromaHeight(); ++j)
                for (int i = 0; i < yuv.ChromaWidth(); ++i) {
                    Exact cb, cr;
                    model.Chroma(bgrx, kWidth, kHeight, i, j, cb, cr);
                    wrong += !RoundedExactly(yuv.u[j * yuv.ChromaWidth() + i], cb.value, kHalfTolerance);
                    wrong += !RoundedExactly(yuv.v[j * yuv.ChromaWidth() + i], cr.value, kHalfTolerance);
                }
            EXPECT_EQ(wrong, 0) << (matrix == ColourMatrix::Bt709 ? "BT.709 " : "BT.601 ")
                                << (range == ColourRange::Full ? "full" : "limited");
        }
}

} // namespace

namespace {

// Planes from one matrix and range into another give the colours the pixel round trip
// gives them, to within its rounding, on every colour inside the pixels' gamut; the same
// colours on both sides copy the planes; and an odd size writes its planes and no more.
TEST(ColourConversionBetweenPlanes, ColoursAreThoseOfThePixelRoundTrip)
{
    const struct {
        ColourMatrix matrix;
        ColourRange range;
    } sides[] = {{ColourMatrix::Bt601, ColourRange::Limited},
                 {ColourMatrix::Bt601, ColourRange::Full},
                 {ColourMatrix::Bt709, ColourRange::Limited},
                 {ColourMatrix::Bt709, ColourRange::Full}};
    // Flat pictures, so that the pixel path's chroma resampling plays no part.
    constexpr int kSide = 4;
    std::mt19937 random(7);
    for (const auto& from : sides) {
        for (const auto& to : sides) {
            const bool same = from.matrix == to.matrix && from.range == to.range;
            int worst = 0;
            for (int colour = 0; colour < 256; ++colour) {
                // Colours made from pixels are inside the gamut.
                const uint32_t pixel = static_cast<uint32_t>(random()) & 0xFFFFFFu;
                std::vector<uint32_t> pixels(kSide * kSide, pixel);
                const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
                Yuv420 source(kSide, kSide);
                ConvertBgrxToYuv420(bytes, kSide * 4, kSide, kSide, source.y.data(), kSide, source.u.data(),
                                    kSide / 2, source.v.data(), kSide / 2, from.matrix, from.range);
                std::vector<uint32_t> shown(pixels.size());
                ConvertYuv420ToBgrx(source.y.data(), kSide, source.u.data(), kSide / 2, source.v.data(), kSide / 2,
                                    kSide, kSide, reinterpret_cast<uint8_t*>(shown.data()), kSide * 4, from.matrix,
                                    from.range);
                Yuv420 roundTrip(kSide, kSide);
                ConvertBgrxToYuv420(reinterpret_cast<const uint8_t*>(shown.data()), kSide * 4, kSide, kSide,
                                    roundTrip.y.data(), kSide, roundTrip.u.data(), kSide / 2, roundTrip.v.data(),
                                    kSide / 2, to.matrix, to.range);
                Yuv420 direct(kSide, kSide);
                ConvertYuv420Colours(source.y.data(), kSide, source.u.data(), kSide / 2, source.v.data(), kSide / 2,
                                     kSide, kSide, from.matrix, from.range, direct.y.data(), kSide, direct.u.data(),
                                     kSide / 2, direct.v.data(), kSide / 2, to.matrix, to.range);
                if (same) {
                    EXPECT_EQ(direct.y, source.y);
                    EXPECT_EQ(direct.u, source.u);
                    EXPECT_EQ(direct.v, source.v);
                }
                for (size_t i = 0; i < direct.y.size(); ++i)
                    worst = std::max(worst, std::abs(direct.y[i] - roundTrip.y[i]));
                for (size_t i = 0; i < direct.u.size(); ++i)
                    worst = std::max({worst, std::abs(direct.u[i] - roundTrip.u[i]),
                                      std::abs(direct.v[i] - roundTrip.v[i])});
            }
            // The round trip rounds to pixels once on its way; the planes do not.
            EXPECT_LE(worst, 1);
        }
    }
}

// Through pixels, planes come out as the two conversions one after the other give them, byte
// for byte, on noise that reaches far outside the pixels' gamut, at every width on either
// side of the vector paths' blocks and odd heights, for every pair of matrix and range; and
// exactly the planes' sizes are written.
TEST(ColourConversionBetweenPlanes, ThroughPixelsIsThePixelRoundTripExactly)
{
    const struct {
        ColourMatrix matrix;
        ColourRange range;
    } sides[] = {{ColourMatrix::Bt601, ColourRange::Limited},
                 {ColourMatrix::Bt601, ColourRange::Full},
                 {ColourMatrix::Bt709, ColourRange::Limited},
                 {ColourMatrix::Bt709, ColourRange::Full}};
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 5}, {15, 7}, {16, 4}, {31, 9}, {33, 3},
                                         {64, 2}, {65, 17}, {130, 11}, {353, 241}};
    std::mt19937 random(11);
    for (const auto& [width, height] : sizes) {
        Yuv420 source(width, height);
        for (auto* plane : {&source.y, &source.u, &source.v})
            for (uint8_t& sample : *plane)
                sample = static_cast<uint8_t>(random());
        for (const auto& from : sides) {
            for (const auto& to : sides) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
                std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
                ConvertYuv420ToBgrx(source.y.data(), width, source.u.data(), source.ChromaWidth(), source.v.data(),
                                    source.ChromaWidth(), width, height, reinterpret_cast<uint8_t*>(pixels.data()),
                                    width * 4, from.matrix, from.range);
                Yuv420 twoSteps(width, height);
                ConvertBgrxToYuv420(reinterpret_cast<const uint8_t*>(pixels.data()), width * 4, width, height,
                                    twoSteps.y.data(), width, twoSteps.u.data(), twoSteps.ChromaWidth(),
                                    twoSteps.v.data(), twoSteps.ChromaWidth(), to.matrix, to.range);
                Yuv420 fused(width, height);
                ConvertYuv420ThroughPixels(source.y.data(), width, source.u.data(), source.ChromaWidth(),
                                           source.v.data(), source.ChromaWidth(), width, height, from.matrix,
                                           from.range, fused.y.data(), width, fused.u.data(), fused.ChromaWidth(),
                                           fused.v.data(), fused.ChromaWidth(), to.matrix, to.range);
                EXPECT_TRUE(fused.y == twoSteps.y);
                EXPECT_TRUE(fused.u == twoSteps.u);
                EXPECT_TRUE(fused.v == twoSteps.v);
            }
        }
    }
}

TEST(ColourConversionBetweenPlanes, OddSizesWriteTheirPlanesAndNoMore)
{
    for (const auto& size : {std::pair{1, 1}, std::pair{3, 5}, std::pair{353, 241}}) {
        const int width = size.first;
        const int height = size.second;
        Yuv420 source(width, height);
        std::fill(source.y.begin(), source.y.end(), 200);
        std::fill(source.u.begin(), source.u.end(), 90);
        std::fill(source.v.begin(), source.v.end(), 150);
        // Exactly the planes' sizes: the sanitizer sees any write past them.
        Yuv420 target(width, height);
        ConvertYuv420Colours(source.y.data(), width, source.u.data(), source.ChromaWidth(), source.v.data(),
                             source.ChromaWidth(), width, height, ColourMatrix::Bt709, ColourRange::Full,
                             target.y.data(), width, target.u.data(), target.ChromaWidth(), target.v.data(),
                             target.ChromaWidth(), ColourMatrix::Bt601, ColourRange::Limited);
        const uint8_t y = target.y[0];
        EXPECT_TRUE(std::all_of(target.y.begin(), target.y.end(), [y](uint8_t sample) { return sample == y; }));
        EXPECT_GT(y, 16);
        EXPECT_LT(y, 235);
    }
}

} // namespace
