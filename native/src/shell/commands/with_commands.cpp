#include "shell/commands/with_commands.hpp"

#include "framework/bridge/answer_from_task.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/runtime.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace halvoren::shell::commands {

namespace {
using framework::bridge::Answer;
using framework::bridge::ArgReader;
using framework::bridge::Bytes;
using framework::bridge::Call;
using framework::bridge::Payload;
using Json = nlohmann::json;

constexpr std::array<std::string_view, 11> program_commands{
    "notify_message",   "notification_permission", "request_notification_permission", "install_rpm_update",
    "voice_to_m4a",     "call_open_microphone",    "call_connect",                    "call_set_mic",
    "call_set_camera",  "call_set_screen_share",   "call_close"};

std::string not_available(const std::string& name) { return name + " is not available in this build yet"; }


#define DECODE(var, expr)                                                  \
    auto var##_decoded = (expr);                                           \
    if (!var##_decoded) co_return std::unexpected(var##_decoded.error()); \
    auto var = std::move(*var##_decoded)

template <class T>
Answer to_answer(std::expected<T, std::string> result, Json value) {
    if (!result) return std::unexpected(result.error());
    return Payload{std::move(value)};
}

bool dispatch(const std::shared_ptr<const ProgramBodies>& bodies, Call& call) {
    const ProgramBodies& b = *bodies;
    const std::string& name = call.name;
    auto known = std::find(program_commands.begin(), program_commands.end(), name) != program_commands.end();
    if (!known) return false;

    if (name == "call_close") {
        if (!b.call_close) return call.responder.fail(not_available(name)), true;
        b.call_close();
        return call.responder.ok(nullptr), true;
    }
    if (name == "call_open_microphone") {
        if (!b.call_open_microphone) return call.responder.fail(not_available(name)), true;
        auto opened = b.call_open_microphone();
        return call.responder.answer(to_answer(opened, nullptr)), true;
    }
    if (name == "voice_to_m4a") {
        framework::bridge::answer_from_task(std::move(call), [body = b.voice_to_m4a](Call& c) -> asio::awaitable<Answer> {
            auto* raw = std::get_if<Bytes>(&c.body);
            if (!raw) co_return std::unexpected(std::string("voice_to_m4a takes the recording's bytes"));
            if (!body) co_return std::unexpected(not_available(c.name));
            auto converted = co_await body(std::move(*raw));
            if (!converted) co_return std::unexpected(converted.error());
            co_return Payload{std::move(*converted)};
        });
        return true;
    }
    framework::bridge::answer_from_task(std::move(call), [bodies](Call& c) -> asio::awaitable<Answer> {
        const ProgramBodies& b = *bodies;
        ArgReader args(c);
        const std::string& n = c.name;
        if (n == "notification_permission" || n == "request_notification_permission") co_return Payload{Json("granted")};
        if (n == "notify_message") {
            DECODE(title, args.required<std::string>("title"));
            DECODE(text, args.required<std::string>("body"));
            DECODE(target, args.required<Json>("target"));
            DECODE(silent, args.required<bool>("silent"));
            DECODE(timeout, args.optional<std::uint32_t>("timeoutMs"));
            if (!b.notify_message) co_return std::unexpected(not_available(n));
            // A named request: g++ 12 destroys a braced temporary handed to a coroutine twice.
            NotifyRequest request{title, text, target, silent, timeout};
            auto shown = co_await b.notify_message(request);
            co_return to_answer(shown, nullptr);
        }
        if (n == "install_rpm_update") {
            DECODE(progress, args.required<Channel>("onProgress"));
            if (!b.install_rpm_update) co_return std::unexpected(not_available(n));
            auto installed = co_await b.install_rpm_update(progress);
            if (!installed) co_return std::unexpected(installed.error());
            co_return Payload{Json(*installed)};
        }
        if (n == "call_connect") {
            DECODE(url, args.required<std::string>("url"));
            DECODE(token, args.required<std::string>("token"));
            DECODE(frames, args.required<Channel>("frames"));
            if (!b.call_connect) co_return std::unexpected(not_available(n));
            co_return to_answer(co_await b.call_connect(url, token, frames), nullptr);
        }
        if (n == "call_set_mic") {
            DECODE(enabled, args.required<bool>("enabled"));
            if (!b.call_set_mic) co_return std::unexpected(not_available(n));
            co_await b.call_set_mic(enabled);
            co_return Payload{Json(nullptr)};
        }
        // call_set_camera and call_set_screen_share take the same arguments.
        DECODE(enabled, args.required<bool>("enabled"));
        DECODE(frames, args.required<Channel>("frames"));
        const auto& body = n == "call_set_camera" ? b.call_set_camera : b.call_set_screen_share;
        if (!body) co_return std::unexpected(not_available(n));
        co_return to_answer(co_await body(enabled, frames), nullptr);
    });
    return true;
}
}  // namespace

framework::bridge::CommandRouter::Dispatcher with_commands(ProgramBodies bodies) {
    auto shared = std::make_shared<const ProgramBodies>(std::move(bodies));
    return [shared](Call& call) { return dispatch(shared, call); };
}

}  // namespace halvoren::shell::commands
