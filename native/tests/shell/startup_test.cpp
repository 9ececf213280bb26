/*
 * Covers start-up from building the context to the configured window. The failure tests go through
 * shell::run with a builder that returns an error or a context without a "main" window, and expect
 * exit code 101 with a message on standard error. The stack test looks at the thread the builder
 * runs on, and the last test runs framework::Application directly and reads the window back during
 * setup.
 */
#include "framework/application.hpp"
#include "shell/startup.hpp"

#include "../framework/brotli_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <pthread.h>
#include <thread>

using namespace halvoren;

namespace {

// Built on first use and kept until the program ends, because each context holds only a pointer to
// it.
framework::MemoryAssetTable& test_assets() {
    static framework::MemoryAssetTable table = [] {
        framework::MemoryAssetTable t;
        t.add("/index.html", brotli("<html><body>test</body></html>"));
        return t;
    }();
    return table;
}

framework::AppContext context_with_window(std::string label, std::string app_id) {
    framework::AppContext c;
    c.package = {"Halvoren", "1.1.14", "halvoren-desktop", std::move(app_id), "unknown"};
    c.windows = {{.label = std::move(label), .title = "Halvoren", .page = "index.html", .width = 1200,
                  .height = 800, .min_width = 900, .min_height = 600, .background = "#1B1F28"}};
    c.assets = &test_assets();
    return c;
}

// The arguments are a writable, null-terminated array, as a real main would receive them.
int run_with(const shell::ContextBuilder& builder) {
    char name[] = "halvoren";
    char* argv[] = {name, nullptr};
    return shell::run(1, argv, builder);
}

TEST(Startup, ContextFailureEndsWith101AndOneLine) {
    testing::internal::CaptureStderr();
    int code = run_with([]() -> std::expected<framework::AppContext, std::string> {
        return std::unexpected("version x is not a semantic version");
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_EQ(err,
              "halvoren: generated application context failed during its creation: version x is not a semantic "
              "version\n");
}

// The stack the calling thread really has, from its own thread attributes.
std::size_t own_stack_bytes() {
    // Zero on failure is below any size asked for, so a failed query cannot pass the check.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

TEST(Startup, ContextIsBuiltOnABigStack) {
    // Start-up runs here on a thread with a small stack, and new threads default to a small stack
    // too, so a builder left on the caller's or a default thread would see far less than 8 MiB.
    constexpr std::size_t small = 256 * 1024;
    // The default attributes belong to the whole process, so they are saved here and put back
    // after the join for the tests that follow.
    pthread_attr_t defaults;
    pthread_getattr_default_np(&defaults);
    pthread_attr_t small_attr;
    pthread_attr_init(&small_attr);
    pthread_attr_setstacksize(&small_attr, small);
    ASSERT_EQ(pthread_setattr_default_np(&small_attr), 0);

    std::size_t seen = 0;
    int code = 0;
    // std::thread uses the defaults just changed, so this caller has a 256 KiB stack.
    std::thread starter([&] {
        code = run_with([&]() -> std::expected<framework::AppContext, std::string> {
            // Measured inside the builder, on whichever thread it is run; the error returned next
            // ends start-up before any window is needed.
            seen = own_stack_bytes();
            return std::unexpected("done");
        });
    });
    starter.join();
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&small_attr);
    pthread_attr_destroy(&defaults);

    EXPECT_EQ(code, 101);
    // 8 MiB is 8388608 bytes, 32 times the small default.
    EXPECT_GE(seen, std::size_t(8) * 1024 * 1024);
}

TEST(Startup, NoMainWindowStopsSetup) {
    testing::internal::CaptureStderr();
    int code = run_with([] { return context_with_window("other", "app.halvoren.test.nomain"); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    // Searched for rather than compared whole, since other start-up output may also reach standard
    // error.
    EXPECT_NE(err.find("Failed to setup app: no \"main\" webview window to grant the microphone on\n"),
              std::string::npos)
        << err;
}

TEST(Application, WindowIsBuiltFromTheConfiguration) {
    framework::Application app(context_with_window("main", "app.halvoren.test.window"));
    std::string title;
    int width = 0, height = 0;
    GdkRGBA background{};
    app.on_setup([&](framework::Application& a) -> std::expected<void, std::string> {
        GtkWindow* w = a.window("main");
        // Copied into a std::string, because GTK owns the title and the window may be gone once
        // run returns.
        title = gtk_window_get_title(w);
        gtk_window_get_default_size(w, &width, &height);
        webkit_web_view_get_background_color(a.web_view("main"), &background);
        // Ends the run from within setup, and 7 must come back as the result of run.
        a.exit(7);
        return {};
    });
    char name[] = "halvoren";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app.run(1, argv), 7);
    EXPECT_EQ(title, "Halvoren");
    EXPECT_EQ(width, 1200);
    EXPECT_EQ(height, 800);
    // GdkRGBA holds channels from 0 to 1, so 0x1B is stored as 27/255, about 0.106. Scaling back
    // and rounding gives 27 even when the product falls just short of it.
    EXPECT_EQ(std::lround(background.red * 255), 0x1B);
    EXPECT_EQ(std::lround(background.green * 255), 0x1F);
    EXPECT_EQ(std::lround(background.blue * 255), 0x28);
    EXPECT_EQ(background.alpha, 1.0);
}

}  // namespace
