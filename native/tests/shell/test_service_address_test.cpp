#include "shell/test_service_address.hpp"

#include <gtest/gtest.h>

using halvoren::shell::loopback_service_url;

TEST(TestServiceAddress, AdmitsOnlyPlainHttpOnLoopbackWithAPort) {
    const struct {
        const char* text;
        std::optional<std::string> url;
    } cases[] = {
        {"http://127.0.0.1:41234", "http://127.0.0.1:41234"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://127.0.0.1", std::nullopt},             // the page policy names ports
        {"https://127.0.0.1:443", std::nullopt},        // the service speaks plain http
        {"http://example.com:8080", std::nullopt},      // not loopback
        {"http://127.0.0.2:8080", std::nullopt},        // only the hosts the policy admits
        {"http://127.0.0.1:8080/api", std::nullopt},    // the client adds its own paths
        {"http://a@127.0.0.1:8080", std::nullopt},      // no credentials
        {"http://127.0.0.1:8080?x=1", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(loopback_service_url(c.text), c.url) << c.text;
}
