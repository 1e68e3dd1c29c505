// What the panes show: the source pane the selected input at its frame, the
// output pane the frame a conversion delivers for the timeline position (its
// picture settings and output size applied), each scaled into the pane; and a
// far frame reached from the key frame before it, not from the file's start.
#include "convert/JobPlan.h"
#include "convert/Timeline.h"
#include "convert/VideoSupply.h"
#include "imaging/TFullDib.h"
#include "platform/PreviewReader.h"
#include "tests/dialog/PreviewFixture.h"
#include "support/SharedFixtures.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kGopFrames = 300;
constexpr int kGop = 25;

/// The clips the tests open, made once per build of the suite.
const SharedFixtureSet kClips("preview-clips", [](const std::string& folder) {
    return preview_test::MakeGopClip(folder + "/gop.avi", kGopFrames, kGop);
});

class PreviewPanesTest : public PreviewWindowTest {
protected:
    static void SetUpTestSuite()
    {
        clipsMade = !clips->Folder().empty();
    }
    void SetUp() override
    {
        PreviewWindowTest::SetUp();
        ASSERT_TRUE(clipsMade);
        ASSERT_TRUE(dialog->AppendInput(Clip().c_str())) << prompt.All();
        ASSERT_EQ(Selected().lastFrame, kGopFrames - 1);
        prompt.messages.clear();
    }

    static std::string Clip() { return clips->File("gop.avi"); }
    MediaFileRecord& Selected() { return MediaFileTable[selectedInput]; }

    /// Job frame frame as a job at rate frames per second delivers it at width x height,
    /// scaled into a pane of the output pane's size.
    std::vector<uint8_t> ConvertedFrameInPane(unsigned frame, int width, int height, double rate = 25.0)
    {
        JobPlan plan = BuildJobPlan(rate, -1);
        VideoCursor cursor;
        MediaReadState reads;
        TFullDib delivered(nullptr);
        int stride = 0;
        uint8_t* pixels = nullptr;
        EXPECT_EQ(SupplyVideoFrame(plan, cursor, reads, delivered, width, height, frame, &stride, &pixels), 0);
        TPreviewDib pane(nullptr, {0, 0, dialog->outputPreview->Width, dialog->outputPreview->Height});
        EXPECT_TRUE(pane.ShowPicture(delivered));
        return preview_test::PanePixels(pane);
    }

    static const SharedFixtureSet* clips;
    static bool clipsMade;
};

const SharedFixtureSet* PreviewPanesTest::clips = &kClips;
bool PreviewPanesTest::clipsMade = false;

/// Picture settings of the input and the output type of the job.
struct OutputCase {
    const char* name;
    int type;
    bool pal;
    bool deinterlace;
    bool flip;
    int cropLeft, cropTop, cropWidth, cropHeight;
    bool stretch;
    bool asIs;
    /// The job frame typed into the timeline frame edit.
    int jobFrame;
};

TEST_F(PreviewPanesTest, OutputPaneShowsTheFrameTheConversionDelivers)
{
    const OutputCase cases[] = {
        {"fit into PAL VCD", kIdVcd, true, false, false, 0, 0, 0, 0, false, false, 0},
        {"flip and crop, NTSC DVD", kIdDvd, false, false, true, 8, 4, 40, 30, false, false, 37},
        {"deinterlace and stretch, PAL SVCD", kIdSvcd, true, true, false, 0, 0, 0, 0, true, false, 250},
        {"as is, far frame", kIdVcd, false, false, false, 0, 0, 0, 0, false, true, 299},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dialog->DispatchCommand(c.pal ? kIdPal : kIdNtsc));
        ASSERT_TRUE(dialog->DispatchCommand(c.type));
        MediaFileRecord& record = Selected();
        record.deinterlace = c.deinterlace;
        record.flipVertical = c.flip;
        record.cropLeft = c.cropLeft;
        record.cropTop = c.cropTop;
        record.cropWidth = c.cropWidth;
        record.cropHeight = c.cropHeight;
        record.scaleStretch = c.stretch;
        record.scaleAsIs = c.asIs;
        dialog->timelineFrameEdit.SetText(std::to_string(c.jobFrame));
        ASSERT_TRUE(dialog->DispatchCommand(kIdTimelineFrameEdit));
        ASSERT_TRUE(dialog->DispatchCommand(kIdRefreshOutput));
        EXPECT_EQ(dialog->timelineFrameEdit.GetText(), std::to_string(c.jobFrame));
        // The pane shows the job's frame of that number, as the progress window counts them.
        const std::vector<uint8_t> shown = OutputPixels();
        EXPECT_FALSE(preview_test::AllBlack(shown));
        EXPECT_TRUE(shown == ConvertedFrameInPane(c.jobFrame, outputWidth, outputHeight,
                                                  c.pal ? kPalFrameRate : kNtscFrameRate));
        EXPECT_TRUE(prompt.messages.empty()) << prompt.All();
    }
}

TEST_F(PreviewPanesTest, SourcePaneShowsTheSelectedInputAtItsFrame)
{
    // Without settings and at the pane's shape, the source frame is the delivered frame.
    dialog->frameNumberEdit.SetText("123");
    ASSERT_TRUE(dialog->DispatchCommand(kIdFrameNumberEdit));
    const std::vector<uint8_t> shown = SourcePixels();
    EXPECT_FALSE(preview_test::AllBlack(shown));
    Selected().flipVertical = true;
    ASSERT_TRUE(dialog->DispatchCommand(kIdRefreshSource));
    EXPECT_EQ(SourcePixels(), shown) << "the source pane shows the input as it is";

    TPreviewDib pane(nullptr, {0, 0, 160, 120});
    TFullDib picture(nullptr);
    PreviewReader reader;
    SurfaceDesc surface;
    ASSERT_TRUE(reader.Open(Clip()));
    ASSERT_TRUE(reader.ReadFrame(123, surface));
    ASSERT_TRUE(picture.CaptureSurface(surface));
    ASSERT_TRUE(pane.ShowPicture(picture));
    EXPECT_EQ(preview_test::PanePixels(pane), shown);
}

TEST_F(PreviewPanesTest, PanesAreBlackWithoutAnInputAndAfterAClear)
{
    ASSERT_TRUE(dialog->DispatchCommand(kIdRefreshOutput));
    EXPECT_FALSE(preview_test::AllBlack(OutputPixels()));
    dialog->ClearOutputPane();
    EXPECT_TRUE(preview_test::AllBlack(OutputPixels()));
    ASSERT_TRUE(dialog->DispatchCommand(kIdRemove));
    ASSERT_EQ(inputCount, 0);
    EXPECT_TRUE(preview_test::AllBlack(SourcePixels()));
    EXPECT_TRUE(preview_test::AllBlack(OutputPixels()));
}

TEST_F(PreviewPanesTest, AFarFrameIsDecodedFromTheKeyFrameBeforeIt)
{
    PreviewReader far;
    SurfaceDesc surface;
    ASSERT_TRUE(far.Open(Clip()));
    ASSERT_TRUE(far.ReadFrame(290, surface));
    // Frame 275 is the key frame before 290: at most one group of pictures is decoded.
    EXPECT_LE(far.DecodedFrames(), kGop + 1);
    EXPECT_EQ(far.Seeks(), 1);
    std::vector<uint8_t> farPicture(static_cast<const uint8_t*>(surface.lpSurface),
                                    static_cast<const uint8_t*>(surface.lpSurface) + surface.lPitch * surface.dwHeight);

    // The next frame and the same one again need no seek; going back does.
    const int64_t decoded = far.DecodedFrames();
    ASSERT_TRUE(far.ReadFrame(291, surface));
    EXPECT_EQ(far.DecodedFrames(), decoded + 1);
    ASSERT_TRUE(far.ReadFrame(291, surface));
    EXPECT_EQ(far.DecodedFrames(), decoded + 1);
    EXPECT_EQ(far.Seeks(), 1);
    ASSERT_TRUE(far.ReadFrame(10, surface));
    EXPECT_EQ(far.Seeks(), 2);
    // Past the end the last picture stands.
    ASSERT_TRUE(far.ReadFrame(kGopFrames + 50, surface));

    // The picture reached by the seek is the one a reading from the start arrives at.
    PreviewReader stepping;
    ASSERT_TRUE(stepping.Open(Clip()));
    for (int32_t frame = 0; frame <= 290; ++frame)
        ASSERT_TRUE(stepping.ReadFrame(frame, surface));
    EXPECT_EQ(stepping.Seeks(), 0) << "frame after frame from the start needs no seek";
    std::vector<uint8_t> steppedPicture(static_cast<const uint8_t*>(surface.lpSurface),
                                        static_cast<const uint8_t*>(surface.lpSurface)
                                            + surface.lPitch * surface.dwHeight);
    EXPECT_TRUE(farPicture == steppedPicture);
}

TEST_F(PreviewPanesTest, PreviewingLeavesTheConversionsReadingAlone)
{
    // A job reads its input from the start; the panes' reading in between must not move it.
    JobPlan plan = BuildJobPlan(25.0, -1);
    VideoCursor cursor;
    MediaReadState reads;
    int stride = 0;
    uint8_t* pixels = nullptr;
    ASSERT_EQ(SupplyVideoFrame(plan, cursor, reads, *dialog->frameBuffer, 352, 240, 0, &stride, &pixels), 0);
    ASSERT_EQ(SupplyVideoFrame(plan, cursor, reads, *dialog->frameBuffer, 352, 240, 1, &stride, &pixels), 0);
    const int32_t readsBefore = reads.videoFramesRead;
    dialog->frameNumberEdit.SetText("200");
    ASSERT_TRUE(dialog->DispatchCommand(kIdFrameNumberEdit));
    currentFrame = 150;
    ASSERT_TRUE(AddressFrame());
    dialog->RefreshOutputPane();
    ASSERT_EQ(SupplyVideoFrame(plan, cursor, reads, *dialog->frameBuffer, 352, 240, 2, &stride, &pixels), 0);
    EXPECT_EQ(reads.videoFramesRead, readsBefore + 1);
    std::vector<uint8_t> third(pixels, pixels + stride * 240);
    EXPECT_TRUE(third == [&] {
        JobPlan fresh = BuildJobPlan(25.0, -1);
        VideoCursor freshCursor;
        MediaReadState freshReads;
        TFullDib buffer(nullptr);
        int freshStride = 0;
        uint8_t* freshPixels = nullptr;
        for (unsigned frame = 0; frame <= 2; ++frame)
            EXPECT_EQ(SupplyVideoFrame(fresh, freshCursor, freshReads, buffer, 352, 240, frame, &freshStride,
                                       &freshPixels),
                      0);
        return std::vector<uint8_t>(freshPixels, freshPixels + freshStride * 240);
    }());
}

/// Calls the readers' threads post to the window, kept until the test runs them as the window's
/// event loop would.
class PostedCalls : public std::enable_shared_from_this<PostedCalls> {
public:
    /// Keeps the calls alive as long as a reader may still post.
    std::function<void(std::function<void()>)> Poster()
    {
        return [self = shared_from_this()](std::function<void()> call) {
            std::lock_guard lock(self->mutex);
            self->calls.push_back(std::move(call));
        };
    }
    /// Runs the calls posted so far; how many there were.
    int RunAll()
    {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(calls);
        }
        for (auto& call : taken)
            call();
        return static_cast<int>(taken.size());
    }

private:
    std::mutex mutex;
    std::vector<std::function<void()>> calls;
};

TEST_F(PreviewPanesTest, PicturesReadOnTheReadersThreadsAreDrawnWhenTheirCallArrives)
{
    // The pictures the panes show when they are read on the window's thread.
    const int32_t frames[] = {200, 12, 13};
    std::vector<std::vector<uint8_t>> sourceShown;
    for (int32_t frame : frames) {
        Selected().previewFrame = frame;
        dialog->RefreshSourcePane();
        sourceShown.push_back(SourcePixels());
    }
    currentFrame = 150;
    ASSERT_TRUE(AddressFrame());
    dialog->RefreshOutputPane();
    const std::vector<uint8_t> outputShown = OutputPixels();
    dialog->ClearSourcePane();
    dialog->ClearOutputPane();

    const auto calls = std::make_shared<PostedCalls>();
    PostedCalls& posted = *calls;
    dialog->postToWindow = posted.Poster();
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(frames[i]);
        Selected().previewFrame = frames[i];
        dialog->RefreshSourcePane();
        dialog->sourceReader->WaitIdle();
        ASSERT_EQ(posted.RunAll(), 1);
        EXPECT_TRUE(SourcePixels() == sourceShown[i]);
    }
    // A refresh only asks: the pane keeps its picture until the answer's call runs.
    dialog->RefreshOutputPane();
    dialog->outputReader->WaitIdle();
    EXPECT_TRUE(preview_test::AllBlack(OutputPixels()));
    ASSERT_EQ(posted.RunAll(), 1);
    EXPECT_TRUE(OutputPixels() == outputShown);

    // Requests in a row: the pane ends on the newest, whatever the thread answered on the way.
    for (int32_t frame : frames) {
        Selected().previewFrame = frame;
        dialog->RefreshSourcePane();
    }
    dialog->sourceReader->WaitIdle();
    posted.RunAll();
    EXPECT_TRUE(SourcePixels() == sourceShown.back());

    // A call that arrives after the dialog has gone does nothing.
    Selected().previewFrame = 250;
    dialog->RefreshSourcePane();
    dialog->sourceReader->WaitIdle();
    dialog.reset();
    EXPECT_EQ(posted.RunAll(), 1);
}

TEST_F(PreviewPanesTest, TheOutputPaneCountsJobFramesAsTheProgressWindowDoes)
{
    // Three inputs of 300 frames at 25 per second in an NTSC job: each makes
    // trunc(300 * 29.97 / 25) = 359 job frames, so the third starts at job frame 718, not at
    // its timeline frame 600.
    ASSERT_TRUE(dialog->AppendInput(Clip().c_str()));
    ASSERT_TRUE(dialog->AppendInput(Clip().c_str()));
    ASSERT_TRUE(dialog->DispatchCommand(kIdNtsc));
    dialog->inputSpinner.SetPosition(2);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    EXPECT_EQ(currentInput, 2);
    EXPECT_EQ(currentFrame, 600);
    EXPECT_EQ(dialog->timelineFrameEdit.GetText(), "718");
    EXPECT_EQ(dialog->timelineSlider.Position(), 718);
    EXPECT_EQ(dialog->timelineSlider.Upper(), 3 * 359 - 1);
    EXPECT_EQ(BuildJobPlan(kNtscFrameRate, -1).segments[2].firstJobFrame, 718);
    // Several job frames show one source frame when the job is faster than the input: the
    // slider keeps the one it was moved to. Job frames 718 + 6 and 718 + 7 both show frame
    // trunc(6 * 25 / 29.97) = trunc(7 * 25 / 29.97) = 5.
    for (int job : {718 + 6, 718 + 7}) {
        dialog->timelineSlider.SetPosition(job);
        ASSERT_TRUE(dialog->DispatchCommand(kIdTimelineSlider));
        EXPECT_EQ(currentFrame, 605);
        EXPECT_EQ(sourceFrame, 5);
        EXPECT_EQ(dialog->timelineFrameEdit.GetText(), std::to_string(job));
    }
    // In PAL the job has the inputs' own rate: job frames are timeline frames.
    ASSERT_TRUE(dialog->DispatchCommand(kIdPal));
    dialog->inputSpinner.SetPosition(1);
    ASSERT_TRUE(dialog->DispatchCommand(kIdInputSpinner));
    EXPECT_EQ(dialog->timelineFrameEdit.GetText(), "300");
}

} // namespace
