/*
 * Lets a test drive a CommandRouter as if it were blocking. send() builds a Call whose Responder
 * fulfils a promise, and wait() blocks on the matching future; call() joins the two for plain JSON
 * arguments. failure() and value() then reduce an Answer to something a test can compare directly,
 * whichever side it holds.
 */
#pragma once
// Calls a router the way the page would, and waits for the one answer.
#include "framework/bridge/command_router.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace halvoren::test {

using framework::bridge::Answer;
using framework::bridge::Bytes;
using framework::bridge::Call;
using framework::bridge::Caller;
using framework::bridge::CommandRouter;
using framework::bridge::PageLink;
using framework::bridge::Payload;
using framework::bridge::Responder;
using Json = nlohmann::json;

struct PendingAnswer {
    // Must stay declared before future, whose initialiser reads it. It is shared because the
    // responder's callback keeps its own copy, so an answer that comes after wait() has given up
    // still finds a live promise.
    std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();

    Answer wait() {
        // A timeout comes back as an ordinary error Answer, so the test fails with a text and does
        // not hang. get() empties the future, so wait() can deliver an answer once per call sent.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return std::unexpected(std::string("test: no answer within 20 s"));
        return future.get();
    }
};

// For tests of what happens after the access check.
inline void admit_all(CommandRouter& router) {
    router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
}

inline Caller main_page_caller(std::shared_ptr<PageLink> page = nullptr) {
    // Pass a page of your own to read what the command sends to it; the one made here is reachable
    // only through the returned Caller.
    if (!page) page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    return Caller{"main", "halvoren://localhost", std::move(page)};
}

inline PendingAnswer send(const CommandRouter& router, std::string name, Payload body, Caller caller = main_page_caller(),
                          Json side_args = Json::object()) {
    PendingAnswer pending;
    auto promise = pending.promise;
    router.dispatch(Call{std::move(name), std::move(body), std::move(side_args), std::move(caller),
                         Responder([promise](Answer a) { promise->set_value(std::move(a)); })});
    return pending;
}

inline Answer call(const CommandRouter& router, std::string name, Json args = Json::object(),
                   Caller caller = main_page_caller()) {
    return send(router, std::move(name), Payload{std::move(args)}, std::move(caller)).wait();
}

inline std::string failure(const Answer& a) { return a ? std::string("<success>") : a.error(); }
inline Json value(const Answer& a) {
    // A mismatch becomes a JSON string holding the error text, so a failed comparison prints the
    // reason. A bytes answer shows up with "<success>" inside that string.
    if (!a || !std::holds_alternative<Json>(*a)) return Json("<not a JSON answer: " + failure(a) + ">");
    return std::get<Json>(*a);
}

}  // namespace halvoren::test
