/*
 * Routes a command call by name to its handler and answers the call with what the handler returns.
 * The dispatcher looks the name up in a fixed table whose entry is either an inline function,
 * answered before the dispatcher returns, or a coroutine, to which the call is handed over by
 * move. Handlers that take named arguments decode them first through Args, then check that the
 * body is set, then run it, so a bad argument is reported even when the body is absent. One
 * immutable set of bodies is shared by every call.
 */
#include "shell/commands/with_commands.hpp"

#include "framework/bridge/answer_from_task.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/body_file.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace halvoren::shell::commands {

namespace {
using framework::bridge::Answer;
using framework::bridge::ArgReader;
using framework::bridge::Bytes;
using framework::bridge::Call;
using framework::bridge::Payload;
using Json = nlohmann::json;
using Bodies = std::shared_ptr<const ProgramBodies>;

// Runs on the window system's thread before the dispatcher returns.
using Inline = Answer (*)(const ProgramBodies&, Call&);
// Runs as a task of the runtime; the bodies are held by value so they outlive every suspension.
using Task = asio::awaitable<Answer> (*)(Bodies, Call&);

Answer not_built(const Call& call) { return std::unexpected(call.name + " is not available in this build yet"); }

// An error becomes the answer as it stands. On success the body's own result is dropped and the
// given value is sent, which the callers here use to answer null.
template <class T>
Answer to_answer(const std::expected<T, std::string>& result, Json value) {
    if (!result) return std::unexpected(result.error());
    return Payload{std::move(value)};
}

// Reads arguments in order; the first failure wins and later reads are skipped.
class Args {
public:
    explicit Args(const Call& call) : reader_(call) {}

    template <class T>
    std::optional<T> required(std::string_view key) {
        if (failure_) return std::nullopt;
        return keep(reader_.required<T>(key));
    }
    // Two levels: the outer optional is empty when reading failed or was skipped, the inner one is
    // the reader's own result for an argument that may be absent.
    template <class T>
    std::optional<std::optional<T>> optional(std::string_view key) {
        if (failure_) return std::nullopt;
        return keep(reader_.optional<T>(key));
    }
    bool failed() const { return failure_.has_value(); }
    Answer failure() const { return std::unexpected(*failure_); }

private:
    // Stores the error and returns an empty optional, so a caller must check failed() before
    // dereferencing anything it read.
    template <class T>
    std::optional<T> keep(std::expected<T, std::string> decoded) {
        if (decoded) return std::move(*decoded);
        failure_ = decoded.error();
        return std::nullopt;
    }
    ArgReader reader_;
    std::optional<std::string> failure_;
};

Answer call_close(const ProgramBodies& b, Call& c) {
    if (!b.call_close) return not_built(c);
    b.call_close();
    return Payload{Json(nullptr)};
}

Answer call_open_microphone(const ProgramBodies& b, Call& c) {
    if (!b.call_open_microphone) return not_built(c);
    return to_answer(b.call_open_microphone(), nullptr);
}

// Needs no body: both permission commands get the same fixed answer without asking anyone.
asio::awaitable<Answer> granted(Bodies, Call&) { co_return Payload{Json("granted")}; }

asio::awaitable<Answer> notify_message(Bodies b, Call& c) {
    Args args(c);
    auto title = args.required<std::string>("title");
    auto text = args.required<std::string>("body");
    auto target = args.required<Json>("target");
    auto silent = args.required<bool>("silent");
    auto timeout = args.optional<std::uint32_t>("timeoutMs");
    // One check covers all five reads. Past it each outer optional holds a value, so the
    // dereferences below are valid.
    if (args.failed()) co_return args.failure();
    if (!b->notify_message) co_return not_built(c);
    // A named request: g++ 12 destroys a braced temporary handed to a coroutine twice.
    NotifyRequest request{std::move(*title), std::move(*text), std::move(*target), *silent, *timeout};
    auto shown = co_await b->notify_message(std::move(request));
    co_return to_answer(shown, nullptr);
}

asio::awaitable<Answer> install_rpm_update(Bodies b, Call& c) {
    Args args(c);
    auto progress = args.required<Channel>("onProgress");
    if (args.failed()) co_return args.failure();
    if (!b->install_rpm_update) co_return not_built(c);
    auto installed = co_await b->install_rpm_update(*progress);
    // Does not go through to_answer because the value itself is the answer: true and false both
    // count as success.
    if (!installed) co_return std::unexpected(installed.error());
    co_return Payload{Json(*installed)};
}

asio::awaitable<Answer> voice_to_m4a(Bodies b, Call& c) {
    // A variant holds one alternative at a time, so at most one of these is non-null. Both point
    // into the call's body and stay valid only as long as the call does.
    auto* raw = std::get_if<Bytes>(&c.body);
    auto* file = std::get_if<framework::bridge::BodyFilePtr>(&c.body);
    if (!raw && !file) co_return std::unexpected(std::string("voice_to_m4a takes the recording's bytes"));
    // Only the body this input needs is checked: a recording in a file is converted even when just
    // voice_file_to_m4a is set.
    if (!(file ? bool(b->voice_file_to_m4a) : bool(b->voice_to_m4a))) co_return not_built(c);
    std::expected<RawBytes, Failure> converted;
    // The call, and with it the body's file, lives until this answers.
    if (file) converted = co_await b->voice_file_to_m4a((*file)->path());
    else converted = co_await b->voice_to_m4a(std::move(*raw));
    if (!converted) co_return std::unexpected(converted.error());
    co_return Payload{std::move(*converted)};
}

asio::awaitable<Answer> call_connect(Bodies b, Call& c) {
    Args args(c);
    auto url = args.required<std::string>("url");
    auto token = args.required<std::string>("token");
    auto frames = args.required<Channel>("frames");
    if (args.failed()) co_return args.failure();
    if (!b->call_connect) co_return not_built(c);
    auto joined = co_await b->call_connect(std::move(*url), std::move(*token), *frames);
    co_return to_answer(joined, nullptr);
}

asio::awaitable<Answer> call_set_mic(Bodies b, Call& c) {
    Args args(c);
    auto enabled = args.required<bool>("enabled");
    if (args.failed()) co_return args.failure();
    if (!b->call_set_mic) co_return not_built(c);
    co_await b->call_set_mic(*enabled);
    co_return Payload{Json(nullptr)};
}

// call_set_camera and call_set_screen_share take the same arguments.
template <auto ProgramBodies::*Body>
asio::awaitable<Answer> set_capture(Bodies b, Call& c) {
    Args args(c);
    auto enabled = args.required<bool>("enabled");
    auto frames = args.required<Channel>("frames");
    if (args.failed()) co_return args.failure();
    // A reference into the shared bodies; b, held in the coroutine frame, keeps it valid across
    // the co_await.
    const auto& body = (*b).*Body;
    if (!body) co_return not_built(c);
    auto changed = co_await body(*enabled, *frames);
    co_return to_answer(changed, nullptr);
}

// A table entry sets exactly one of the two. The dispatcher tests run_inline and otherwise calls
// run_task unchecked, so an entry with neither would call a null pointer.
struct Command {
    Inline run_inline = nullptr;
    Task run_task = nullptr;
};

// The keys are views of string literals, which live as long as the program; a key built at run
// time would need storage of its own.
const std::unordered_map<std::string_view, Command> commands{
    {"notify_message", {.run_task = notify_message}},
    {"notification_permission", {.run_task = granted}},
    {"request_notification_permission", {.run_task = granted}},
    {"install_rpm_update", {.run_task = install_rpm_update}},
    {"voice_to_m4a", {.run_task = voice_to_m4a}},
    {"call_open_microphone", {.run_inline = call_open_microphone}},
    {"call_connect", {.run_task = call_connect}},
    {"call_set_mic", {.run_task = call_set_mic}},
    {"call_set_camera", {.run_task = set_capture<&ProgramBodies::call_set_camera>}},
    {"call_set_screen_share", {.run_task = set_capture<&ProgramBodies::call_set_screen_share>}},
    {"call_close", {.run_inline = call_close}},
};
}  // namespace

framework::bridge::CommandRouter::Dispatcher with_commands(ProgramBodies bodies) {
    auto shared = std::make_shared<const ProgramBodies>(std::move(bodies));
    return [shared](Call& call) {
        auto it = commands.find(call.name);
        if (it == commands.end()) return false;
        const Command& command = it->second;
        if (command.run_inline) {
            Answer answer = command.run_inline(*shared, call);
            call.responder.answer(std::move(answer));
        } else {
            // The call is moved away here and must not be touched afterwards. The lambda passes
            // its shared pointer by value, so the coroutine owns a copy and does not depend on the
            // lambda staying alive.
            framework::bridge::answer_from_task(std::move(call), [shared, task = command.run_task](Call& c) { return task(shared, c); });
        }
        return true;
    };
}

}  // namespace halvoren::shell::commands
