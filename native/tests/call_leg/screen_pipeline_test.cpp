// The screen's capture pipeline with a test source in place of the PipeWire node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "call_leg/screen/pipeline.hpp"
#include "call_leg/screen/portal_screen_opener.hpp"
#include "call_leg/screen/screen_frames.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

using namespace std::chrono_literals;

// The bus watch's own main context, iterated by the test as the window's loop would be.
struct WatchLoop {
    // A context of its own means the bus watch runs just when the test iterates it, never behind
    // its back.
    GMainContext* context = g_main_context_new();
    // The tests that use a loop declare it before the stream, so the stream is destroyed first and
    // the context outlives it.
    ~WatchLoop() { g_main_context_unref(context); }
    // Iterates until `done` or five seconds.
    bool until(const std::function<bool()>& done) {
        // The steady clock keeps the limit right even if the system time is changed during the
        // test.
        const auto limit = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // FALSE makes the iteration return at once when nothing is pending, so the deadline is
            // still checked; the short sleep keeps the loop from spinning.
            g_main_context_iteration(context, FALSE);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
};

// The frame fields are written together in the frame callback and read by the test under the
// mutex, so a reader sees the values of one frame. The end count is atomic because the tests read
// it without the lock.
struct Seen {
    std::mutex mutex;
    int frames = 0;
    std::uint32_t width = 0, height = 0;
    std::int32_t stride = 0;
    std::size_t bytes = 0;
    std::atomic<int> ends = 0;
};

// The callback holds its own reference to the record, so a frame that arrives late still has
// somewhere to write. It keeps the sizes and not the pixels.
screen::OnFrame counting(std::shared_ptr<Seen> seen) {
    return [seen](std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h, std::int32_t stride) {
        std::lock_guard lock(seen->mutex);
        ++seen->frames;
        seen->width = w;
        seen->height = h;
        seen->stride = stride;
        seen->bytes = rgba.size();
    };
}

// Without num-buffers this source runs until it is stopped, so an end seen by a test comes from a
// message the test posted. At 30 frames a second a frame is due about every 33 ms.
const std::string test_source = "videotestsrc is-live=true ! capsfilter caps=\"video/x-raw,width=66,height=48,framerate=30/1\"";

// The whole line is pinned because its parts carry behaviour: one buffer with drop=true keeps just
// the newest frame when the reader is slow, and sync=false hands frames on without waiting for the
// clock.
TEST(ScreenPipeline, LaunchLineForThePickedNode) {
    EXPECT_EQ(screen::launch_line(7, 42, ""),
              "pipewiresrc fd=7 path=42 keepalive-time=1000 ! video/x-raw ! videoconvert ! "
              "video/x-raw,format=RGBA ! appsink name=sink max-buffers=1 drop=true sync=false");
}

TEST(ScreenPipeline, DeliversRgbaFramesAndReportsTheEndOnce) {
    WatchLoop loop;
    auto seen = std::make_shared<Seen>();
    // The source generates its own pictures, so the descriptor -1 and node 0 are not needed. After
    // three buffers it sends the end of stream by itself.
    auto stream = screen::stream(-1, 0, counting(seen), [seen] { ++seen->ends; },
                                 {"videotestsrc num-buffers=3 ! capsfilter caps=\"video/x-raw,width=66,height=48\"", loop.context});
    ASSERT_TRUE(stream);
    // The end is delivered through the loop's context, so it has to be iterated here; a plain wait
    // would time out.
    ASSERT_TRUE(loop.until([&] { return seen->ends.load() > 0; }));
    {
        std::lock_guard lock(seen->mutex);
        // Not exactly three: the sink holds one buffer and drops older ones, so a slow reader may
        // miss some.
        EXPECT_GE(seen->frames, 1);
        EXPECT_EQ(seen->width, 66u);
        EXPECT_EQ(seen->height, 48u);
        // A row is at least 66 x 4 = 264 bytes but may be padded. With no padding the whole frame
        // is 264 x 48 = 12672 bytes.
        EXPECT_GE(seen->stride, 66 * 4);
        EXPECT_EQ(seen->bytes, static_cast<std::size_t>(seen->stride) * 48);
    }
    // An error after the end is not seen any more.
    gst_element_post_message(stream->pipeline.get(),
                             gst_message_new_error(nullptr, g_error_new_literal(GST_CORE_ERROR, 1, "late"), "x"));
    // Waiting for something that must not happen has no condition to poll, so a fixed number of
    // iterations gives the late message its chance to be dispatched.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(loop.context, FALSE);
    EXPECT_EQ(seen->ends.load(), 1);
    // GStreamer requires an element to be in the NULL state before its last reference goes.
    gst_element_set_state(stream->pipeline.get(), GST_STATE_NULL);
}

TEST(ScreenPipeline, AnErrorThenAnEndGiveOneEnd) {
    WatchLoop loop;
    auto seen = std::make_shared<Seen>();
    auto stream = screen::stream(-1, 0, counting(seen), [seen] { ++seen->ends; }, {test_source, loop.context});
    ASSERT_TRUE(stream);
    GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "boom");
    gst_element_post_message(stream->pipeline.get(), gst_message_new_error(nullptr, error, nullptr));
    // The message made its own copy of the error, so the original is freed here.
    g_error_free(error);
    // Both messages are posted before the loop runs, so the end is already queued when the error
    // is handled.
    gst_element_post_message(stream->pipeline.get(), gst_message_new_eos(nullptr));
    ASSERT_TRUE(loop.until([&] { return seen->ends.load() > 0; }));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(loop.context, FALSE);
    EXPECT_EQ(seen->ends.load(), 1);
    gst_element_set_state(stream->pipeline.get(), GST_STATE_NULL);
}

TEST(ScreenPipeline, FailuresReleaseBothCallbacks) {
    for (const std::string source : {"nosuchsrc", "videotestsrc ! video/x-raw,width=0,height=0 ! fakesink name=sink"}) {
        SCOPED_TRACE(source);
        // Each callback captures a copy of the token. Once the test resets its own, the weak
        // pointer expires only if both callbacks have been destroyed, which shows that a failed
        // start keeps neither.
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        auto stream = screen::stream(-1, 0, [token](auto, auto, auto, auto) {}, [token] {}, {source, nullptr});
        token.reset();
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error(), "screen-failed");
        EXPECT_TRUE(watch.expired());
    }
}

// Path and debug text may be null, and each then prints as nothing while the punctuation stays.
TEST(ScreenPipeline, StreamFailedLine) {
    EXPECT_EQ(screen::stream_failed_line("/GstPipeline:p/GstVideoTestSrc:s", "boom", "why"),
              "halvoren: screen stream failed in /GstPipeline:p/GstVideoTestSrc:s: boom (why)\n");
    EXPECT_EQ(screen::stream_failed_line(nullptr, "boom", nullptr), "halvoren: screen stream failed in : boom ()\n");
}

TEST(ScreenCapture, DroppingStopsFramesAtOnceAndClosesTheDescriptorLater) {
    WatchLoop loop;
    auto seen = std::make_shared<Seen>();
    // Ends are counted apart from the frames here, because this test expects none.
    auto ended = std::make_shared<std::atomic<int>>(0);
    auto stream = screen::stream(-1, 0, counting(seen), [ended] { ++*ended; }, {test_source, loop.context});
    ASSERT_TRUE(stream);
    // Frames arrive although nobody iterates the loop: they do not depend on the main context,
    // unlike the end report.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(seen->mutex);
        return seen->frames > 0;
    }));
    // The read end of a pipe serves as the capture's descriptor, since its closing can be observed
    // from outside.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    auto pipeline = stream->pipeline.get();
    // The extra reference keeps the pipeline alive after the capture is gone, so that a message
    // can still be posted to it. It is given back on the last line.
    gst_object_ref(pipeline);
    {
        // The inner scope destroys the capture immediately; its destructor is what this test
        // exercises.
        screen::ScreenCapture capture(std::move(*stream), nullptr, "", fds[0]);
    }
    int frames_at_drop;
    {
        std::lock_guard lock(seen->mutex);
        frames_at_drop = seen->frames;
    }
    gst_element_post_message(pipeline, gst_message_new_eos(nullptr));
    // fcntl answers -1 once the descriptor is no longer open. It is polled because the close
    // follows the destructor instead of happening inside it.
    EXPECT_TRUE(eventually([&] { return fcntl(fds[0], F_GETFD) == -1; })) << "closed once the pipeline stopped";
    for (int i = 0; i < 20; ++i) g_main_context_iteration(loop.context, FALSE);
    EXPECT_EQ(ended->load(), 0) << "a dropped capture reports no end";
    std::lock_guard lock(seen->mutex);
    // One more frame is allowed, for a callback that was already under way at the drop.
    EXPECT_LE(seen->frames, frames_at_drop + 1);
    gst_object_unref(pipeline);
}

// The share's own handling of each frame: pacing, the push and the preview.
TEST(ScreenFrames, PacingAndPreview) {
    using std::chrono::milliseconds;
    struct Step {
        milliseconds at;
        bool pushed;
        bool previewed;
    };
    // The steps share one handler, so each depends on those before it. At 1990 ms the last preview
    // is 990 ms old, which is too soon; at 2060 ms it is 1060 ms old and the last push 70 ms, so
    // both happen.
    const std::vector<Step> steps = {
        {milliseconds(0), true, true},       // the first is pushed and previewed
        {milliseconds(65), false, false},    // too soon
        {milliseconds(66), true, false},     // exactly 66 ms passes
        {milliseconds(1000), true, true},    // 1 s since the last preview
        {milliseconds(1050), false, false},
        {milliseconds(1990), true, false},   // pushed, but the preview waits
        {milliseconds(2000), false, false},  // a dropped frame never previews
        {milliseconds(2060), true, true},
    };
    auto source = std::make_shared<CountingSource>();
    auto frames = std::make_shared<RecordingFrames>();
    std::chrono::steady_clock::time_point now{};
    // The handler reads the time through this function, so the test moves the clock without
    // sleeping.
    screen::ScreenFrames handler(source, frames, [&] { return now; });
    // Rows padded past four bytes a pixel, as a converter may leave them.
    std::vector<std::uint8_t> rgba(40 * 4 * 16, 90);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        now = std::chrono::steady_clock::time_point{} + step.at;
        const auto pushed_before = source->sizes().size();
        const auto previews_before = frames->count();
        // Each row takes 160 bytes, of which 32 x 4 = 128 are picture.
        handler.on_frame(rgba, 32, 16, 40 * 4);
        EXPECT_EQ(source->sizes().size() - pushed_before, step.pushed ? 1u : 0u);
        EXPECT_EQ(frames->count() - previews_before, step.previewed ? 1u : 0u);
    }
    // The message starts with the key length, 7, then the key in bytes 1 to 7, so the JPEG starts
    // at index 8. The size check before it makes these reads valid.
    const auto preview = frames->messages().front();
    ASSERT_GT(preview.size(), 8u);
    EXPECT_EQ(preview[0], 7);
    EXPECT_EQ(std::string(preview.begin() + 1, preview.begin() + 8), "#screen");
    EXPECT_EQ(preview[8], 0xff) << "a JPEG follows";
}

}  // namespace
}  // namespace halvoren::call_leg::testing
