/*
 * Checks how the signalling address is built from a server URL and how error texts are stripped of
 * the server and the token. Both tests walk tables of plain strings and need no server.
 */
#include <gtest/gtest.h>

#include "call_leg/media_client/signal_address.hpp"

namespace halvoren::media_client {
namespace {

struct AddressCase {
    const char* url;
    const char* resume_sid;
    std::optional<std::string> expected;
};

TEST(SignalAddress, BuildsTheSignallingAddressFromTheServerUrl) {
    // The token passed below is "a+b=c"; in a query "+" becomes %2B and "=" becomes %3D.
    const std::string query = "?access_token=a%2Bb%3Dc&auto_subscribe=1&protocol=9&sdk=cpp&version=0.1.0";
    // An empty resume sid asks for a new join; "PA_1" adds the two resume parameters. A scheme
    // that is not supported, or an empty URL, gives no address.
    const AddressCase cases[] = {
        {"wss://media.example", "", "wss://media.example/rtc" + query},
        {"wss://media.example/", "", "wss://media.example/rtc" + query},
        {"https://media.example", "", "wss://media.example/rtc" + query},
        {"http://127.0.0.1:7880", "", "ws://127.0.0.1:7880/rtc" + query},
        {"ws://127.0.0.1:7880", "PA_1", "ws://127.0.0.1:7880/rtc" + query + "&reconnect=1&sid=PA_1"},
        {"ftp://media.example", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(signal_address(c.url, "a+b=c", c.resume_sid), c.expected) << c.url;
}

TEST(SignalAddress, ScrubsTheTokenAndTheServerOutOfErrorTexts) {
    const char* url = "wss://media.example:7880";
    const std::string token = "tok+en/1";
    const std::string address = *signal_address(url, token);
    // The token must go in both forms, percent-encoded inside the address and raw in a message,
    // and the host with or without its port.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"failed: " + address, "failed: [server]/rtc?access_token=[token]&auto_subscribe=1&protocol=9&sdk=cpp&version=0.1.0"},
        {"Could not connect to media.example:7880: refused", "Could not connect to [server]: refused"},
        {"Could not connect to media.example: Connection refused", "Could not connect to [server]: Connection refused"},
        {"bad token " + token, "bad token [token]"},
        {"nothing to hide", "nothing to hide"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub(c.text, url, token), c.expected) << c.text;
}

}  // namespace
}  // namespace halvoren::media_client
