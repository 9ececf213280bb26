// Program commands through the dispatcher: names matched exactly, arguments decoded before the body.
#include "call_harness.hpp"
#include "framework/bridge/body_file.hpp"
#include "shell/commands/with_commands.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace halvoren::test {
namespace {

using shell::commands::NotifyRequest;
using shell::commands::ProgramBodies;

struct Recorder {
    std::atomic<int> notified{0};
    std::optional<NotifyRequest> last;
    std::mutex mutex;
};

// Builds a router on which notify_message has a recording body and the other bodies keep their
// defaults. The lambda holds its own shared_ptr, so the recorder lives as long as the body does.
CommandRouter router_with(const std::shared_ptr<Recorder>& recorder) {
    ProgramBodies bodies;
    bodies.notify_message = [recorder](NotifyRequest r) -> asio::awaitable<std::expected<void, std::string>> {
        std::lock_guard lock(recorder->mutex);
        recorder->last = r;
        ++recorder->notified;
        co_return std::expected<void, std::string>{};
    };
    CommandRouter router;
    admit_all(router);
    router.set_dispatcher(shell::commands::with_commands(std::move(bodies)));
    return router;
}

// A complete set of arguments that decodes without error. It leaves out timeoutMs, which is
// optional, so the cases add that key or change one of these.
Json notify_args() { return {{"title", "T"}, {"body", "B"}, {"target", {{"channelId", "c"}}}, {"silent", false}}; }
// Both helpers take the base by value and return the changed copy, so calls can be nested to alter
// several keys.
Json with(Json base, const std::string& key, Json v) { base[key] = std::move(v); return base; }
Json without(Json base, const std::string& key) { base.erase(key); return base; }

// One row of the table: a call and its expected outcome. `what` is printed with a failed
// expectation to tell which row it came from.
struct Case {
    const char* what;
    std::string name;
    Json args;
    std::optional<std::string> failure;  // nullopt: the body runs and the call answers null
};

TEST(ArgumentDecoding, RejectsBeforeTheBodyRunsOrRunsIt) {
    const std::string bad_timeout = "invalid args `timeoutMs` for command `notify_message`: ";
    const std::vector<Case> cases{
        {"unknown name", "notify_everyone", notify_args(), "Command notify_everyone not found"},
        {"other letter case", "Notify_Message", notify_args(), "Command Notify_Message not found"},
        {"trailing blank", "notify_message ", notify_args(), "Command notify_message  not found"},
        {"missing key", "notify_message", without(notify_args(), "silent"), "command notify_message missing required key silent"},
        {"missing first key wins", "notify_message", without(without(notify_args(), "silent"), "title"), "command notify_message missing required key title"},
        {"wrong type", "notify_message", with(notify_args(), "silent", "yes"),
         "invalid args `silent` for command `notify_message`: invalid type: string \"yes\", expected a boolean"},
        {"wrong type of text", "notify_message", with(notify_args(), "title", 5),
         "invalid args `title` for command `notify_message`: invalid type: integer `5`, expected a string"},
        {"negative timeoutMs", "notify_message", with(notify_args(), "timeoutMs", -1), bad_timeout + "invalid value: integer `-1`, expected u32"},
        {"fractional timeoutMs", "notify_message", with(notify_args(), "timeoutMs", 1.5), bad_timeout + "invalid type: floating point `1.5`, expected u32"},
        {"too-large timeoutMs", "notify_message", with(notify_args(), "timeoutMs", 4294967296LL),
         bad_timeout + "invalid value: integer `4294967296`, expected u32"},
        {"largest timeoutMs", "notify_message", with(notify_args(), "timeoutMs", 4294967295LL), std::nullopt},
        {"null timeoutMs", "notify_message", with(notify_args(), "timeoutMs", nullptr), std::nullopt},
        {"absent timeoutMs", "notify_message", notify_args(), std::nullopt},
        {"extra keys ignored", "notify_message", with(notify_args(), "colour", "red"), std::nullopt},
        {"null target is a value", "notify_message", with(notify_args(), "target", nullptr), std::nullopt},
        {"arguments not an object", "notify_message", Json::array({1, 2}), "command notify_message missing required key title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh recorder and router per row, so the count of 0 or 1 checked below belongs to
        // this call alone.
        auto recorder = std::make_shared<Recorder>();
        auto router = router_with(recorder);
        auto answer = call(router, c.name, c.args);
        if (c.failure) {
            EXPECT_EQ(failure(answer), *c.failure);
            // The error text alone would not show that the body was left alone; the count does.
            EXPECT_EQ(recorder->notified, 0);
        } else {
            EXPECT_EQ(value(answer), Json(nullptr));
            EXPECT_EQ(recorder->notified, 1);
        }
    }
}

// Checks that values arrive under the right fields and types: text, nested JSON, an optional
// number and a boolean.
TEST(ArgumentDecoding, PassesTheDecodedValuesToTheBody) {
    auto recorder = std::make_shared<Recorder>();
    auto router = router_with(recorder);
    ASSERT_TRUE(call(router, "notify_message", with(notify_args(), "timeoutMs", 5000)));
    std::lock_guard lock(recorder->mutex);
    // Must hold before the lines below dereference `last`.
    ASSERT_TRUE(recorder->last);
    EXPECT_EQ(recorder->last->title, "T");
    EXPECT_EQ(recorder->last->target, (Json{{"channelId", "c"}}));
    EXPECT_EQ(recorder->last->timeout_ms, 5000u);
    EXPECT_FALSE(recorder->last->silent);
}

// Uses a default ProgramBodies, so the answers here come from the commands themselves and not from
// bodies the test supplied.
TEST(ProgramCommands, AnswerOrFailWithTheirOwnTexts) {
    CommandRouter router;
    admit_all(router);
    router.set_dispatcher(shell::commands::with_commands(ProgramBodies{}));
    EXPECT_EQ(value(call(router, "notification_permission")), Json("granted"));
    // An argument the command does not know leaves the answer unchanged.
    EXPECT_EQ(value(call(router, "request_notification_permission", {{"anything", 1}})), Json("granted"));
    EXPECT_EQ(failure(call(router, "voice_to_m4a", {{"bytes", Json::array({1, 2})}})), "voice_to_m4a takes the recording's bytes");
    // Bodies that are not built in yet fail; none pretends to succeed.
    for (const char* name : {"call_close", "call_open_microphone"})
        EXPECT_EQ(failure(call(router, name)), std::string(name) + " is not available in this build yet");
    EXPECT_EQ(failure(call(router, "call_set_mic", {{"enabled", true}})), "call_set_mic is not available in this build yet");
    // The same command as above with a wrong type: the decoding error wins over "not available",
    // which shows that arguments are decoded before the body is reached.
    EXPECT_EQ(failure(call(router, "call_set_mic", {{"enabled", 1}})),
              "invalid args `enabled` for command `call_set_mic`: invalid type: integer `1`, expected a boolean");
    // A raw body has no named arguments, so it gets a text of its own instead of "missing required
    // key".
    EXPECT_EQ(failure(send(router, "call_set_mic", Payload{Bytes{1, 2}}).wait()),
              "command call_set_mic was sent raw bytes where its argument enabled was expected");
    EXPECT_EQ(failure(call(router, "call_connect", {{"url", "u"}, {"token", "t"}, {"frames", 7}})),
              "invalid args `frames` for command `call_connect`: invalid type: integer `7`, expected a channel made by the page");
}

// The two bodies append different marker bytes, 0xff in memory and 0xfe from a file, so the last
// byte of the answer tells which one ran.
TEST(ProgramCommands, VoiceNoteGetsTheRawBodyInMemoryOrItsFile) {
    ProgramBodies bodies;
    bodies.voice_to_m4a = [](shell::commands::RawBytes in) -> asio::awaitable<std::expected<shell::commands::RawBytes, std::string>> {
        in.push_back(0xff);
        co_return in;
    };
    // Reads the file by its path while the call runs, as the transcoder does.
    bodies.voice_file_to_m4a = [](std::filesystem::path in) -> asio::awaitable<std::expected<shell::commands::RawBytes, std::string>> {
        std::ifstream file(in, std::ios::binary);
        // Stream-buffer iterators copy the bytes as they are; formatted reading would skip those
        // that look like white space.
        shell::commands::RawBytes read(std::istreambuf_iterator<char>(file), {});
        read.push_back(0xfe);
        co_return read;
    };
    CommandRouter router;
    admit_all(router);
    router.set_dispatcher(shell::commands::with_commands(std::move(bodies)));
    auto answer = send(router, "voice_to_m4a", Payload{Bytes{1, 2, 3}}).wait();
    ASSERT_TRUE(answer && std::holds_alternative<Bytes>(*answer));
    EXPECT_EQ(std::get<Bytes>(*answer), (Bytes{1, 2, 3, 0xff}));

    TempDirectory dir{"voice-body"};
    auto file = framework::bridge::BodyFile::create(dir.path);
    ASSERT_TRUE(file) << file.error();
    const Bytes recording{4, 5, 6};
    ASSERT_TRUE((*file)->append(recording.data(), recording.size()));
    // The payload takes over the file here, so `file` must not be used afterwards. The answer 4,
    // 5, 6, 0xfe shows that its contents were still readable by path during the call.
    answer = send(router, "voice_to_m4a", Payload{framework::bridge::BodyFilePtr(std::move(*file))}).wait();
    ASSERT_TRUE(answer && std::holds_alternative<Bytes>(*answer)) << failure(answer);
    EXPECT_EQ(std::get<Bytes>(*answer), (Bytes{4, 5, 6, 0xfe}));
}

}  // namespace
}  // namespace halvoren::test
