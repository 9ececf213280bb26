// Raw bytes held by calls not yet answered stay under one bound across calls.
#include "framework/bridge/byte_budget.hpp"

#include <gtest/gtest.h>

namespace halvoren::framework::bridge {
namespace {

TEST(ByteBudget, RefusesWhatWouldPassTheBoundAcrossCallsAndGivesBackOnRelease) {
    auto budget = std::make_shared<ByteBudget>(100);
    auto first = budget->hold();
    auto second = budget->hold();
    EXPECT_TRUE(first->grow(60));
    EXPECT_TRUE(second->grow(40));
    EXPECT_FALSE(second->grow(1));
    EXPECT_EQ(budget->in_use(), 100u);
    first.reset();
    EXPECT_EQ(budget->in_use(), 40u);
    auto third = budget->hold();
    EXPECT_FALSE(third->grow(61));
    EXPECT_TRUE(third->grow(60));
    second.reset();
    third.reset();
    EXPECT_EQ(budget->in_use(), 0u);
}

}  // namespace
}  // namespace halvoren::framework::bridge
