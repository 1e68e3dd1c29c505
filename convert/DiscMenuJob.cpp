// The menus of the disc images a conversion makes: each page drawn, its button
// overlays written, and its still MPEG coded by the encoder module as any job
// is, from the drawn picture and silence (or the menu's sound, for as long as
// it lasts), at the disc's standard and aspect.
#include "convert/JobRunner.h"

#include "app/UserPrompt.h"
#include "convert/DiscMenuArt.h"
#include "media/MenuSound.h"
#include "media/StillPicture.h"
#include "platform/FileNameParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

/// Seconds a menu page's MPEG lasts; the authoring holds its last picture for ever.
constexpr double kMenuStillSeconds = 1.0;
/// The overlays' colours: a warm yellow while a button is highlighted, orange once it is chosen.
constexpr uint32_t kHighlightColour = 0xFFD200;
constexpr uint32_t kSelectColour = 0xFF6A28;
/// Pairs of silence handed to the module at each ask.
constexpr int kSilencePairs = 1152;

/// The picture and sound of the still job under way.
struct StillSupply {
    JobRunner* runner = nullptr;
    /// The picture, bottom row first, as the module takes it.
    std::vector<uint8_t> bottomUp;
    int stride = 0;
    std::vector<int16_t> silence;
    /// The menu's sound, null for silence; pairsLeft counts down from pairsTotal.
    const MenuSoundTrack* sound = nullptr;
    int64_t pairsTotal = 0;
    /// Sample pairs of the job not handed over yet.
    int64_t pairsLeft = 0;
};
StillSupply* activeStill = nullptr;

int StillFrame(unsigned, int* stride, uint8_t** pixels)
{
    activeStill->runner->PassCancelOn();
    *stride = activeStill->stride;
    *pixels = activeStill->bottomUp.data();
    return kFrameOk;
}

int StillSound(int, int* sampleCount, int* byteCount, int16_t** buffer)
{
    activeStill->runner->PassCancelOn();
    if (activeStill->pairsLeft <= 0)
        return kAudioNoBlock;
    StillSupply& still = *activeStill;
    int count = static_cast<int>(std::min<int64_t>(kSilencePairs, still.pairsLeft));
    const int64_t at = still.pairsTotal - still.pairsLeft;
    const int64_t sounded = still.sound != nullptr ? static_cast<int64_t>(still.sound->pairs.size() / 2) : 0;
    // The sound while it lasts, then silence to the end of the last picture.
    if (at < sounded) {
        count = static_cast<int>(std::min<int64_t>(count, sounded - at));
        // The module only reads the block it is handed.
        *buffer = const_cast<int16_t*>(still.sound->pairs.data()) + at * 2;
    } else {
        *buffer = still.silence.data();
    }
    still.pairsLeft -= count;
    *sampleCount = count;
    *byteCount = count * 4;
    return 0;
}

std::string FileTitle(const std::string& path)
{
    return LastPathPart(WithoutExtension(path));
}

/// The streams a disc's language page offers: as many of each kind as the title that has
/// most, each named by the first title that has it.
MenuLanguages DiscLanguages(const DiscRequest& image)
{
    MenuLanguages languages;
    for (const DiscTitle& title : image.titles) {
        for (std::size_t t = languages.audio.size(); t < title.audioLanguages.size(); ++t)
            languages.audio.push_back(title.audioLanguages[t]);
        for (std::size_t s = languages.subtitles.size(); s < title.subpictureLanguages.size(); ++s)
            languages.subtitles.push_back(title.subpictureLanguages[s]);
    }
    return languages;
}

} // namespace

bool JobRunner::CodeMenuStill(const ArtPicture& picture, const std::string& output, int type, bool wide,
                              const MenuSoundTrack* sound)
{
    StillSupply supply;
    supply.runner = this;
    supply.stride = picture.width * 4;
    supply.bottomUp.resize(picture.pixels.size());
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(supply.bottomUp.data() + static_cast<std::size_t>(supply.stride) * y,
                    picture.pixels.data() + static_cast<std::size_t>(supply.stride) * (picture.height - 1 - y),
                    static_cast<std::size_t>(supply.stride));
    supply.silence.assign(kSilencePairs * 2, 0);
    supply.sound = sound;
    const double rate = request_->pal ? kPalFrameRate : kNtscFrameRate;
    const int sampleRate = sound != nullptr ? sound->rate : kJobSampleRate;
    // A page with sound lasts as long as its sound, to the picture that holds its last pair.
    const double seconds = sound != nullptr
        ? std::max(kMenuStillSeconds, static_cast<double>(sound->pairs.size() / 2) / sampleRate)
        : kMenuStillSeconds;
    const int frames = static_cast<int>(std::ceil(seconds * rate - 1e-9));
    const EncodeJob saved = job_;
    job_.videoEnabled = 1;
    job_.frameWidth = picture.width;
    job_.frameHeight = picture.height;
    job_.firstFrameNumber = 0;
    job_.lastFrameNumber = frames - 1;
    job_.audioEnabled = 1;
    job_.sampleRate = sampleRate;
    job_.stereo = 1;
    job_.bitsPerSample = 16;
    job_.firstSampleNumber = 0;
    job_.lastSampleNumber = static_cast<int32_t>(std::floor(frames / rate * sampleRate)) - 1;
    supply.pairsTotal = supply.pairsLeft = job_.lastSampleNumber + 1;
    job_.outputFileName = output.c_str();
    job_.videoCallback = StillFrame;
    job_.audioCallback = StillSound;
    job_.isPal = request_->pal ? 1 : 0;
    job_.outputType = type;
    job_.splitSizeMB = 0;
    job_.displayAspect = wide ? kDisplayAspect16x9 : kDisplayAspect4x3;
    job_.videoBitRate = 0;
    job_.audioBitRate = 0;
    if (EncoderOption)
        EncoderOption(frameWindow);
    activeStill = &supply;
    int code = encoder_.start != nullptr ? kEncoderCompleted : kEncoderBadJob;
    // The sound was decoded at the rate the module takes (JobSampleRate), which it is told.
    if (code == kEncoderCompleted && sampleRate != kJobSampleRate
        && (encoder_.sampleRate == nullptr || encoder_.sampleRate(sampleRate) != 0))
        code = kEncoderBadJob;
    if (code == kEncoderCompleted)
        code = encoder_.start(&job_);
    activeStill = nullptr;
    job_ = saved;
    return code == kEncoderCompleted;
}

bool JobRunner::AddDiscMenu(DiscRequest& image, const std::vector<std::string>& names, const std::string& folder,
                            const ArtPicture* background, const MenuSoundTrack* sound)
{
    const ConvertRequest& request = *request_;
    const bool dvd = image.outputType == kOutputDvd;
    MenuFrame frame;
    frame.width = StandardFrameWidth(image.outputType);
    frame.height = StandardFrameHeight(image.outputType, image.pal);
    frame.wide = dvd && image.aspect == "16:9";
    const std::string heading =
        request.disc.menu.title.empty() ? ReadableVolumeName(image.volume) : request.disc.menu.title;
    const std::string imageFile = DiscImageFile(image);
    std::string failure;
    const auto fail = [&](const std::string& why) {
        ::ShowMessage(("Cannot make the disc image " + imageFile + ": its menu cannot be made (" + why + ").").c_str(),
                      kConvertCaption);
        return false;
    };
    // Each title's thumbnail from its own MPEG, a tenth of the way in, and its name.
    std::vector<MenuEntryArt> titles(image.titles.size());
    for (std::size_t t = 0; t < image.titles.size(); ++t) {
        if (!ReadStillPicture(image.titles[t].file, kMenuThumbnailShare, titles[t].thumbnail, failure))
            return fail(failure);
        // The title's MPEG holds its pictures at the disc's frame size, shown at its aspect.
        titles[t].aspect = ShownAspect(image.titles[t].aspect.empty() ? image.aspect : image.titles[t].aspect);
        titles[t].label = t < names.size() ? names[t] : FileTitle(image.titles[t].file);
        if (!dvd)
            titles[t].label = TrackLabel(t, titles[t].label);
    }
    // Each page: drawn, coded, and (DVD) its overlays written.
    std::size_t made = 0;
    const auto makePage = [&](const MenuPage& page, const std::vector<MenuEntryArt>& entries, MenuPageFiles& files) {
        ArtPicture picture;
        if (!RenderMenuPage(frame, page, heading, entries, background, picture, failure))
            return fail(failure);
        const std::string base = folder + "/page" + std::to_string(++made);
        files.video = base + ".mpg";
        if (!CodeMenuStill(picture, files.video, image.outputType, frame.wide, dvd ? sound : nullptr))
            return cancel_->Requested() ? false : fail("the encoder module could not code its picture");
        if (!dvd)
            return true;
        const auto overlays = [&](const MenuPage& shown, const std::string& stem, std::string& highlight,
                                  std::string& select) {
            highlight = stem + "-highlight.png";
            select = stem + "-select.png";
            const std::vector<ArtBox> boxes = MenuButtonBoxes(shown);
            return WriteButtonOverlay(highlight, frame.width, frame.height, boxes, kHighlightColour, failure)
                && WriteButtonOverlay(select, frame.width, frame.height, boxes, kSelectColour, failure);
        };
        if (!overlays(page, base, files.highlight, files.select)
            || (frame.wide
                && !overlays(LetterboxPage(page, frame), base + "-letterbox", files.letterboxHighlight,
                             files.letterboxSelect)))
            return fail(failure);
        return true;
    };
    DiscMenu menu;
    if (!dvd) {
        MenuPageFiles files;
        if (!makePage(PlanVcdMenu(frame, image.titles.size()), titles, files))
            return false;
        menu.vcdPicture = files.video;
        menu.made = true;
        image.menu = std::move(menu);
        return true;
    }
    const std::size_t chapters = image.titles.size() == 1 ? 1 + image.titles.front().chapterFrames.size() : 1;
    menu.frame = frame;
    menu.plan = PlanDvdMenus(frame, image.titles.size(), chapters, DiscLanguages(image));
    menu.plan.looping = sound != nullptr;
    for (const MenuPage& page : menu.plan.titlePages) {
        menu.titleFiles.emplace_back();
        if (!makePage(page, titles, menu.titleFiles.back()))
            return false;
    }
    if (!menu.plan.chapterPages.empty()) {
        // A joined disc's chapters: each one's first picture and its start.
        const DiscTitle& title = image.titles.front();
        std::vector<int64_t> starts = {0};
        starts.insert(starts.end(), title.chapterFrames.begin(), title.chapterFrames.end());
        std::vector<MenuEntryArt> entries(starts.size());
        for (std::size_t c = 0; c < starts.size(); ++c) {
            if (!ReadStillFrame(title.file, starts[c], entries[c].thumbnail, failure))
                return fail(failure);
            entries[c].aspect = ShownAspect(title.aspect.empty() ? image.aspect : title.aspect);
            entries[c].label = ChapterLabel(c, starts[c], image.frameRate);
        }
        for (const MenuPage& page : menu.plan.chapterPages) {
            menu.chapterFiles.emplace_back();
            if (!makePage(page, entries, menu.chapterFiles.back()))
                return false;
        }
    }
    for (const MenuPage& page : menu.plan.languagePages) {
        menu.languageFiles.emplace_back();
        if (!makePage(page, {}, menu.languageFiles.back()))
            return false;
    }
    menu.made = true;
    image.menu = std::move(menu);
    return true;
}

bool JobRunner::AddDiscMenus(std::vector<DiscRequest>& images, const std::vector<std::vector<std::string>>& names,
                             std::string& folder)
{
    const MenuSettings& settings = request_->disc.menu;
    ArtPicture background;
    bool backgroundRead = false;
    MenuSoundTrack sound;
    bool soundRead = false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        DiscRequest& image = images[i];
        const std::size_t chapters = image.titles.empty() ? 0 : 1 + image.titles.front().chapterFrames.size();
        if (!MenuWanted(settings.choice, image.outputType, image.titles.size(), chapters))
            continue;
        if (folder.empty()) {
            folder = MakeWorkFolder(image.imageBase);
            if (folder.empty()) {
                ::ShowMessage(("Cannot make the disc image " + DiscImageFile(image)
                               + ": no folder can be written beside it.")
                                  .c_str(),
                              kConvertCaption);
                return false;
            }
        }
        std::string failure;
        if (!settings.background.empty() && !backgroundRead) {
            if (!ReadStillPicture(settings.background, 0, background, failure)) {
                ::ShowMessage(("Cannot make the disc image " + DiscImageFile(image) + ": the menu background "
                               + settings.background + " cannot be read (" + failure + ").")
                                  .c_str(),
                              kConvertCaption);
                return false;
            }
            backgroundRead = true;
        }
        // Only a DVD's menu plays a sound; it is decoded at the rate its titles' sound is coded from.
        if (!settings.sound.empty() && image.outputType == kOutputDvd && !soundRead) {
            sound.rate = JobSampleRate(kOutputDvd);
            if (!ReadMenuSound(settings.sound, sound.rate, kMenuSoundMaxSeconds, sound.pairs, failure)) {
                ::ShowMessage(MenuSoundMessage(DiscImageFile(image), settings.sound, failure).c_str(), kConvertCaption);
                return false;
            }
            soundRead = true;
        }
        if (!AddDiscMenu(image, i < names.size() ? names[i] : std::vector<std::string>{}, folder,
                         backgroundRead ? &background : nullptr,
                         soundRead && image.outputType == kOutputDvd ? &sound : nullptr))
            return false;
    }
    return true;
}
