/*
 * Checks that a video encoder is told of no more cores than the process may use. A wrapping
 * factory passes encoder creation to an inner one and lowers the core count in the settings given
 * to InitEncode. Recording fakes take the place of the inner factory and encoder and write what
 * they receive into a shared Seen. The remaining tests cover where the usable count comes from:
 * the affinity mask and the text of a control group quota.
 */
#include "call_leg/media_client/core_bound_encoder.hpp"

#include <api/video_codecs/video_codec.h>
#include <api/video_codecs/video_encoder.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <optional>

namespace halvoren::media_client {
namespace {

// Empty optionals mean that InitEncode never reached the inner encoder, which a plain zero could
// not show.
struct Seen {
    std::optional<int> cores;
    std::optional<size_t> payload;
};

// The wrapper owns this encoder and hides it from the test, so it reports through a reference to
// Seen, which has to outlive it.
class RecordingEncoder final : public webrtc::VideoEncoder {
public:
    explicit RecordingEncoder(Seen& seen) : seen_(seen) {}
    int InitEncode(const webrtc::VideoCodec*, const Settings& settings) override {
        seen_.cores = settings.number_of_cores;
        seen_.payload = settings.max_payload_size;
        return 0;
    }
    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback*) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Encode(const webrtc::VideoFrame&, const std::vector<webrtc::VideoFrameType>*) override { return 0; }
    void SetRates(const RateControlParameters&) override {}

private:
    Seen& seen_;
};

class RecordingFactory final : public webrtc::VideoEncoderFactory {
public:
    // With makes false the factory still lists its format but creates nothing, as a factory that
    // fails would.
    RecordingFactory(Seen& seen, bool makes) : seen_(seen), makes_(makes) {}
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override { return {webrtc::SdpVideoFormat("VP8")}; }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat&) override {
        if (!makes_) return nullptr;
        return std::make_unique<RecordingEncoder>(seen_);
    }

private:
    Seen& seen_;
    bool makes_;
};

TEST(CoreBoundEncoder, TellsTheEncoderNoMoreCoresThanTheProcessMayUse) {
    struct Case {
        int offered, usable, told;
    };
    // The smaller number wins, but never less than one: 8 offered with 2 usable gives 2, 1 offered
    // with 8 usable stays 1, and 0 offered gives 1.
    for (const auto& [offered, usable, told] : {Case{8, 2, 2}, Case{8, 8, 8}, Case{1, 8, 1}, Case{4, 1, 1},
                                                Case{0, 2, 1}}) {
        EXPECT_EQ(encoder_cores(offered, usable), told) << offered << " offered, " << usable << " usable";
        Seen seen;
        auto factory = core_bound_encoder_factory(std::make_unique<RecordingFactory>(seen, true), usable);
        EXPECT_EQ(factory->GetSupportedFormats().size(), 1u);
        auto encoder = factory->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
        ASSERT_TRUE(encoder);
        webrtc::VideoCodec codec;
        webrtc::VideoEncoder::Capabilities caps(false);
        ASSERT_EQ(encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(caps, offered, 1200)), 0);
        EXPECT_EQ(seen.cores, told) << offered << " offered, " << usable << " usable";
        // The payload size has to arrive as it was given, showing that the wrapper changes the
        // core count and keeps this setting.
        EXPECT_EQ(seen.payload, 1200u);
    }
}

// A null from the inner factory must come out as null and not as a wrapper around nothing, which
// would crash on its first call.
TEST(CoreBoundEncoder, NoEncoderFromTheInnerFactoryIsNoEncoder) {
    Seen seen;
    auto factory = core_bound_encoder_factory(std::make_unique<RecordingFactory>(seen, false), 2);
    EXPECT_EQ(factory->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8")), nullptr);
}

TEST(CoreBoundEncoder, UsableCoresFollowTheAffinityMaskNotTheMachine) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    // Takes the first core the mask allows, since core 0 may be closed to this process and pinning
    // to it would then fail.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Kept in a variable so that the old mask is back in place before the value is checked; a
    // failed check then leaves no pinned thread for later tests.
    const int pinned = usable_cores();
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(pinned, 1);
    // Only an upper bound, because limits other than the mask may lower the count further.
    EXPECT_LE(usable_cores(), CPU_COUNT(&before));
}

TEST(CoreBoundEncoder, AControlGroupQuotaCountsInWholeCoresRoundedUp) {
    struct Case {
        const char* cpu_max;
        std::optional<int> cores;
    };
    for (const auto& [cpu_max, cores] : {Case{"200000 100000\n", 2}, Case{"150000 100000", 2},
                                         Case{"50000 100000\n", 1}, Case{"max 100000\n", std::nullopt},
                                         Case{"", std::nullopt}, Case{"100000", std::nullopt},
                                         Case{"0 100000", std::nullopt}, Case{"100000 0", std::nullopt},
                                         Case{"12x 100000", std::nullopt}}) {
        EXPECT_EQ(quota_cores(cpu_max), cores) << '"' << cpu_max << '"';
    }
}

}  // namespace
}  // namespace halvoren::media_client
