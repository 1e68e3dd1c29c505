// The components that read an opened input and their options, on real files
// made with the ffmpeg tool: which are listed, what their options say, and how
// a changed option reaches the decoding of the input and of later opens.
#include "MediaTestSupport.h"

#include "platform/ComponentOptions.h"
#include "platform/MediaStream.h"
#include "platform/SavedComponentOptions.h"
#include "support/SharedFixtures.h"
#include "support/StreamPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kMovDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";
/// The library's value of skip_frame's "nokey": decode key frames only.
constexpr const char* kNoKey = "32";

/// Clips made once for the suite.
struct ComponentClips {
    /// 128x96 H.264 at 25 fps, a key frame every 10 frames exactly, with stereo AAC; 2 s.
    std::string h264Aac;
    /// MPEG-4 part 2 video with MP2 sound in AVI: neither decoder has options of its own.
    std::string mpeg4Mp2Avi;
    /// MPEG-2 video with MP2 sound in an MPEG program stream: no component has options of its own.
    std::string mpeg2Program;
    /// An animated GIF: demuxer and decoder have the same name.
    std::string gif;
};

/// The names of the clips in their folder.
ComponentClips ClipsIn(const std::string& folder)
{
    return {folder + "/gop10.mp4", folder + "/mpeg4.avi", folder + "/mpeg2.mpg", folder + "/moving.gif"};
}

/// The clips, made once per build of the suite.
const SharedFixtureSet kClips("component-clips", [](const std::string& folder) {
    const ComponentClips made = ClipsIn(folder);
    MakeMedia(made.h264Aac, {"-f", "lavfi", "-i", "testsrc=s=128x96:r=25", "-f", "lavfi", "-i",
                             "sine=f=440:r=48000", "-t", "2", "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                             "-g", "10", "-keyint_min", "10", "-sc_threshold", "0", "-bf", "0", "-c:a", "aac"});
    MakeMedia(made.mpeg4Mp2Avi, {"-f", "lavfi", "-i", "testsrc=s=128x96:r=25", "-f", "lavfi", "-i",
                                 "sine=f=440:r=44100", "-t", "1", "-c:v", "mpeg4", "-c:a", "mp2"});
    MakeMedia(made.mpeg2Program, {"-f", "lavfi", "-i", "testsrc=s=128x96:r=25", "-f", "lavfi", "-i",
                                  "sine=f=440:r=44100", "-t", "1", "-c:v", "mpeg2video", "-c:a", "mp2", "-f",
                                  "mpeg"});
    MakeMedia(made.gif, {"-f", "lavfi", "-i", "testsrc=s=64x48:r=10", "-t", "1"});
    return true;
});

const ComponentClips& Clips()
{
    static const ComponentClips clips = ClipsIn(kClips.Folder());
    return clips;
}

/// The saved options are process-wide: every test starts and ends without any.
class ComponentOptionsTest : public ::testing::Test {
protected:
    ComponentOptionsTest() { ClearSavedComponentOptions(); }
    ~ComponentOptionsTest() override { ClearSavedComponentOptions(); }

    static std::unique_ptr<MediaStream> Open(const std::string& path)
    {
        auto stream = std::make_unique<MediaStream>();
        EXPECT_EQ(stream->OpenFile(path.c_str(), kPrimaryVideo | kPrimaryAudio), S_OK) << path;
        return stream;
    }

    static StreamComponent Component(IComponentChain& chain, const std::string& name)
    {
        StreamComponent component;
        EXPECT_TRUE(chain.FindComponentByName(name, component)) << name;
        return component;
    }

    static const ComponentOption* OptionNamed(const std::vector<ComponentOption>& options, const std::string& name)
    {
        for (const ComponentOption& option : options)
            if (option.name == name)
                return &option;
        return nullptr;
    }
};

struct ChainCase {
    const char* label;
    std::string ComponentClips::*clip;
    std::vector<std::string> names;
    std::vector<ComponentRole> roles;
    /// Whether each component has options of its own.
    std::vector<bool> hasOptions;
};

void PrintTo(const ChainCase& c, std::ostream* out)
{
    *out << c.label;
}

class ComponentChainTest : public ComponentOptionsTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ComponentChainTest, ListsTheDemuxerAndDecodersThatReadTheFile)
{
    const ChainCase& c = GetParam();
    auto stream = Open(Clips().*c.clip);
    std::unique_ptr<IComponentChain> chain = GetComponentChain(*stream);
    ASSERT_TRUE(chain);
    std::vector<StreamComponent> components;
    ASSERT_TRUE(chain->EnumComponents(components));
    std::vector<std::string> names;
    std::vector<ComponentRole> roles;
    std::vector<bool> hasOptions;
    for (const StreamComponent& component : components) {
        names.push_back(component.name);
        roles.push_back(component.role);
        hasOptions.push_back(chain->HasOptions(component));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(roles, c.roles);
    EXPECT_EQ(hasOptions, c.hasOptions);
}

constexpr ComponentRole kDemux = ComponentRole::kDemuxer;
constexpr ComponentRole kVideo = ComponentRole::kVideoDecoder;
constexpr ComponentRole kAudio = ComponentRole::kAudioDecoder;

INSTANTIATE_TEST_SUITE_P(
    Files, ComponentChainTest,
    ::testing::Values(
        ChainCase{"H.264 and AAC in MP4", &ComponentClips::h264Aac, {kMovDemuxer, "h264", "aac"},
                  {kDemux, kVideo, kAudio}, {true, true, true}},
        // The MPEG-4 decoder has a class of options, none of them for decoding; MP2 has none.
        ChainCase{"MPEG-4 and MP2 in AVI", &ComponentClips::mpeg4Mp2Avi, {"avi", "mpeg4", "mp2"},
                  {kDemux, kVideo, kAudio}, {true, false, false}},
        ChainCase{"MPEG-2 program stream", &ComponentClips::mpeg2Program, {"mpeg", "mpeg2video", "mp2"},
                  {kDemux, kVideo, kAudio}, {false, false, false}},
        ChainCase{"GIF, read and decoded by components of one name", &ComponentClips::gif,
                  {"gif", "gif (video decoder)"}, {kDemux, kVideo}, {true, true}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::to_string(info.index); });

TEST_F(ComponentOptionsTest, OptionsCarryTheirValuesRangesNamedValuesAndHelp)
{
    auto stream = Open(Clips().h264Aac);
    std::unique_ptr<IComponentChain> chain = GetComponentChain(*stream);
    ASSERT_TRUE(chain);

    std::vector<ComponentOption> options;
    ASSERT_TRUE(chain->GetOptions(Component(*chain, "h264"), options));
    // Its own options first, then those of every video decoder.
    ASSERT_FALSE(options.empty());
    EXPECT_FALSE(options.front().common);
    const ComponentOption* er = OptionNamed(options, "enable_er");
    ASSERT_TRUE(er);
    // A boolean the library may decide itself is a choice of three.
    EXPECT_EQ(er->type, OptionType::kChoice);
    EXPECT_EQ(er->value, "-1");
    ASSERT_EQ(er->constants.size(), 3u);
    EXPECT_EQ(er->constants[0].name, "auto");
    EXPECT_FALSE(er->common);
    EXPECT_EQ(er->help, "Enable error resilience on damaged frames (unsafe)");
    EXPECT_EQ(OptionNamed(options, "is_avc"), nullptr) << "what the decoder only reports is not offered";
    const ComponentOption* skip = OptionNamed(options, "skip_frame");
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->common);
    EXPECT_EQ(skip->type, OptionType::kChoice);
    EXPECT_EQ(skip->value, "0");
    EXPECT_EQ(skip->defaultValue, "0");
    EXPECT_FALSE(skip->help.empty());
    bool hasNoKey = false;
    for (const OptionConstant& constant : skip->constants)
        hasNoKey |= constant.name == "nokey" && constant.value == 32;
    EXPECT_TRUE(hasNoKey);
    EXPECT_EQ(OptionNamed(options, "drc_scale"), nullptr) << "sound options are not a video decoder's";
    const ComponentOption* threads = OptionNamed(options, "threads");
    ASSERT_TRUE(threads);
    EXPECT_EQ(threads->value, "0") << "the reader lets the library choose its threads";
    const ComponentOption* x264 = OptionNamed(options, "x264_build");
    ASSERT_TRUE(x264);
    EXPECT_EQ(x264->type, OptionType::kInteger);
    EXPECT_EQ(x264->minimum, -1);
    EXPECT_EQ(x264->maximum, 2147483647.0);

    ASSERT_TRUE(chain->GetOptions(Component(*chain, kMovDemuxer), options));
    const ComponentOption* editList = OptionNamed(options, "ignore_editlist");
    ASSERT_TRUE(editList);
    EXPECT_EQ(editList->value, "0");
    const ComponentOption* mfra = OptionNamed(options, "use_mfra_for");
    ASSERT_TRUE(mfra);
    EXPECT_EQ(mfra->type, OptionType::kChoice);
    EXPECT_GE(mfra->constants.size(), 2u);
    const ComponentOption* fflags = OptionNamed(options, "fflags");
    ASSERT_TRUE(fflags);
    EXPECT_TRUE(fflags->common);
    EXPECT_EQ(fflags->type, OptionType::kFlags);

    ASSERT_TRUE(chain->GetOptions(Component(*chain, "aac"), options));
    ASSERT_TRUE(OptionNamed(options, "dual_mono_mode"));
    EXPECT_TRUE(OptionNamed(options, "drc_scale") || OptionNamed(options, "request_sample_fmt"))
        << "the options of every sound decoder follow";
    EXPECT_EQ(OptionNamed(options, "skip_loop_filter"), nullptr) << "picture options are not a sound decoder's";
}

TEST_F(ComponentOptionsTest, AChangedOptionDecodesFromTheNextReadAndInEveryLaterOpen)
{
    constexpr int kFrames = 50;
    {
        auto plain = Open(Clips().h264Aac);
        EXPECT_EQ(PictureChanges(ReadPictures(*plain, kFrames)), kFrames - 1) << "every picture of the clip differs";
    }
    auto stream = Open(Clips().h264Aac);
    std::unique_ptr<IComponentChain> chain = GetComponentChain(*stream);
    ASSERT_TRUE(chain);
    std::vector<OptionChange> accepted;
    std::string refusal;
    ASSERT_TRUE(chain->SetOptions(Component(*chain, "h264"), {{"skip_frame", "nokey"}}, accepted, refusal)) << refusal;
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].name, "skip_frame");
    EXPECT_EQ(accepted[0].value, kNoKey) << "kept as the library writes it";

    // Only the five key frames are decoded; each stands for the nine frames after it, and the
    // last one ends the pictures (nothing after it is decoded).
    const std::vector<std::vector<uint8_t>> keyOnly = ReadPictures(*stream, kFrames);
    EXPECT_EQ(keyOnly.size(), 41u);
    EXPECT_EQ(PictureChanges(keyOnly), 4);

    auto later = Open(Clips().h264Aac);
    EXPECT_EQ(PictureChanges(ReadPictures(*later, kFrames)), 4);
    std::unique_ptr<IComponentChain> laterChain = GetComponentChain(*later);
    ASSERT_TRUE(laterChain);
    std::vector<ComponentOption> options;
    ASSERT_TRUE(laterChain->GetOptions(Component(*laterChain, "h264"), options));
    ASSERT_TRUE(OptionNamed(options, "skip_frame"));
    EXPECT_EQ(OptionNamed(options, "skip_frame")->value, kNoKey) << "the chain shows the value in use";
}

TEST_F(ComponentOptionsTest, AStreamAlreadyReadTakesAChangeAtItsNextRewind)
{
    auto stream = Open(Clips().h264Aac);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(stream->GetVideoSize(&width, &height), S_OK);
    VideoSurface surface(width, height);
    VideoSample* sample = nullptr;
    ASSERT_EQ(stream->CreateVideoSample(&surface, &sample), S_OK);
    ASSERT_EQ(stream->SetRunning(), S_OK);
    MediaResult result = sample->Update();
    if (result == MS_S_PENDING)
        result = sample->CompletionStatus(COMPSTAT_WAIT, 20000);
    ASSERT_EQ(result, S_OK);

    SetSavedComponentOption(kDecoderKind, "h264", "skip_frame", kNoKey);
    EXPECT_EQ(stream->ApplyComponentOptions(), MS_S_NOUPDATE) << "the reading goes on where it is";
    delete sample;
    ASSERT_EQ(stream->Seek(0), S_OK);
    const std::vector<std::vector<uint8_t>> keyOnly = ReadPictures(*stream, 50);
    EXPECT_EQ(keyOnly.size(), 41u);
    EXPECT_EQ(PictureChanges(keyOnly), 4);
}

TEST_F(ComponentOptionsTest, RefusedValuesAreNamedAndNotKept)
{
    auto stream = Open(Clips().h264Aac);
    std::unique_ptr<IComponentChain> chain = GetComponentChain(*stream);
    ASSERT_TRUE(chain);
    std::vector<OptionChange> accepted;
    std::string refusal;
    EXPECT_FALSE(chain->SetOptions(Component(*chain, "h264"),
                                   {{"skip_frame", "banana"}, {"no_such_option", "1"}, {"enable_er", "1"}}, accepted,
                                   refusal));
    EXPECT_NE(refusal.find("skip_frame=banana: "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("no_such_option=1: no such option"), std::string::npos) << refusal;
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].name, "enable_er");
    EXPECT_EQ(accepted[0].value, "1");
    const auto saved = SavedComponentOptions(kDecoderKind, "h264");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, "enable_er");
}

TEST_F(ComponentOptionsTest, SavedValuesTheLibraryRefusesDoNotKeepAFileFromOpening)
{
    SetSavedComponentOption(kDemuxerKind, kMovDemuxer, "use_mfra_for", "bogus");
    SetSavedComponentOption(kDecoderKind, "h264", "skip_frame", "bogus");
    auto stream = Open(Clips().h264Aac);
    EXPECT_EQ(PictureChanges(ReadPictures(*stream, 20)), 19);
}

TEST_F(ComponentOptionsTest, AFileThatHasGoneGivesNoChain)
{
    TempFolder folder;
    const std::string moved = folder.File("moved.mp4");
    std::filesystem::copy_file(Clips().h264Aac, moved);
    auto stream = Open(moved);
    std::filesystem::remove(moved);
    EXPECT_EQ(GetComponentChain(*stream), nullptr);
    MediaStream unopened;
    EXPECT_EQ(GetComponentChain(unopened), nullptr);
}

} // namespace
