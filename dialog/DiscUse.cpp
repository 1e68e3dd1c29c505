// Output > Disc size and the disc-use line under the inputs: how much of its disc the
// image of the next Convert would take, told as the inputs and the settings change.
#include "dialog/TMainWindow.h"

#include "app/AppState.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

/// Bytes of a decimal megabyte and gigabyte: discs are labelled in them ("4.7 GB").
constexpr double kDecimalMegabyte = 1e6;
constexpr double kDecimalGigabyte = 1e9;

/// bytes as "850 MB" below a gigabyte, else as "4.12 GB".
std::string DecimalSize(uint64_t bytes)
{
    char text[32];
    const double value = static_cast<double>(bytes);
    if (value < kDecimalGigabyte)
        std::snprintf(text, sizeof text, "%.0f MB", value / kDecimalMegabyte);
    else
        std::snprintf(text, sizeof text, "%.2f GB", value / kDecimalGigabyte);
    return text;
}

/// The label of the disc discSize names; the type's usual disc is named by what it is.
std::string DiscLabel(const std::string& key, int outputType)
{
    const std::string named = key == "usual" ? (outputType == kOutputDvd ? "dvd5" : "cd80") : key;
    for (const DiscSizeItem& item : kDiscSizeItems)
        if (named == item.key)
            return item.label;
    return named;
}

} // namespace

DiscSize DiscSizeOfKey(const std::string& key)
{
    DiscSize size;
    if (key != "usual" && !ParseDiscSize(key, size))
        size = DiscSize{};
    return size;
}

std::string DiscUseText(const DiscUse& use, const std::string& discSizeKey)
{
    if (use.split)
        return kDiscUseSplitText;
    if (!use.known)
        return {};
    const char* format = !use.over ? kDiscUseFormat : use.fitted ? kDiscUseOverFittedFormat : kDiscUseOverFixedFormat;
    char text[256];
    std::snprintf(text, sizeof text, format, DiscLabel(discSizeKey, use.outputType).c_str(),
                  DecimalSize(use.imageBytes).c_str(), use.percent, use.videoKbps);
    // Then what a Convert would tell of the rates before coding, as one line; a half-width
    // picture not fitted (its size asked for) is said too.
    std::string line = text;
    std::vector<std::string> more = use.rateLines;
    if (use.halfWidth && use.rateLines.empty())
        more.push_back(PictureSizeLine(PictureSize::kHalf, true, use.pal, 0));
    for (std::size_t i = 0; i < more.size(); ++i)
        line += (i == 0 ? ". " : " ") + more[i];
    return line;
}

void TMainWindow::RefreshDiscUse()
{
    DiscUse use;
    if (discImage && inputCount > 0 && selectedInput >= 0)
        use = EstimateDiscUse(RequestOfControls());
    const std::string text = DiscUseText(use, discSize);
    discUseDisplay.SetText(text);
    discUseDisplay.Show(!text.empty());
    discUseOver = use.known && use.over;
}

PictureSize PictureSizeOfKey(const std::string& key)
{
    PictureSize size = PictureSize::kAuto;
    if (!ParsePictureSize(key, size))
        size = PictureSize::kAuto;
    return size;
}

void TMainWindow::PictureSizeClicked(int id)
{
    for (const PictureSizeItem& item : kPictureSizeItems)
        if (item.id == id)
            pictureSize = item.key;
    RefreshDiscUse();
}

void TMainWindow::DiscSizeClicked(int id)
{
    for (const DiscSizeItem& item : kDiscSizeItems)
        if (item.id == id)
            discSize = item.key;
    RefreshDiscUse();
}
