// Restart after an update: the running program's file is replaced, and the restart must start the
// new file at the installed path, not the "(deleted)" name the kernel gives the old one.
#include "temp_directory.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProcessRestart, StartsTheProgramThatReplacedTheRunningOne) {
    halvoren::test::TempDirectory dir("process-restart");
    const fs::path installed = dir.path / "halvoren";
    const fs::path marker = dir.path / "restarted";
    // A copy, so that the test can replace the file; copy_file keeps the permission bits, which
    // leaves it executable.
    fs::copy_file(RESTART_PROBE, installed);

    GError* error = nullptr;
    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    // The variable passes from the probe to the program it starts, which is how the script below
    // learns where to write.
    g_subprocess_launcher_setenv(launcher, "RESTART_MARKER", marker.c_str(), TRUE);
    const char* argv[] = {installed.c_str(), nullptr};
    GSubprocess* probe = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    ASSERT_TRUE(probe) << error->message;

    // The package manager writes the new version beside the old and renames it over.
    const fs::path fresh = dir.path / "halvoren.new";
    // The script writes the path it was started under, so the marker tells both that the new file
    // ran and by which name.
    std::ofstream(fresh) << "#!/bin/sh\necho \"$0\" > \"$RESTART_MARKER\"\n";
    // Made executable before the rename, so the installed path never names a file that cannot be
    // started.
    fs::permissions(fresh, fs::perms::owner_all);
    // The rename changes only what the path names; the running probe keeps the old file. Writing
    // into that file instead would be refused while it runs.
    fs::rename(fresh, installed);

    char* out = nullptr;
    // The input is sent only now, so what the probe does after reading it happens with the new
    // file in place. The call returns once the probe's output has ended.
    ASSERT_TRUE(g_subprocess_communicate_utf8(probe, "go\n", nullptr, &out, nullptr, &error)) << error->message;
    const std::string said = out ? out : "";
    g_free(out);
    g_object_unref(probe);
    EXPECT_EQ(said, installed.string() + "\n");

    // The started program runs on its own, so its marker is polled for, up to 100 times 100 ms, or
    // ten seconds.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(marker)) << "nothing was started";
    EXPECT_EQ(read_all(marker), installed.string() + "\n");
}

TEST(ProcessRestart, ARemovedProgramIsAnErrorAndThisOneKeepsRunning) {
    halvoren::test::TempDirectory dir("process-restart");
    const fs::path installed = dir.path / "halvoren";
    fs::copy_file(RESTART_PROBE, installed);

    GError* error = nullptr;
    const char* argv[] = {installed.c_str(), nullptr};
    GSubprocess* probe = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                           &error);
    ASSERT_TRUE(probe) << error->message;
    // Linux lets a running program's file be removed; the probe goes on, but its path leads
    // nowhere.
    fs::remove(installed);

    char* out = nullptr;
    ASSERT_TRUE(g_subprocess_communicate_utf8(probe, "go\n", nullptr, &out, nullptr, &error)) << error->message;
    const std::string said = out ? out : "";
    g_free(out);
    // The exit status may be asked for only after the process has ended, so the wait comes first.
    ASSERT_TRUE(g_subprocess_wait(probe, nullptr, nullptr));
    EXPECT_EQ(g_subprocess_get_exit_status(probe), 1);
    g_object_unref(probe);
    // The second line can only come from the probe after its restart was refused, which shows that
    // the failed attempt did not end it.
    EXPECT_EQ(said, installed.string() + "\nrestart failed: cannot restart: " + installed.string() +
                        " is no longer installed\n");
}

}  // namespace
