// A reader of single frames of a video file for the preview panes: its own
// demuxer and decoder, apart from the stream objects a conversion reads from,
// so previewing never moves a conversion's read position. A far frame, or a
// frame at or past a key frame ahead, is reached by seeking to the key frame
// before it and decoding forward from there; the next frame or the same one
// again needs no seek. Only the picture asked for is converted.
//
// The reader answers either on the calling thread (Open, ReadFrame) or on a
// thread of its own (Request, TakePicture), so that a window that asks for a
// picture goes on answering while the picture is decoded. A request supersedes
// the ones before it: a read under way is given up at its next picture when
// the newer request cannot be reached by going on.
#pragma once

#include "platform/Surface.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PreviewReaderCore;

/// One answered request: frame of path, 32-bit blue, green, red, unused, top row first.
struct PreviewPicture {
    /// The request it answers (Request's result).
    uint64_t request = 0;
    std::string path;
    int32_t frame = 0;
    /// The file opened and the frame decoded; the picture fields are set only then.
    bool read = false;
    int width = 0;
    int height = 0;
    /// Bytes from one row to the next.
    int pitch = 0;
    std::vector<uint8_t> pixels;

    /// The picture as a surface description, valid while this object lives unchanged.
    SurfaceDesc Surface() const;
};

class PreviewReader {
public:
    PreviewReader();
    /// Gives up a read under way and ends the reader's thread.
    ~PreviewReader();
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    /// Opens path's first video stream (closing what was open). False when it cannot be read.
    bool Open(const std::string& path);
    /// The path opened last, empty when none is open; for a reader that takes no requests (the
    /// reader's thread changes it).
    const std::string& Path() const { return path; }
    /// Decodes frame number frame (counted from 0 at the stream's first picture) and
    /// describes it in picture: 32-bit blue, green, red, unused, top row first, valid until
    /// the next call. A frame past the end gives the last picture. False when nothing decodes.
    bool ReadFrame(int32_t frame, SurfaceDesc& picture);
    /// Pictures the decoder delivered since Open; tells how far a read had to decode.
    int64_t DecodedFrames() const;
    /// Pictures converted for delivery since Open (only those asked for are).
    int64_t ConvertedFrames() const;
    /// Seeks made since Open.
    int64_t Seeks() const;

    /// Called on the reader's thread each time a requested picture is ready to be taken;
    /// set before the first Request. A window passes the call on to its own thread.
    void SetReadyCallback(std::function<void()> ready);
    /// Asks the reader's thread for frame of path (opened there when it is not the open
    /// file); returns the request's number. Requests made before it that are not answered
    /// yet are superseded: they get no answer.
    uint64_t Request(const std::string& path, int32_t frame);
    /// Takes the answer to the newest request when it is there; false otherwise (none ready,
    /// or the one ready answers a request that a newer one superseded).
    bool TakePicture(PreviewPicture& picture);
    /// Waits until the reader's thread has nothing left to do.
    void WaitIdle();
    /// Lets go of the open file (a request not taken up yet is dropped, a read under way ends
    /// first), so that what its demuxer holds of it is given back; the next Open or Request
    /// opens it again.
    void Close();

private:
    /// One request for the reader's thread.
    struct Job {
        uint64_t request = 0;
        std::string path;
        int32_t frame = 0;
    };
    void ThreadLoop();
    /// Reads job on the reader's thread; nullopt when it was given up.
    std::optional<PreviewPicture> Answer(const Job& job);
    /// True when the read of job should be given up now; mutex not held.
    bool GiveUp(const Job& job);

    /// Guards core and path: the reader's thread and the calling thread both read through them.
    mutable std::mutex coreMutex;
    std::unique_ptr<PreviewReaderCore> core;
    std::string path;

    /// Guards the fields below.
    mutable std::mutex mutex;
    /// Wakes the thread (a request or the end), and waiters for idleness.
    std::condition_variable wake;
    std::condition_variable idle;
    /// The newest request not begun yet.
    std::optional<Job> waiting;
    /// A read runs on the thread.
    bool reading = false;
    /// The newest answer not taken yet.
    std::optional<PreviewPicture> answered;
    /// Number of the newest request made.
    uint64_t newestRequest = 0;
    bool stopping = false;
    std::function<void()> ready;
    std::thread thread;
};
