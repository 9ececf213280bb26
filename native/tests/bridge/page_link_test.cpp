// A page that reads slowly: events always get through, and of a picture only the latest per key
// waits in the queue, so the queue's memory stays bounded by the number of keys.
#include "call_harness.hpp"
#include "framework/bridge/batch_codec.hpp"
#include "framework/bridge/channel.hpp"
#include "framework/bridge/event_hub.hpp"

#include <gtest/gtest.h>

namespace halvoren::test {
namespace {

using framework::bridge::Channel;
using framework::bridge::decode_batch;
using framework::bridge::EventHub;
using framework::bridge::OutboundKind;

// One queued message as the page sees it: "event NAME", "tile CHANNEL FILL SIZE" or "bytes CHANNEL SIZE".
std::vector<std::string> drain(PageLink& page) {
    std::vector<std::string> out;
    // One batch need not carry the whole queue, so batches are taken until one decodes to nothing.
    // A batch that cannot be decoded ends the loop as well, so the test fails instead of going
    // round for ever.
    for (;;) {
        auto decoded = decode_batch(page.take_batch());
        EXPECT_TRUE(decoded) << decoded.error();
        if (!decoded || decoded->empty()) return out;
        for (const auto& m : *decoded) {
            // Whatever is not an event is taken as bytes and described by its first byte, which
            // picture() repeats throughout; at(0) throws on empty data, so pictures here need a
            // size of at least 1.
            if (m.kind == OutboundKind::Event)
                out.push_back("event " + m.event);
            else
                out.push_back("bytes " + std::to_string(m.channel) + " " + std::to_string(m.data.at(0)) + " " +
                              std::to_string(m.data.size()));
        }
    }
}

// Round brackets matter: they make size copies of fill, where braces would make a list of two
// bytes.
Bytes picture(std::uint8_t fill, std::size_t size) { return Bytes(size, fill); }

TEST(LaggingPage, KeepsEveryEventAndTheNewestPicturePerKey) {
    // An event carries its name in key and uses neither fill nor size; a plain message leaves key
    // empty.
    struct Step {
        enum { event, latest, plain } kind;
        std::uint32_t channel = 1;
        std::string key;
        std::uint8_t fill = 0;
        std::size_t size = 0;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> seen;
    };
    const auto event = [](std::string name) { return Step{Step::event, 0, std::move(name)}; };
    const auto latest = [](std::uint32_t channel, std::string key, std::uint8_t fill, std::size_t size) {
        return Step{Step::latest, channel, std::move(key), fill, size};
    };
    const auto plain = [](std::uint8_t fill, std::size_t size) { return Step{Step::plain, 1, "", fill, size}; };
    // The sizes are chosen around the limit of 1000 set below. In the first row 600 and 700 would
    // not fit together, yet the 700 is taken because it replaces the 600, and it keeps the older
    // one's place ahead of the event. In the last row 950 replaces 900, after which 100 more under
    // a new key would make 1050 and is refused.
    const std::vector<Row> rows = {
        {"a newer picture takes the place of the queued one",
         {latest(1, "bob", 1, 600), event("call-leg-state"), latest(1, "bob", 2, 700)},
         {"bytes 1 2 700", "event call-leg-state"}},
        {"keys and channels are apart",
         {latest(1, "bob", 1, 10), latest(1, "bob#screen", 2, 10), latest(2, "bob", 3, 10), latest(1, "bob", 4, 10)},
         {"bytes 1 4 10", "bytes 1 2 10", "bytes 2 3 10"}},
        {"events are queued past the limit",
         {plain(1, 980), event("call-leg-participants"), event("call-leg-state"), plain(2, 900)},
         {"bytes 1 1 980", "event call-leg-participants", "event call-leg-state"}},
        {"a replacement is taken past the limit, a new key is not",
         {latest(1, "bob", 1, 900), latest(1, "bob", 2, 950), latest(1, "carol", 3, 100)},
         {"bytes 1 2 950"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr, 1000);
        EventHub hub;
        hub.attach(page);
        for (const auto& step : row.steps) {
            // Each step makes its own Channel, so a replacement can only be found if the waiting
            // picture belongs to the page, under channel number and key, and not to the Channel
            // object.
            Channel channel(page, step.channel);
            switch (step.kind) {
                case Step::event: hub.emit(step.key, nullptr); break;
                // The result is dropped on purpose: some steps are meant to be refused, and the
                // row is judged by what the page gets to see.
                case Step::latest: (void)channel.send_latest(step.key, picture(step.fill, step.size)); break;
                case Step::plain: (void)channel.send_bytes(picture(step.fill, step.size)); break;
            }
        }
        EXPECT_EQ(drain(*page), row.seen);
    }
}

// Reading must also forget that the key has a picture waiting. Otherwise the second picture would
// be put in the place of one that has already left the queue, and the page would never see it.
TEST(LaggingPage, AfterThePageReadsAPictureTheNextIsQueuedAgain) {
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    Channel channel(page, 1);
    ASSERT_TRUE(channel.send_latest("bob", picture(1, 10)));
    EXPECT_EQ(drain(*page), std::vector<std::string>{"bytes 1 1 10"});
    ASSERT_TRUE(channel.send_latest("bob", picture(2, 10)));
    EXPECT_EQ(drain(*page), std::vector<std::string>{"bytes 1 2 10"});
}

TEST(LaggingPage, ManyPicturesOfOneSourceHoldOneInTheQueue) {
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    EventHub hub;
    hub.attach(page);
    Channel channel(page, 1);
    // Ten seconds of four cameras at 15 pictures a second, with a state event now and then.
    for (int i = 0; i < 600; ++i) {
        // This offers 2400 pictures of 100'000 bytes, 240 MB in all, while at most four of them,
        // 400'000 bytes, may wait. Each send must succeed, since after the first round it only
        // replaces.
        for (const char* key : {"a", "b", "c", "d"})
            ASSERT_TRUE(channel.send_latest(key, picture(static_cast<std::uint8_t>(i % 256), 100'000)));
        // Emitted at i = 0, 50 and so on up to 550, which gives the 12 events counted below;
        // unlike pictures they are not merged, although they share a name.
        if (i % 50 == 0) hub.emit("call-leg-quality", i);
    }
    const auto seen = drain(*page);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.starts_with("bytes"); }), 4);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "event call-leg-quality"), 12);
    // The front place was taken by key "a" in the first round, before the first event, and
    // replacements kept it; 599 - 2 * 256 = 87 is the fill of the last round.
    EXPECT_EQ(seen.front(), "bytes 1 87 100000") << "the newest picture (599 % 256)";
}

TEST(LaggingPage, AClosedPageRefusesEverything) {
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    Channel channel(page, 1);
    ASSERT_TRUE(channel.send_latest("bob", picture(1, 10)));
    page->close();
    // The key already had a picture waiting when the page closed, so this shows that a replacement
    // is refused too, not only a new entry.
    EXPECT_FALSE(channel.send_latest("bob", picture(2, 10)));
    EXPECT_FALSE(page->push(framework::bridge::OutboundMessage::event_json("call-leg-state", "connected")));
}

}  // namespace
}  // namespace halvoren::test
