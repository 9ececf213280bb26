// Large bodies that arrive in parts: written into one private file each, held within the shared bound,
// only by the page that opened them, and given back (file and bytes) when refused, taken and answered,
// given up, or left by a page that is gone.
#include "framework/bridge/parted_bodies.hpp"

#include "temp_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace halvoren::framework::bridge {
namespace {

// Every page gets the same label and origin, so tests with two pages show that a body belongs to
// the page object and not to its name.
std::shared_ptr<PageLink> new_page() { return std::make_shared<PageLink>("main", "halvoren://localhost", nullptr); }

// A failed assertion here returns from this helper only; the test that called it is marked as
// failed but runs on.
void append(BodyFile& to, std::size_t n, std::uint8_t value) {
    Bytes part(n, value);
    ASSERT_TRUE(to.append(part.data(), part.size()));
}

// Files in directory this process still has open: a body file is gone from the disk once none is.
std::size_t open_files_in(const std::filesystem::path& directory) {
    std::size_t count = 0;
    // Each entry links to what the descriptor has open. For a file without a name the kernel still
    // gives a path inside its directory, with " (deleted)" after it, so the prefix test below
    // finds it.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor may be gone by the time its link is read; with an error code such an entry
        // is skipped instead of throwing.
        std::error_code ec;
        auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.starts_with(directory.string() + "/")) ++count;
    }
    return count;
}

// One body may have 80 bytes and all together 100, so a single body can pass its own limit and
// still fail the shared one. The order of the members matters: directory is built from temp, and
// bodies, declared last, is destroyed first, while the budget and the directory still exist.
struct PartedBodiesTest : ::testing::Test {
    test::TempDirectory temp{"parted-bodies"};
    std::filesystem::path directory = temp.path / "bodies";
    std::shared_ptr<ByteBudget> budget = std::make_shared<ByteBudget>(100);
    PartedBodies bodies{80, budget, directory};

    // Nothing held: no bytes counted, no body open, no file left open or named.
    void expect_nothing_held() {
        EXPECT_EQ(budget->in_use(), 0u);
        EXPECT_EQ(bodies.count(), 0u);
        EXPECT_EQ(open_files_in(directory), 0u);
        // A refusal may come before the directory was ever made, so its absence is fine too.
        if (std::filesystem::exists(directory)) EXPECT_TRUE(std::filesystem::is_empty(directory));
    }
};

TEST_F(PartedBodiesTest, PartsComeTogetherInOnePrivateFileHeldUntilItsCallIsAnswered) {
    auto page = new_page();
    auto id = bodies.open(page, 10);
    ASSERT_TRUE(id) << id.error();
    // The announced size is counted at once, before any part has come, so later parts cannot run
    // out of budget.
    EXPECT_EQ(budget->in_use(), 10u);
    struct stat made {};
    ASSERT_EQ(::stat(directory.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    std::size_t room = 0;
    BodyFile* to = bodies.receiving(page, *id, room);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(room, 10u);
    append(*to, 6, 1);
    // Asked again for each part, because room is what is still missing: 10 - 6 = 4.
    to = bodies.receiving(page, *id, room);
    EXPECT_EQ(room, 4u);
    append(*to, 4, 2);
    EXPECT_TRUE(std::filesystem::is_empty(directory)) << "a body's file has a name others could open";
    auto whole = bodies.take(page, *id);
    ASSERT_TRUE(whole);
    const Bytes expected{1, 1, 1, 1, 1, 1, 2, 2, 2, 2};
    EXPECT_EQ(whole->file->read_all(), expected);
    // The directory is empty, yet path() must lead to the open file and give its bytes from the
    // start, whatever was read through the descriptor before.
    std::ifstream by_path(whole->file->path(), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(by_path), {}), expected);
    by_path.close();
    struct stat file {};
    ASSERT_EQ(::fstat(whole->file->descriptor(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(bodies.count(), 0u);
    // Taking a body ends its place among the open ones, but its 10 bytes stay counted as long as
    // the taker keeps hold.
    EXPECT_EQ(budget->in_use(), 10u);
    EXPECT_EQ(open_files_in(directory), 1u);
    // The call is answered: its body goes.
    whole->file.reset();
    whole->hold.reset();
    expect_nothing_held();
}

TEST_F(PartedBodiesTest, RefusalsGiveEveryByteAndFileBack) {
    auto page = new_page();
    struct Case {
        const char* what;
        std::function<std::string()> refusal;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"above one body's limit", [&] { return bodies.open(page, 81).error(); },
         "call refused: the body is above the limit of 80 bytes"},
        {"past the shared bound", [&] {
             // 80 + 21 = 101 is one byte over the shared 100, while 21 alone is well within the
             // limit of one body. The first body was accepted, so the case has to drop it itself.
             auto first = bodies.open(page, 80);
             auto second = bodies.open(page, 21);
             bodies.drop(*first);
             return second.error();
         }, "call refused: other calls hold too many bytes; try again when they are answered"},
        {"called before all parts came", [&] {
             auto id = bodies.open(page, 5);
             std::size_t room = 0;
             append(*bodies.receiving(page, *id, room), 4, 0);
             // Only 4 of 5 bytes came. Nothing is dropped here, so the refused take must itself
             // give back the file and the bytes for the check after the case to hold.
             return bodies.take(page, *id).error();
         }, "call refused: the body's parts did not all arrive"},
        {"named by another page", [&] {
             auto id = bodies.open(page, 5);
             auto other = new_page();
             std::size_t room = 0;
             EXPECT_EQ(bodies.receiving(other, *id, room), nullptr);
             auto refused = bodies.take(other, *id).error();
             bodies.drop(*id);
             return refused;
         }, "call refused: no body was opened under this id"},
        {"never opened", [&] { return bodies.take(page, 999).error(); }, "call refused: no body was opened under this id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one store and one budget, so anything a case leaves behind would distort
        // the next; that is checked after each.
        EXPECT_EQ(c.refusal(), c.expected);
        expect_nothing_held();
    }
}

TEST_F(PartedBodiesTest, AFileThatCannotBeMadeIsARefusalThatHoldsNothing) {
    // A plain file in the place of a parent directory makes creation fail for every user, root
    // included, which removing permissions would not.
    std::ofstream(temp.path / "taken") << "a file where the directory would go";
    PartedBodies blocked(80, budget, temp.path / "taken" / "bodies");
    auto id = blocked.open(new_page(), 10);
    ASSERT_FALSE(id);
    EXPECT_TRUE(id.error().starts_with("call refused: the body could not be stored: ")) << id.error();
    EXPECT_EQ(budget->in_use(), 0u);
    EXPECT_EQ(blocked.count(), 0u);
}

TEST_F(PartedBodiesTest, APageThatIsGoneLeavesNothingHeldAndOpenBodiesAreFew) {
    auto page = new_page();
    ASSERT_TRUE(bodies.open(page, 60));
    EXPECT_EQ(open_files_in(directory), 1u);
    page->close();
    auto next = new_page();
    // 60 + 60 is above 100, so this open can succeed only if the closed page's body is given up
    // first.
    ASSERT_TRUE(bodies.open(next, 60)) << "the closed page's body still held its bytes";
    EXPECT_EQ(bodies.count(), 1u);
    EXPECT_EQ(open_files_in(directory), 1u) << "the closed page's file is still there";
    // This page goes without close(). Its body can be cleared only if the store does not keep the
    // page alive.
    next.reset();
    auto third = new_page();
    // Empty bodies use no budget, so only their number can stop them. That all of them fit also
    // shows the body of the page before is gone.
    for (std::size_t i = 0; i < PartedBodies::most_open; ++i) ASSERT_TRUE(bodies.open(third, 0));
    EXPECT_EQ(bodies.open(third, 0).error(), "call refused: too many bodies are on their way at once");
    EXPECT_EQ(open_files_in(directory), PartedBodies::most_open);
    third->close();
    // The temporary page ends with this statement, yet its file is still counted below: a lost
    // page's body is cleared by a later open, not at the moment the page goes.
    ASSERT_TRUE(bodies.open(new_page(), 0));
    EXPECT_EQ(open_files_in(directory), 1u);
}

}  // namespace
}  // namespace halvoren::framework::bridge
