// Channels keep each sender's order across native threads; events reach every page; a closed page
// refuses further messages with a text.
#include "call_harness.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/batch_codec.hpp"
#include "framework/bridge/call_envelope.hpp"
#include "framework/bridge/channel.hpp"
#include "framework/bridge/event_hub.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace halvoren::test {
namespace {

using framework::bridge::Channel;
using framework::bridge::decode_batch;
using framework::bridge::EventHub;
using framework::bridge::OutboundKind;
using framework::bridge::OutboundMessage;

// Takes everything queued on the page, so a second call returns only what was sent in between. A
// batch that does not decode is recorded as a failure and returned as empty, which lets the test
// continue.
std::vector<OutboundMessage> drain(PageLink& page) {
    auto decoded = decode_batch(page.take_batch());
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded ? *decoded : std::vector<OutboundMessage>{};
}

TEST(Channels, KeepOrderWithSeveralNativeSenders) {
    // Atomic because the page's wake callback may run on several sender threads at once.
    std::atomic<int> wakes{0};
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", [&] { ++wakes; });
    constexpr int senders = 6, per_sender = 2000;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            // Each thread makes its own Channel objects, but all threads use ids 1 and 2 on one
            // page. The senders' messages therefore interleave within a channel, and order can be
            // checked only per sender.
            Channel json_channel(page, 1), bytes_channel(page, 2);
            for (int i = 0; i < per_sender; ++i) {
                ASSERT_TRUE(json_channel.send(Json{{"sender", s}, {"i", i}}));
                // The index is split into a high and a low byte, because 2000 values do not fit in
                // one. Index 1999 travels as 7 and 207, and 7 * 256 + 207 gives 1999 again on the
                // receiving side.
                ASSERT_TRUE(bytes_channel.send_bytes(Bytes{std::uint8_t(s), std::uint8_t(i >> 8), std::uint8_t(i)}));
            }
        });
    // The page pulls while the senders are still at it.
    std::vector<OutboundMessage> received;
    // Six senders with 2000 messages on each of two channels make 24,000. The loop counts messages
    // and not finished threads, so it also picks up what is queued after the last sender ends.
    while (received.size() < std::size_t(2 * senders * per_sender)) {
        auto batch = drain(*page);
        received.insert(received.end(), batch.begin(), batch.end());
        std::this_thread::yield();
    }
    for (auto& t : threads) t.join();

    // Next index expected from each sender, one map per channel kind. A missing key starts at 0,
    // so the first message of a sender must carry index 0.
    std::map<int, int> next_json, next_bytes;
    for (const auto& m : received) {
        if (m.kind == OutboundKind::ChannelJson) {
            ASSERT_EQ(m.channel, 1u);
            auto v = Json::parse(std::string(m.data.begin(), m.data.end()));
            // The post-increment checks and advances in one step: after 0 and 1 from sender 3,
            // only 2 passes. A lost, repeated or swapped message fails here.
            ASSERT_EQ(v["i"], next_json[v["sender"]]++);
        } else {
            ASSERT_EQ(m.kind, OutboundKind::ChannelBytes);
            ASSERT_EQ(m.channel, 2u);
            ASSERT_EQ(m.data.size(), 3u);
            ASSERT_EQ((m.data[1] << 8) | m.data[2], next_bytes[m.data[0]]++);
        }
    }
    for (int s = 0; s < senders; ++s) EXPECT_EQ(next_json[s], per_sender);
    // One wake per drained queue, not one per message.
    EXPECT_LT(wakes.load(), 2 * senders * per_sender);
    // Nothing may be left over once the expected count has arrived; a message delivered twice
    // could otherwise hide behind the end of the loop.
    EXPECT_TRUE(drain(*page).empty());
}

TEST(Channels, RefuseMessagesOnceThePageIsGone) {
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    Channel channel(page, 9);
    ASSERT_TRUE(channel.send(1));
    page->close();  // reloaded
    EXPECT_EQ(channel.send(2).error(), "channel 9 is closed: the page was reloaded or closed");
    // Closing also discards what was already queued: the 1 accepted above is no longer handed out.
    EXPECT_TRUE(page->take_batch().empty());
    // Gives up the test's own pointer to the page. The channel must still answer with the same
    // text as for a page that is closed but still held.
    page.reset();
    EXPECT_EQ(channel.send_bytes({1}).error(), "channel 9 is closed: the page was reloaded or closed");
}

TEST(Channels, DropMessagesWhenThePageStopsPulling) {
    // The last argument bounds what may wait unread on the page. One message of 900 bytes fits
    // under 1000, a second would make at least 1800 and is refused, and taking the batch makes
    // room again.
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr, 1000);
    Channel channel(page, 1);
    ASSERT_TRUE(channel.send_bytes(Bytes(900)));
    EXPECT_EQ(channel.send_bytes(Bytes(900)).error(), "channel 1 is closed: the page is not reading its messages; message dropped");
    page->take_batch();
    EXPECT_TRUE(channel.send_bytes(Bytes(900)));
}

TEST(Channels, AreDecodedOnlyFromThePagesOwnReferences) {
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    Call c{"call_connect", Payload{Json::object()}, Json::object(), main_page_caller(page), Responder()};
    // Each case pairs a reference with whether it may decode. Accepted is an object with
    // "__channel__" as its single key and a positive integer as its value. 4294967296 is 2^32, one
    // more than 32 bits can hold, so it must be refused and not wrap round to 0.
    const std::vector<std::pair<Json, bool>> cases{
        {{{"__channel__", 3}}, true},      {{{"__channel__", 0}}, false},          {{{"__channel__", -1}}, false},
        {{{"__channel__", "3"}}, false},   {{{"__channel__", 3}, {"x", 1}}, false}, {3, false},
        {{{"__channel__", 4294967296LL}}, false}, {nullptr, false},
    };
    for (const auto& [ref, ok] : cases) {
        SCOPED_TRACE(ref.dump());
        auto decoded = framework::bridge::ArgDecoder<Channel>::decode(ref, c);
        EXPECT_EQ(decoded.has_value(), ok);
        if (ok) EXPECT_EQ(decoded->id(), 3u);
    }
}

TEST(Events, ReachEveryPageAndOnlyTheTargetWindowWithEmitTo) {
    EventHub hub;
    auto main_page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    auto other_page = std::make_shared<PageLink>("other", "halvoren://localhost", nullptr);
    // Carries the same label as main_page but is closed after attaching, as when a window was
    // reloaded. The closed link must not keep events from the live page of that label.
    auto reloaded = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    for (auto& p : {main_page, other_page, reloaded}) hub.attach(p);
    reloaded->close();

    hub.emit("call-leg-state", "connected");
    hub.emit_to("main", "notification-clicked", Json{{"channelId", "c1"}});
    auto main_events = drain(*main_page);
    auto other_events = drain(*other_page);
    ASSERT_EQ(main_events.size(), 2u);
    EXPECT_EQ(main_events[0].kind, OutboundKind::Event);
    EXPECT_EQ(main_events[0].event, "call-leg-state");
    // The payload travels as JSON text, so a plain string arrives with its quotes.
    EXPECT_EQ(std::string(main_events[0].data.begin(), main_events[0].data.end()), "\"connected\"");
    EXPECT_EQ(main_events[1].event, "notification-clicked");
    ASSERT_EQ(other_events.size(), 1u);
    EXPECT_EQ(other_events[0].event, "call-leg-state");
}

TEST(BatchCodec, RoundTripsEveryKind) {
    // Covers the cases a length or text mistake would spoil: a zero byte inside data, a name and a
    // payload with non-ASCII letters, and a message with no data at all.
    std::deque<OutboundMessage> in{OutboundMessage::channel_json(7, Json{{"progress", 1}}),
                                   OutboundMessage::channel_bytes(8, Bytes{0, 255, 3}),
                                   OutboundMessage::event_json("événement", Json::array({1, "ü"})),
                                   OutboundMessage::channel_bytes(9, Bytes{})};
    Bytes wire;
    framework::bridge::encode_batch(in, wire);
    auto out = decode_batch(wire);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ((*out)[i].kind, in[i].kind);
        EXPECT_EQ((*out)[i].channel, in[i].channel);
        EXPECT_EQ((*out)[i].event, in[i].event);
        EXPECT_EQ((*out)[i].data, in[i].data);
    }
    // A batch that is one byte short must be refused as a whole, even though its earlier messages
    // are still complete.
    wire.pop_back();
    EXPECT_FALSE(decode_batch(wire));
}

TEST(CallMessages, BadInputIsRefusedWithAText) {
    using framework::bridge::parse_call_envelope;
    struct Case {
        std::string text;
        std::string error;
    };
    // The last text is 2000 spaces plus "{}", hence 2002 bytes. It is valid JSON without a
    // command, so the expected error also shows that the size is checked before the content.
    const std::vector<Case> cases{
        {"{\"cmd\": \"x\", ", "call refused: the message is not valid JSON"},
        {"not json", "call refused: the message is not valid JSON"},
        {"[1,2]", "call refused: the message names no command"},
        {"{\"args\": {}}", "call refused: the message names no command"},
        {"{\"cmd\": 5}", "call refused: the message names no command"},
        {std::string(2000, ' ') + "{}", "call refused: the message is 2002 bytes, above the limit of 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto parsed = parse_call_envelope(c.text, 1000);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
    auto ok = parse_call_envelope(R"({"cmd":"notify_message","args":{"a":1}})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name, "notify_message");
    EXPECT_EQ(ok->args, (Json{{"a", 1}}));
}

TEST(Responder, AnswersExactlyOnceEvenWhenDropped) {
    // Declared outside the scopes below because the responders write into it, one of them from its
    // destructor.
    std::vector<Answer> answers;
    {
        Responder r([&](Answer a) { answers.push_back(std::move(a)); });
        // The first answer settles the call: neither the fail() that follows nor the end of the
        // scope may add another. The responder dropped unanswered supplies its own error, which
        // makes two answers in total.
        r.ok(1);
        r.fail("second answer ignored");
    }
    { Responder dropped([&](Answer a) { answers.push_back(std::move(a)); }); }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(value(answers[0]), Json(1));
    EXPECT_EQ(failure(answers[1]), "the command ended without an answer");
}

}  // namespace
}  // namespace halvoren::test
