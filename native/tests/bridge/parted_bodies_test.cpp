// Large bodies that arrive in parts: held once within the shared bound, only by the page that opened
// them, and given back when refused, taken or left by a page that is gone.
#include "framework/bridge/parted_bodies.hpp"

#include <gtest/gtest.h>

namespace halvoren::framework::bridge {
namespace {

std::shared_ptr<PageLink> new_page() { return std::make_shared<PageLink>("main", "halvoren://localhost", nullptr); }

void append(Bytes& to, std::size_t n, std::uint8_t value) { to.insert(to.end(), n, value); }

TEST(PartedBodies, PartsComeTogetherIntoOneBodyHeldUntilItsCallIsAnswered) {
    auto budget = std::make_shared<ByteBudget>(100);
    PartedBodies bodies(80, budget);
    auto page = new_page();
    auto id = bodies.open(page, 10);
    ASSERT_TRUE(id);
    EXPECT_EQ(budget->in_use(), 10u);
    std::size_t room = 0;
    Bytes* to = bodies.receiving(page, *id, room);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(room, 10u);
    append(*to, 6, 1);
    to = bodies.receiving(page, *id, room);
    EXPECT_EQ(room, 4u);
    append(*to, 4, 2);
    auto whole = bodies.take(page, *id);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, (Bytes{1, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(bodies.count(), 0u);
    EXPECT_EQ(budget->in_use(), 10u);
    whole->hold.reset();
    EXPECT_EQ(budget->in_use(), 0u);
}

TEST(PartedBodies, RefusalsGiveEveryByteBack) {
    auto budget = std::make_shared<ByteBudget>(100);
    PartedBodies bodies(80, budget);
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
             auto first = bodies.open(page, 80);
             auto second = bodies.open(page, 21);
             bodies.drop(*first);
             return second.error();
         }, "call refused: other calls hold too many bytes; try again when they are answered"},
        {"called before all parts came", [&] {
             auto id = bodies.open(page, 5);
             std::size_t room = 0;
             append(*bodies.receiving(page, *id, room), 4, 0);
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
        EXPECT_EQ(c.refusal(), c.expected);
        EXPECT_EQ(budget->in_use(), 0u);
        EXPECT_EQ(bodies.count(), 0u);
    }
}

TEST(PartedBodies, APageThatIsGoneLeavesNothingHeldAndOpenBodiesAreFew) {
    auto budget = std::make_shared<ByteBudget>(100);
    PartedBodies bodies(80, budget);
    auto page = new_page();
    ASSERT_TRUE(bodies.open(page, 60));
    page->close();
    auto next = new_page();
    ASSERT_TRUE(bodies.open(next, 60)) << "the closed page's body still held its bytes";
    EXPECT_EQ(bodies.count(), 1u);
    next.reset();
    auto third = new_page();
    for (std::size_t i = 0; i < PartedBodies::most_open; ++i) ASSERT_TRUE(bodies.open(third, 0));
    EXPECT_EQ(bodies.open(third, 0).error(), "call refused: too many bodies are on their way at once");
}

}  // namespace
}  // namespace halvoren::framework::bridge
