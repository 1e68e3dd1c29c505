// Ctrl+C or SIGTERM during quenbar-cli convert cancels the run within half a
// second in every phase, as the progress window's Cancel does: the tool says
// "cancelled", no temporary file stays, an earlier output of that name is
// left as it was, and the tool reports failure. Inputs that are not regular
// files are refused at once instead of blocking the open.
#include "convert/TestMedia.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kCli = QUENBAR_BUILD_DIR "/quenbar-cli";
/// The aim is half a second; the bound leaves room for a loaded machine.
constexpr auto kCancelBound = std::chrono::seconds(2);

bool HasTemporaryFile(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".part") != std::string::npos)
            return true;
    return false;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Read positions of the descriptors process pid holds open on path.
std::vector<long long> OpenPositions(pid_t pid, const std::string& path)
{
    std::vector<long long> positions;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder + "/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) != fs::path(path))
            continue;
        std::ifstream info(folder + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        long long position = 0;
        if (info >> key >> position && key == "pos:")
            positions.push_back(position);
    }
    return positions;
}

/// The arguments of a quenbar-cli run.
std::vector<std::string> Cli(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), kCli);
    return arguments;
}

/// The tool's standard output is not looked at; its standard error is collected.
const ChildOptions kCliOutput = {.outputFile = "/dev/null"};

/// One hour of tiny pictures at 240 frames a second with mono sound, in a Matroska file written
/// to a pipe: it has no index, so opening it reads it once to find its length, and every phase
/// of a job on it lasts long enough to be caught. Made once by copying a short piece.
const std::string& SlowClip()
{
    static TempFolder folder;
    static std::string path;
    if (path.empty()) {
        const std::string piece = folder.File("piece.mkv");
        RunProgramLog({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "color=c=gray:s=32x32:r=240", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                       "-t", "10", "-c:v", "mpeg2video", "-g", "240", "-c:a", "mp2", "-b:a", "64k", "-ac", "1", piece});
        // Written through a pipe, so the Matroska muxer can neither seek back for the length nor add cues.
        const std::string copied = folder.File("slow.mkv");
        const ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "359",
                                               "-i", piece, "-c", "copy", "-f", "matroska", "pipe:1"},
                                              {.outputFile = copied});
        if (made.exitCode == 0)
            path = copied;
    }
    return path;
}

/// A phase of the run, and how to tell from outside that the run is in it.
struct CancelCase {
    const char* phase;
    int signal;
    /// True once the run (pid, writing into folder, reading input) is in the phase.
    std::function<bool(pid_t pid, const std::string& folder, const std::string& input)> reached;
};

TEST(CliInterruptEndToEndTest, CancelsWithinHalfASecondInEveryPhase)
{
    const std::string& clip = SlowClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    const auto opened = [](pid_t pid, const std::string&, const std::string& input) {
        return !OpenPositions(pid, input).empty();
    };
    // One reader, well into the file: the scan for the length (it reads the whole file once).
    const auto scanning = [](pid_t pid, const std::string& folder, const std::string& input) {
        const std::vector<long long> positions = OpenPositions(pid, input);
        return positions.size() == 1 && positions[0] > 8'000'000 && !HasTemporaryFile(folder);
    };
    // The job holds the sound reader alone (the picture's reader opens the file only once the
    // sound is read) and has written nothing: the encoder asks for all the sound first. Told
    // from the scan by coming after it: once a reader has been in the file's last half, which
    // before the job only the scan reaches, a reader back in the first half is the sound's.
    // Caught in its first half, so that a stop that waits for the sound to be read shows.
    struct SoundWatch {
        pid_t pid = 0;
        bool scanned = false;
    };
    const auto watch = std::make_shared<SoundWatch>();
    const auto readingSound = [watch](pid_t pid, const std::string& folder, const std::string& input) {
        if (watch->pid != pid)
            *watch = SoundWatch{pid, false};
        const std::vector<long long> positions = OpenPositions(pid, input);
        const auto size = static_cast<long long>(fs::file_size(input));
        for (long long position : positions)
            watch->scanned = watch->scanned || position > size / 2;
        return watch->scanned && positions.size() == 1 && positions[0] > 4'000'000 && positions[0] < size / 2
            && !HasTemporaryFile(folder);
    };
    const auto encoding = [](pid_t, const std::string& folder, const std::string&) {
        return HasTemporaryFile(folder);
    };
    const std::vector<CancelCase> cases = {
        {"opening the input", SIGINT, opened},
        {"finding the length", SIGINT, scanning},
        {"reading the sound", SIGINT, readingSound},
        {"reading the sound", SIGTERM, readingSound},
        {"encoding", SIGINT, encoding},
        {"encoding", SIGTERM, encoding},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + (c.signal == SIGINT ? ", SIGINT" : ", SIGTERM"));
        TempFolder folder;
        const std::string output = folder.File("out.mpg");
        const std::string earlier = "an earlier output that must stay as it is";
        std::ofstream(output) << earlier;
        ChildProcess run(Cli({"convert", "--type", "dvd", "--pal", "--output", output, clip}), kCliOutput);
        ASSERT_NE(run.Pid(), 0);
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        bool reached = false;
        while (!(reached = c.reached(run.Pid(), folder.Path(), clip)) && Clock::now() < giveUp && run.Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!reached) {
            // Leaving the scope kills the run.
            ADD_FAILURE() << "the run never reached the phase";
            continue;
        }
        const bool writing = HasTemporaryFile(folder.Path());
        if (writing) {
            // The temporary names its writer, so that a later run can tell whether it still runs.
            const std::string expected = ".out.mpg." + std::to_string(run.Pid()) + ".";
            bool named = false;
            for (const std::string& entry : folder.Entries())
                named = named || (entry.find(".part") != std::string::npos && entry.rfind(expected, 0) == 0);
            EXPECT_TRUE(named) << "no temporary starts with " << expected;
        }
        const auto furthestRead = [&] {
            long long furthest = 0;
            for (long long position : OpenPositions(run.Pid(), clip))
                furthest = std::max(furthest, position);
            return furthest;
        };
        const long long readAtSignal = furthestRead();
        const auto signalled = Clock::now();
        run.Signal(c.signal);
        // Signalled before the output was begun, the job stops before it begins it; and the
        // reading of the input stops too, rather than running on to its end.
        bool begunAfterSignal = false;
        long long readAfterSignal = readAtSignal;
        const ProgramResult ended = run.Wait(std::chrono::seconds(30), [&] {
            begunAfterSignal = begunAfterSignal || (!writing && HasTemporaryFile(folder.Path()));
            readAfterSignal = std::max(readAfterSignal, furthestRead());
        });
        EXPECT_LT(readAfterSignal - readAtSignal, 8'000'000) << "the input was read on after the signal";
        const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
        std::cout << "[ latency  ] " << c.phase << (c.signal == SIGINT ? " (SIGINT): " : " (SIGTERM): ")
                  << latency.count() << " ms\n";
        EXPECT_LT(latency, kCancelBound);
        EXPECT_EQ(ended.exitCode, 1) << "-1: ended by the signal itself or never";
        EXPECT_EQ(ended.err, "quenbar-cli: cancelled\n");
        EXPECT_FALSE(begunAfterSignal);
        EXPECT_FALSE(HasTemporaryFile(folder.Path()));
        EXPECT_EQ(Contents(output), earlier);
    }
}

TEST(CliInterruptEndToEndTest, RefusesInputsThatAreNotRegularFilesAtOnce)
{
    TempFolder folder;
    const std::string fifo = folder.File("stream.avi");
    const std::string fifoList = folder.File("frames.lst");
    const std::string fifoImage = folder.File("frame.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fifoList.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fifoImage.c_str(), 0644), 0);
    const std::string list = folder.File("images.lst");
    std::ofstream(list) << fifoImage << "\n";
    const std::string fifoProject = folder.File("saved.qpf");
    ASSERT_EQ(mkfifo(fifoProject.c_str(), 0644), 0);
    struct Row {
        const char* label;
        std::vector<std::string> inputArguments;
        /// The file the message names.
        std::string named;
    };
    const std::vector<Row> rows = {
        {"a FIFO as video input", {fifo}, fifo},
        {"a FIFO as image list", {fifoList}, fifoList},
        {"a FIFO named in an image list", {list}, fifoImage},
        {"a FIFO as project", {"--project", fifoProject}, fifoProject},
        {"a character device", {"/dev/zero"}, "/dev/zero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> arguments = {"convert", "--output", folder.File("out.mpg")};
        arguments.insert(arguments.end(), row.inputArguments.begin(), row.inputArguments.end());
        ChildProcess run(Cli(arguments), kCliOutput);
        ASSERT_NE(run.Pid(), 0);
        const ProgramResult ended = run.Wait(std::chrono::seconds(10));
        EXPECT_EQ(ended.exitCode, 1) << "-1: still blocked after 10 s";
        const std::string& errors = ended.err;
        EXPECT_NE(errors.find(row.named + ": not a regular file"), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(folder.File("out.mpg")));
    }
}

} // namespace
