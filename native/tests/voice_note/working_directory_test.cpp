/*
 * Checks where a conversion's working directory is placed, how it is named and who removes it,
 * along with the file helpers that read and write inside it. Tests that touch the disk stay in a
 * scratch directory, and TMPDIR is changed only through a scoped override that restores it.
 * Failures are compared with the full system error text, number included.
 */
#include "voice_note/working_directory.hpp"

#include "voice_note/file_io.hpp"

#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>

namespace halvoren::voice_note {
namespace {

using testing::ScratchDir;

// Sets or clears TMPDIR for one scope.
class TmpdirOverride {
public:
    // A null value clears the variable, while an empty string sets it to empty; the tests need
    // both cases.
    explicit TmpdirOverride(const char* value) {
        if (const char* before = std::getenv("TMPDIR")) saved_ = before;
        if (value) ::setenv("TMPDIR", value, 1); else ::unsetenv("TMPDIR");
    }
    // Restoring in the destructor covers an early return from a failed ASSERT as well.
    ~TmpdirOverride() {
        if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1); else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> saved_;
};

TEST(WorkingDirectory, SystemTempDirFollowsTmpdir) {
    struct Row {
        const char* tmpdir;
        const char* expected;
    };
    const Row rows[] = {
        {nullptr, "/tmp"},
        {"/var/tmp/voice", "/var/tmp/voice"},
        {"", "/tmp"},  // empty would mean the current directory
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tmpdir ? row.tmpdir : "(unset)");
        TmpdirOverride tmpdir(row.tmpdir);
        EXPECT_EQ(system_temp_dir(), std::filesystem::path(row.expected));
    }
}

TEST(WorkingDirectory, NameCarriesPidAndNanoseconds) {
    EXPECT_EQ(working_directory_name(4242, 1'700'000'000'123'456'789ull), "halvoren-voice-4242-1700000000123456789");
    // The largest 32-bit id must print as 4294967295; treated as signed it would come out as -1
    // and put a second dash in the name.
    EXPECT_EQ(working_directory_name(0xffffffffu, 0), "halvoren-voice-4294967295-0");
    // The bound also pins the unit: today's time in milliseconds has about 13 digits and would
    // fall far below this 19-digit number.
    EXPECT_GT(nanos_since_epoch(), 1'600'000'000'000'000'000ull);
}

TEST(WorkingDirectory, PrivateAndRemovedWithItsFiles) {
    ScratchDir temp;
    std::filesystem::path made;
    // Declared outside the block so that it outlives the holder it takes the directory from.
    std::optional<WorkingDirectory> owner;
    {
        auto directory = WorkingDirectory::create(temp.path(), "halvoren-voice-1-2");
        ASSERT_TRUE(directory.has_value()) << directory.error();
        made = directory->path();
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: full access for the owner,
        // none for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::ofstream(made / "in.webm") << "x";
        // A nested directory makes sure that removal is recursive; a plain rmdir would fail on it.
        std::filesystem::create_directory(made / "nested");
        owner.emplace(std::move(*directory));
    }
    // The moved-from holder went away without removing anything.
    EXPECT_TRUE(std::filesystem::exists(made / "in.webm"));
    // Destroys the one remaining owner, and only now may the directory and its contents disappear.
    owner.reset();
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST(WorkingDirectory, RefusesATakenNameOrAMissingParent) {
    ScratchDir temp;
    std::filesystem::create_directory(temp.path() / "taken");
    std::ofstream(temp.path() / "taken" / "keep") << "x";
    {
        auto taken = WorkingDirectory::create(temp.path(), "taken");
        ASSERT_FALSE(taken.has_value());
        EXPECT_EQ(taken.error(), "File exists (os error 17)");
    }
    // A refused create must not clean up a directory it did not make, even after its result is
    // destroyed.
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "taken" / "keep"));
    auto orphan = WorkingDirectory::create(temp.path() / "absent", "d");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error(), "No such file or directory (os error 2)");
}

TEST(FileIo, RoundTripsAndReportsTheSystemError) {
    ScratchDir temp;
    // A zero byte and 255 would show up text handling that stops at a terminator or alters bytes.
    const std::vector<std::uint8_t> bytes{0, 1, 2, 255};
    ASSERT_TRUE(write_file(temp.path() / "f", bytes).has_value());
    auto back = read_file(temp.path() / "f");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, bytes);
    EXPECT_EQ(read_file(temp.path() / "absent").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(write_file(temp.path() / "absent" / "f", bytes).error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace halvoren::voice_note
