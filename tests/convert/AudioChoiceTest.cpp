// The languages a DVD's audio tracks are named by: the codes media files tag their streams
// with, brought to the two letters of a DVD; the choices --audio takes; and what dvdauthor
// is told of each track.
#include "convert/AudioTracks.h"
#include "convert/DiscFit.h"
#include "convert/DiscImage.h"
#include "media/LanguageCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LanguageCodes, EveryFormOfACodeNamesOneLanguageAndAnUnknownOneNone)
{
    const struct {
        const char* tag;
        const char* code;
    } cases[] = {
        {"ger", "de"}, {"deu", "de"}, {"de", "de"}, {"GER", "de"}, {"fre", "fr"}, {"fra", "fr"}, {"eng", "en"},
        {"en-US", "en"}, {"pt_BR", "pt"}, {"chi", "zh"}, {"zho", "zh"}, {"und", ""}, {"mul", ""}, {"zxx", ""},
        {"", ""}, {"english", ""}, {"e", ""}, {"qqq", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiscLanguageCode(c.tag), c.code) << c.tag;
}

TEST(AudioChoice, TakesAllFirstOrLanguages)
{
    const struct {
        const char* text;
        bool taken;
        AudioChoice::Kind kind;
        std::vector<std::string> languages;
    } cases[] = {
        {"all", true, AudioChoice::Kind::kAll, {}},
        {"first", true, AudioChoice::Kind::kFirst, {}},
        {"de", true, AudioChoice::Kind::kLanguages, {"de"}},
        {"ger,eng,fr", true, AudioChoice::Kind::kLanguages, {"de", "en", "fr"}},
        // A language named twice is one track.
        {"de,deu", true, AudioChoice::Kind::kLanguages, {"de"}},
        {"de,,en", false, {}, {}},
        {"de,", false, {}, {}},
        {"", false, {}, {}},
        {"und", false, {}, {}},
        {"klingon", false, {}, {}},
        {"de,en,fr,es,it,nl,sv,da,fi", false, {}, {}},
    };
    for (const auto& c : cases) {
        AudioChoice choice{AudioChoice::Kind::kFirst, {"xx"}, {}};
        EXPECT_EQ(ParseAudioChoice(c.text, choice), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(choice.kind, c.kind) << c.text;
            EXPECT_EQ(choice.languages, c.languages) << c.text;
        } else {
            EXPECT_EQ(choice.languages, std::vector<std::string>{"xx"}) << c.text;
        }
    }
}

/// The <audio> lines of each titleset of xml, one string per titleset.
std::vector<std::string> AudioLinesPerTitleset(const std::string& xml)
{
    std::vector<std::string> sets;
    for (std::size_t at = xml.find("<titleset>"); at != std::string::npos; at = xml.find("<titleset>", at + 1)) {
        const std::size_t end = xml.find("</titleset>", at);
        std::string lines;
        for (std::size_t a = xml.find("<audio", at); a < end; a = xml.find("<audio", a + 1))
            lines += xml.substr(a, xml.find('>', a) - a + 1);
        sets.push_back(lines);
    }
    return sets;
}

// Each track's language, in the order of its substreams; no language where none is known,
// and titles whose tracks differ in their languages go to titlesets of their own.
TEST(DvdAuthorAudio, EachTrackCarriesItsLanguageOrNone)
{
    DiscRequest request;
    request.outputType = 4;
    request.titles = {{"a.mpg", {}, {}, {"de", "en", ""}},
                      {"b.mpg", {}, {}, {"de", "en", ""}},
                      {"c.mpg", {}, {}, {""}},
                      {"d.mpg", {}, {}, {}}};
    const std::string xml = DvdAuthorXml(request, "DVD");
    EXPECT_EQ(xml.find("lang=\"en\"/>\n      <pgc"), std::string::npos);
    EXPECT_EQ(AudioLinesPerTitleset(xml),
              (std::vector<std::string>{"<audio lang=\"de\"/><audio lang=\"en\"/><audio/>", "<audio/>", ""}));
}

// A DVD title's further tracks take their bytes from the video's share of the disc, and their
// rates from what its multiplex carries.
TEST(DvdFitAudio, EveryTrackCountsAgainstTheDisc)
{
    const std::vector<double> hour = {3600.0};
    EXPECT_EQ(EstimatedImageBytes(kOutputDvd, hour, 5000, 448, 1, {3}),
              EstimatedImageBytes(kOutputDvd, hour, 5000 + 2 * 448, 448, 1));
    EXPECT_EQ(EstimatedImageBytes(kOutputDvd, hour, 5000, 448, 1, {1}), EstimatedImageBytes(kOutputDvd, hour, 5000, 448));
    const DiscRoom dvd{4'700'372'992, 0, "a DVD"};
    const std::vector<double> film = {7200.0};
    const int one = FitRates(kOutputDvd, film, 1, dvd).videoKbps;
    const int three = FitRates(kOutputDvd, film, 1, dvd, {3}).videoKbps;
    EXPECT_NEAR(one - three, 2 * 448, 2) << one << " against " << three;
    // A short title on a large disc: the video takes what eight tracks leave of 9800 kbit/s.
    const DiscRoom dvd9{8'543'666'176, 0, "a DVD-9"};
    EXPECT_EQ(FitRates(kOutputDvd, {60.0}, 1, dvd9, {1}).videoKbps, 8000);
    EXPECT_EQ(FitRates(kOutputDvd, {60.0}, 1, dvd9, {8}).videoKbps, 9800 - 8 * 448);
}

} // namespace
