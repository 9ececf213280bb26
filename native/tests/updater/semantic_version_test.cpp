/*
 * Pins down the order of parsed versions and the texts the parser must refuse. Orderings are
 * checked in both directions between neighbours of one ascending list.
 */
#include "shell/updater/semantic_version.hpp"

#include <gtest/gtest.h>

namespace halvoren::updater {
namespace {

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each version ranks below the next.
    const std::vector<std::string> ascending{
        "0.9.99",        "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
        "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",            "1.1.13",
        "1.1.14-rc.1",   "1.1.14",        "1.1.15",        "1.2.0",            "1.10.0",
        "2.0.0",
    };
    // Stopping at i + 1 keeps the right-hand neighbour in range: 16 versions give 15 pairs.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
        auto a = SemanticVersion::parse(ascending[i]);
        auto b = SemanticVersion::parse(ascending[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b);
        EXPECT_GT(*b, *a);
    }
    // Build metadata after the plus sign takes no part in equality.
    EXPECT_EQ(*SemanticVersion::parse("1.1.14+build.7"), *SemanticVersion::parse("1.1.14"));
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
    // Among these are leading zeros, empty identifiers, a leading space and a major number too
    // large for 64 bits.
    for (const char* text : {"", "1", "1.1", "1.1.14.1", "01.1.14", "1.1.x", "1.1.14-", "1.1.14-01", "1.1.14+",
                             "1.1.14-a..b", " 1.1.14", "1.1.-4", "99999999999999999999.0.0"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SemanticVersion::parse(text).has_value());
    }
}

}  // namespace
}  // namespace halvoren::updater
