/*
 * Copies of a responder share one state: the first answer wins its atomic flag, and the destructor
 * answers if nobody did.
 */
#include "framework/bridge/responder.hpp"

#include <atomic>

namespace halvoren::framework::bridge {

struct Responder::State {
    Sink sink;
    std::atomic<bool> answered{false};

    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
        if (!answered.exchange(true) && sink) sink(std::unexpected(std::string("the command ended without an answer")));
    }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Responder::answer(Answer answer) const {
    // Exchange sets and reads the flag in one step, so two racing threads cannot both reach the
    // sink.
    if (!state_ || state_->answered.exchange(true)) return;
    if (state_->sink) state_->sink(std::move(answer));
}

}  // namespace halvoren::framework::bridge
