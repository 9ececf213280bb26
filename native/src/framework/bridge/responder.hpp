#pragma once
// Hands a call's answer back exactly once, from any thread. A responder dropped without an answer
// rejects the call, so the page's promise never hangs.
#include "framework/bridge/payload.hpp"

#include <functional>
#include <memory>

namespace halvoren::framework::bridge {

class Responder {
public:
    using Sink = std::function<void(Answer)>;

    Responder() = default;
    explicit Responder(Sink sink);

    // Later calls after the first are ignored.
    void answer(Answer answer) const;
    void ok(nlohmann::json value) const { answer(Payload{std::move(value)}); }
    void bytes(Bytes data) const { answer(Payload{std::move(data)}); }
    void fail(std::string text) const { answer(std::unexpected(std::move(text))); }

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace halvoren::framework::bridge
