// The camera: which device is taken, how the capture thread streams and paces, and how it ends.
#include <gtest/gtest.h>

#include "call_leg/camera/camera_capture.hpp"
#include "call_leg/camera/device_choice.hpp"
#include "call_leg/camera/open_camera.hpp"
#include "call_leg/jpeg_encode.hpp"
#include "fakes.hpp"
#include "fake_v4l2.hpp"

namespace halvoren::call_leg::testing {
namespace {

using camera::mjpg;
using camera::PixelFormat;
// A pixel format other than MJPG, for nodes that the camera must turn down.
constexpr std::uint32_t yuyv = camera::fourcc('Y', 'U', 'Y', 'V');

// Without a change the node opens, lists MJPG, accepts 1280x720 and has no frames, so a row states
// just what differs from a working camera.
NodeScript node(std::function<void(NodeScript&)> change = {}) {
    NodeScript script;
    if (change) change(script);
    return script;
}

// Gives the paths in the order they were tried. The fake notes an open before it looks the path
// up, so failed opens are in the list too. The prefix "open " is 5 characters long, hence
// substr(5).
std::vector<std::string> opens(const FakeV4l2& devices) {
    std::vector<std::string> out;
    for (const auto& call : devices.calls())
        if (call.starts_with("open ")) out.push_back(call.substr(5));
    return out;
}

// Each row pairs a directory listing with the answers of its nodes. The outcome is a path or a
// failure code: "record-failed" once some node with MJPG refused or switched the format,
// "no-microphone" when no node got that far.
TEST(CameraDeviceChoice, Table) {
    struct Row {
        const char* name;
        // No value means the directory cannot be listed, while an empty vector is a directory
        // without entries. Both end in the same code.
        std::optional<std::vector<std::string>> entries;
        std::map<std::string, NodeScript> nodes;
        std::string expected;  // the path taken, or the failure code
        std::vector<std::string> tried;
    };
    const auto no_mjpg = node([](NodeScript& n) { n.formats = std::vector<std::uint32_t>{yuyv}; });
    const auto refuses = node([](NodeScript& n) { n.in_force.reset(); });
    // In the first row the byte order is video0, video10, video2. The first does not open, the
    // second is taken, and video2 is never tried. In the row of ignored names videoX is still
    // tried, because the video prefix is enough.
    const std::vector<Row> rows = {
        {"paths in byte order",
         std::vector<std::string>{"video2", "video0", "video10"},
         {{"/dev/video0", node([](NodeScript& n) { n.opens = false; })}, {"/dev/video10", node()}, {"/dev/video2", node()}},
         "/dev/video10",
         {"/dev/video0", "/dev/video10"}},
        {"a metadata node is skipped and keeps the code",
         std::vector<std::string>{"video0", "video1"},
         {{"/dev/video0", no_mjpg}, {"/dev/video1", node([](NodeScript& n) { n.formats = std::vector<std::uint32_t>{}; })}},
         "no-microphone",
         {"/dev/video0", "/dev/video1"}},
        {"a refused format, then a node without MJPG",
         std::vector<std::string>{"video0", "video1"},
         {{"/dev/video0", refuses}, {"/dev/video1", no_mjpg}},
         "record-failed",
         {"/dev/video0", "/dev/video1"}},
        {"a driver that changes the size is taken",
         std::vector<std::string>{"video0"},
         {{"/dev/video0", node([](NodeScript& n) { n.in_force = PixelFormat{640, 480, mjpg}; })}},
         "/dev/video0",
         {"/dev/video0"}},
        {"a driver that switches the pixel format is not",
         std::vector<std::string>{"video0"},
         {{"/dev/video0", node([](NodeScript& n) { n.in_force = PixelFormat{1280, 720, yuyv}; })}},
         "record-failed",
         {"/dev/video0"}},
        {"a refusal is remembered past later nodes that fail to open",
         std::vector<std::string>{"video0", "video1"},
         {{"/dev/video0", refuses}, {"/dev/video1", node([](NodeScript& n) { n.opens = false; })}},
         "record-failed",
         {"/dev/video0", "/dev/video1"}},
        {"formats that cannot be read",
         std::vector<std::string>{"video0", "video1"},
         {{"/dev/video0", node([](NodeScript& n) { n.formats.reset(); })}, {"/dev/video1", node()}},
         "/dev/video1",
         {"/dev/video0", "/dev/video1"}},
        {"names not valid UTF-8 or not video are ignored",
         std::vector<std::string>{"video\xff", "media0", "v4l-subdev0", "videoX"},
         {{"/dev/video\xff", node()}, {"/dev/media0", node()}},
         "no-microphone",
         {"/dev/videoX"}},
        {"an empty directory", std::vector<std::string>{}, {}, "no-microphone", {}},
        {"an unreadable directory", std::nullopt, {}, "no-microphone", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fake for each row keeps the journal of calls free of the rows before it.
        FakeV4l2 devices;
        devices.entries = row.entries;
        devices.nodes = row.nodes;
        // The fake ignores the size asked for and answers with the script's in_force, which is how
        // a row plays a driver that changes the request.
        auto chosen = camera::open_device(devices, "/dev", 1280, 720);
        EXPECT_EQ(opens(devices), row.tried);
        // The expected string serves both outcomes; the /dev/ prefix tells a path from a failure
        // code.
        if (row.expected.starts_with("/dev/")) {
            ASSERT_TRUE(chosen) << chosen.error();
            // Destroying the node makes it note its release, which proves that the node handed
            // back is the one at the expected path. The fake must still be alive here, as the node
            // refers to it.
            chosen->reset();
            EXPECT_TRUE(devices.called("release " + row.expected));
        } else {
            ASSERT_FALSE(chosen);
            EXPECT_EQ(chosen.error(), row.expected);
        }
    }
}

// A sink that keeps what it was handed.
struct SinkLog {
    // Frames arrive on the capture thread while the test reads them, so both sides take this lock.
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> frames;
    // The sink points back at this log, so the log has to outlive the calls of the capture that
    // holds the sink.
    camera::FrameSink sink() {
        return [this](std::span<const std::uint8_t> jpeg) {
            std::lock_guard lock(mutex);
            // The span is valid just for the call, and the fake reuses its buffers, so the bytes
            // are copied.
            frames.emplace_back(jpeg.begin(), jpeg.end());
        };
    }
    std::vector<std::vector<std::uint8_t>> seen() {
        std::lock_guard lock(mutex);
        return frames;
    }
};

// The bytes ff d8 are the JPEG start marker, and the tag at index 2 is what tags() reads back.
// With no bytes_used the fake reports the real size, 3.
FakeFrame frame(std::uint8_t tag, std::chrono::milliseconds after = std::chrono::milliseconds(0)) {
    return FakeFrame{{0xff, 0xd8, tag}, std::nullopt, after, false};
}

camera::CaptureSettings settings_for(const std::shared_ptr<FakeV4l2>& devices) {
    camera::CaptureSettings settings;
    // Short, so the row in which no frame comes ends soon, yet long enough for a scripted first
    // frame.
    settings.first_frame_wait = std::chrono::milliseconds(400);
    // Pacing reads the fake's clock, which moves by each dequeued frame's gap, so the result does
    // not depend on how fast the test runs. The lambda shares ownership of the fake.
    settings.clock = [devices] { return devices->clock(); };
    return settings;
}

std::shared_ptr<FakeV4l2> one_camera(NodeScript script) {
    auto devices = std::make_shared<FakeV4l2>();
    devices->entries = std::vector<std::string>{"video0"};
    // The fake looks nodes up by full path, so this key has to match the entry joined to /dev.
    devices->nodes["/dev/video0"] = std::move(script);
    return devices;
}

// Each row breaks one step ahead of the first delivered frame. The error then comes back from open
// itself, and the caller gets no handle to drop.
TEST(CameraCapture, FailuresBeforeTheFirstFrame) {
    struct Row {
        const char* name;
        NodeScript script;
        std::string expected;
    };
    // The row "no frame in time" uses the plain node: it has no frames, so its waits time out
    // until the 400 ms are over. In the last row no device is chosen, which is why its code
    // differs.
    const std::vector<Row> rows = {
        {"buffers cannot be mapped", node([](NodeScript& n) { n.maps = false; }), "record-failed"},
        {"the stream does not start", node([](NodeScript& n) { n.stream_fails = true; }), "record-failed"},
        {"a dequeue fails", node([](NodeScript& n) { n.frames = {FakeFrame{{}, {}, {}, true}}; }), "record-failed"},
        {"unplugged before a frame", node([](NodeScript& n) { n.unplug_after_frames = true; }), "record-failed"},
        {"no frame in time", node(), "record-failed"},
        {"no camera at all", node([](NodeScript& n) { n.formats = std::vector<std::uint32_t>{}; }), "no-microphone"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto devices = one_camera(row.script);
        SinkLog log;
        auto opened = camera::open(devices, settings_for(devices), log.sink());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), row.expected);
        // The thread ends by itself, also after a first-frame wait that ran out.
        if (row.expected == "record-failed")
            EXPECT_TRUE(eventually([&] { return devices->called("release /dev/video0"); }));
        // In the record-failed rows the node is already released here, so no late frame can follow
        // this check.
        EXPECT_TRUE(log.seen().empty());
    }
}

// Reads the third byte of each delivered picture. A picture shorter than 3 bytes would make at()
// throw.
std::vector<std::uint8_t> tags(SinkLog& log) {
    std::vector<std::uint8_t> out;
    for (const auto& jpeg : log.seen()) out.push_back(jpeg.at(2));
    return out;
}

TEST(CameraCapture, PacesFramesFromTheLastProcessedOne) {
    using std::chrono::milliseconds;
    // At 0, 40, 80, 120, 160, 186 and 226 ms: 66 ms or more since the last processed frame passes.
    auto devices = one_camera(node([](NodeScript& n) {
        // Each gap counts from the previous frame. Frame 3 at 80 ms passes, frame 4 is 40 ms later
        // and is dropped, frame 5 at 160 passes. The 26 ms puts frame 7 at 226, exactly 66 after
        // frame 5. Counted from the last frame seen, gaps of 40 ms would let nothing after frame 1
        // through.
        n.frames = {frame(1), frame(2, milliseconds(40)), frame(3, milliseconds(40)), frame(4, milliseconds(40)),
                    frame(5, milliseconds(40)), frame(6, milliseconds(26)), frame(7, milliseconds(40))};
    }));
    SinkLog log;
    auto opened = camera::open(devices, settings_for(devices), log.sink());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(eventually([&] { return log.seen().size() == 4; }));
    EXPECT_EQ(tags(log), (std::vector<std::uint8_t>{1, 3, 5, 7}));
    // The node's buffers hold 4096 bytes by default, and the frame reports 3 of them as used.
    EXPECT_EQ(log.seen().front().size(), 3u) << "the JPEG is the bytes used, not the whole buffer";
}

// The first frame makes open succeed, and a later fault ends the capture. The handle is kept
// throughout, so the release seen here comes from the thread ending by itself.
TEST(CameraCapture, EndsOnItsOwnAfterTheFirstFrame) {
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        NodeScript script;
        std::vector<std::uint8_t> delivered;
    };
    const std::vector<Row> rows = {
        {"a count of bytes larger than the buffer",
         node([](NodeScript& n) {
             // The second frame claims 17 bytes in a buffer of 16, one too many. It ends the
             // capture and is not merely skipped, so frame 3 stays undelivered.
             n.buffer_size = 16;
             n.frames = {frame(1), FakeFrame{{0xff, 0xd8, 2}, 17, milliseconds(100), false}, frame(3, milliseconds(100))};
         }),
         {1}},
        {"unplugged during capture",
         node([](NodeScript& n) {
             // The gap of 100 ms is above the pacing limit of 66, so a missing frame could not be
             // blamed on pacing.
             n.frames = {frame(1), frame(2, milliseconds(100))};
             n.unplug_after_frames = true;
         }),
         {1, 2}},
        {"a failed dequeue",
         node([](NodeScript& n) {
             // Frame 3 is there to show up if the capture went on after the failed dequeue.
             n.frames = {frame(1), FakeFrame{{}, {}, {}, true}, frame(3, milliseconds(100))};
         }),
         {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto devices = one_camera(row.script);
        SinkLog log;
        auto opened = camera::open(devices, settings_for(devices), log.sink());
        ASSERT_TRUE(opened) << "the first frame came";
        // The node is released after the last frame was handled, so the list compared next is
        // final.
        EXPECT_TRUE(eventually([&] { return devices->called("release /dev/video0"); }));
        EXPECT_EQ(tags(log), row.delivered);
    }
}

TEST(CameraCapture, AThrowInTheFramePathEndsTheCaptureNotTheProgram) {
    using std::chrono::milliseconds;
    auto devices = one_camera(node([](NodeScript& n) { n.frames = {frame(1), frame(2, milliseconds(100))}; }));
    // Counted on the capture thread and read by the test, hence atomic.
    std::atomic<int> calls = 0;
    auto opened = camera::open(devices, settings_for(devices), [&](std::span<const std::uint8_t>) {
        ++calls;
        // Frame 2 is far enough behind to pass the pacing, so a capture that survived the throw
        // would call the sink a second time.
        throw std::runtime_error("the picture could not be handled");
    });
    ASSERT_TRUE(opened) << "the first frame arrived before the throw";
    EXPECT_TRUE(eventually([&] { return devices->called("release /dev/video0"); }));
    EXPECT_EQ(calls.load(), 1) << "the capture stops at the throw";
}

TEST(CameraCapture, DroppingTheHandleStopsTheThread) {
    // After its one frame the node times out every 5 ms, so the thread keeps waiting and has
    // regular chances to notice the stop.
    auto devices = one_camera(node([](NodeScript& n) { n.frames = {frame(1)}; }));
    SinkLog log;
    auto opened = camera::open(devices, settings_for(devices), log.sink());
    ASSERT_TRUE(opened);
    EXPECT_FALSE(devices->called("release /dev/video0")) << "a silent camera keeps waiting";
    // Assigning an error destroys the handle inside the expected, which is the stop request.
    opened = std::unexpected(std::string("dropped"));
    EXPECT_TRUE(eventually([&] { return devices->called("release /dev/video0"); }));
}

TEST(CameraFrameSink, SendsTheBytesUnchangedAndFeedsTheSource) {
    // 8 by 8 pixels of 4 bytes are 256 bytes, and one row is 32 bytes long.
    std::vector<std::uint8_t> picture(8 * 8 * 4, 200);
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(append_rgba_jpeg(picture, 8, 8, 32, 80, jpeg));
    // Begins with the JPEG start marker but holds no picture, so decoding has to fail.
    const std::vector<std::uint8_t> broken{0xff, 0xd8, 0x00, 0x01};
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t pictures;
    };
    for (const auto& row : std::vector<Row>{{"a good picture", jpeg, 1}, {"a broken picture", broken, 0}}) {
        SCOPED_TRACE(row.name);
        auto source = std::make_shared<CountingSource>();
        auto frames = std::make_shared<RecordingFrames>();
        // The sink is called directly on the test's thread, so its effects can be checked without
        // waiting.
        camera::camera_frame_sink(source, frames)(row.bytes);
        ASSERT_EQ(frames->count(), 1u) << "the page gets every frame";
        auto expected = row.bytes;
        // A message is one zero byte followed by the JPEG. The broken picture of 4 bytes therefore
        // arrives as 5: 0, ff, d8, 0, 1.
        expected.insert(expected.begin(), 0);
        EXPECT_EQ(frames->messages().front(), expected);
        // The broken picture reaches the page but adds nothing to the source.
        EXPECT_EQ(source->sizes().size(), row.pictures);
    }
}

}  // namespace
}  // namespace halvoren::call_leg::testing
