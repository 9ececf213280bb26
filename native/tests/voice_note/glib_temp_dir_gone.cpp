// GLib settles its temporary directory once per process. These tests settle it on a
// directory that no longer exists, so every conversion shows it does not depend on it.
#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

class GlibTempDirGone : public ::testing::Environment {
public:
    void SetUp() override {
        std::optional<std::string> saved;
        if (const char* before = std::getenv("TMPDIR")) saved = before;
        std::string pattern = (std::filesystem::temp_directory_path() / "voice-note-glib-temp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const std::filesystem::path gone = pattern;
        ::setenv("TMPDIR", gone.c_str(), 1);
        ASSERT_EQ(std::filesystem::path(g_get_tmp_dir()), gone);
        std::filesystem::remove(gone);
        if (saved) ::setenv("TMPDIR", saved->c_str(), 1); else ::unsetenv("TMPDIR");
    }
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new GlibTempDirGone);

}  // namespace
