// Batches pushed to the page: a few may be out at once, and answers of a reloaded page's batches
// free no place of the new page's window.
#include "framework/bridge/push_window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace halvoren::test {
namespace {

using framework::bridge::PushWindow;

TEST(PushWindow, HoldsUpToItsSizeAndEachAnswerFreesOnePlace) {
    PushWindow window(3);
    std::vector<std::uint64_t> tickets;
    while (!window.full()) tickets.push_back(window.send());
    EXPECT_EQ(tickets.size(), 3u);
    window.taken(tickets[0]);
    EXPECT_FALSE(window.full());
    EXPECT_EQ(window.out(), 2u);
    window.send();
    EXPECT_TRUE(window.full());
}

TEST(PushWindow, AnswersForTheOldDocumentFreeNothingAfterARenew) {
    PushWindow window(2);
    const auto old_a = window.send();
    const auto old_b = window.send();
    window.renew();
    const auto fresh = window.send();
    window.taken(old_a);
    window.taken(old_b);
    EXPECT_EQ(window.out(), 1u);
    window.send();
    EXPECT_TRUE(window.full());
    window.taken(fresh);
    EXPECT_EQ(window.out(), 1u);
}

TEST(PushWindow, AnEmptyTakeGivesItsPlaceBack) {
    PushWindow window(1);
    window.taken(window.send());
    EXPECT_FALSE(window.full());
    EXPECT_EQ(window.out(), 0u);
    // A stray second answer does not go below nothing out.
    window.taken(0);
    EXPECT_EQ(window.out(), 0u);
}

}  // namespace
}  // namespace halvoren::test
