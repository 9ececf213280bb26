// Page JSON is refused above a nesting bound before it is parsed; the call message says why.
#include "framework/bridge/call_envelope.hpp"
#include "framework/bridge/page_json.hpp"

#include <gtest/gtest.h>

namespace halvoren::framework::bridge {
namespace {

// With depth 2 this gives "[[1]]": depth counts the brackets around inner, not inner's own.
std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(PageJson, RefusesNestingAboveTheBound) {
    struct Case {
        const char* what;
        std::string text;
        bool too_deep;
    };
    // Depth is the most brackets open at once, not their total: the siblings case opens 401
    // brackets, but never more than 201 together, so it passes.
    const std::vector<Case> cases{
        {"at the bound", nested(max_json_depth), false},
        {"one above", nested(max_json_depth + 1), true},
        {"objects count too", std::string(max_json_depth + 1, '{') + "}", true},
        {"brackets in a string", "[\"" + std::string(100'000, '[') + "\"]", false},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(1'000, '{') + "\"]", false},
        {"siblings do not add up", "[" + nested(200) + "," + nested(200) + "]", false},
        {"stray closers", std::string(10, ']') + nested(300), true},
        {"far too deep", nested(100'000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nests_deeper_than(c.text, max_json_depth), c.too_deep);
        auto parsed = parse_page_json(c.text);
        // Some of the deep texts are not valid JSON either, such as the one with stray closers,
        // and still must give TooDeep: the nesting check comes before the syntax is looked at. The
        // other texts are held only to the depth check above.
        if (c.too_deep) EXPECT_EQ(parsed.error(), PageJsonError::TooDeep);
    }
}

TEST(CallEnvelope, SaysWhyAMessageIsRefused) {
    struct Case {
        std::string text;
        std::string failure;  // empty: accepted
    };
    // A command that is present but not a string, as in the last row, is refused with the same
    // words as a missing one.
    const std::vector<Case> cases{
        {R"({"cmd":"x","key":"k","args":{"a":1}})", ""},
        {R"({"cmd":"x","args":)" + nested(100'000) + "}", "call refused: the message nests deeper than 256 levels"},
        {"{\"cmd\":", "call refused: the message is not valid JSON"},
        {R"({"args":{}})", "call refused: the message names no command"},
        {R"({"cmd":5})", "call refused: the message names no command"},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters because one text holds over 200'000 brackets, which would flood a
        // failure message.
        SCOPED_TRACE(c.text.substr(0, 60));
        auto envelope = parse_call_envelope(c.text);
        if (c.failure.empty()) {
            // The assertion ends the test here on a refusal, before the lines below read a value
            // that is not there.
            ASSERT_TRUE(envelope);
            EXPECT_EQ(envelope->name, "x");
            EXPECT_EQ(envelope->key, "k");
            EXPECT_EQ(envelope->args, (nlohmann::json{{"a", 1}}));
        } else {
            EXPECT_EQ(envelope.error(), c.failure);
        }
    }
}

}  // namespace
}  // namespace halvoren::framework::bridge
