/*
 * Limits the thread count of WebRTC video encoders by wrapping the factory that makes them. The
 * wrapped factory puts each new encoder into a forwarding shell, which changes a single thing: the
 * core count passed at initialisation. The limit itself is worked out separately from the affinity
 * mask and the control group's quota, and is handed to the factory as a plain number.
 */
#include "call_leg/media_client/core_bound_encoder.hpp"

#include <api/video_codecs/video_encoder.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace halvoren::media_client {

namespace {

// Owns the real encoder and forwards each call to it unchanged, apart from InitEncode. A virtual
// method left out here would fall back to the base class and silently bypass the real encoder.
class CoreBoundEncoder final : public webrtc::VideoEncoder {
public:
    CoreBoundEncoder(std::unique_ptr<webrtc::VideoEncoder> inner, int usable)
        : inner_(std::move(inner)), usable_(usable) {}

    void SetFecControllerOverride(webrtc::FecControllerOverride* override) override {
        inner_->SetFecControllerOverride(override);
    }
    int InitEncode(const webrtc::VideoCodec* codec, const webrtc::VideoEncoder::Settings& settings) override {
        // The settings arrive as const, so the lower core count goes into a copy; the other
        // settings pass through as the engine gave them.
        webrtc::VideoEncoder::Settings bound = settings;
        bound.number_of_cores = encoder_cores(settings.number_of_cores, usable_);
        return inner_->InitEncode(codec, bound);
    }
    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
        return inner_->RegisterEncodeCompleteCallback(callback);
    }
    int32_t Release() override { return inner_->Release(); }
    int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* types) override {
        return inner_->Encode(frame, types);
    }
    void SetRates(const RateControlParameters& parameters) override { inner_->SetRates(parameters); }
    void OnPacketLossRateUpdate(float rate) override { inner_->OnPacketLossRateUpdate(rate); }
    void OnRttUpdate(int64_t rtt_ms) override { inner_->OnRttUpdate(rtt_ms); }
    void OnLossNotification(const LossNotification& notification) override {
        inner_->OnLossNotification(notification);
    }
    EncoderInfo GetEncoderInfo() const override { return inner_->GetEncoderInfo(); }

private:
    std::unique_ptr<webrtc::VideoEncoder> inner_;
    // Fixed at construction: a later change of affinity or quota does not reach encoders made by
    // the same factory.
    const int usable_;
};

class CoreBoundFactory final : public webrtc::VideoEncoderFactory {
public:
    CoreBoundFactory(std::unique_ptr<webrtc::VideoEncoderFactory> inner, int usable)
        : inner_(std::move(inner)), usable_(usable) {}

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override { return inner_->GetSupportedFormats(); }
    std::vector<webrtc::SdpVideoFormat> GetImplementations() const override { return inner_->GetImplementations(); }
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalability_mode) const override {
        return inner_->QueryCodecSupport(format, std::move(scalability_mode));
    }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override {
        auto encoder = inner_->CreateVideoEncoder(format);
        // A null from the inner factory is passed on as null, since a shell around it would crash
        // on its first forwarded call.
        if (!encoder) return nullptr;
        return std::make_unique<CoreBoundEncoder>(std::move(encoder), usable_);
    }
    std::unique_ptr<EncoderSelectorInterface> GetEncoderSelector() const override {
        return inner_->GetEncoderSelector();
    }

private:
    std::unique_ptr<webrtc::VideoEncoderFactory> inner_;
    const int usable_;
};

// Accepts the text only if the number uses up all of it: "100000" parses, while "max", "100000x",
// an empty text or a leading space give none.
std::optional<long long> whole_number(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A file that cannot be opened yields an empty string, which the callers here treat as no control
// group or no quota.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unified control group's folder of this process, from "0::<path>" in /proc/self/cgroup.
std::optional<std::string> own_cgroup_dir() {
    std::istringstream lines(read_all("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("0::")) return "/sys/fs/cgroup" + line.substr(3);
    return std::nullopt;
}

}  // namespace

// Strips the trailing newline, splits at the first space and divides rounding up. "150000 100000"
// gives (150000 + 99999) / 100000 = 2 and "50000 100000" gives 1. "max 100000" gives none, because
// its first part is not a number.
std::optional<int> quota_cores(std::string_view cpu_max) {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) cpu_max.remove_suffix(1);
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = whole_number(cpu_max.substr(0, space));
    const auto period = whole_number(cpu_max.substr(space + 1));
    // Besides unreadable parts, this keeps a period of zero away from the division below.
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return static_cast<int>(std::max(1LL, (*quota + *period - 1) / *period));
}

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the mask cannot be read, the count falls to 1, the lowest answer, rather than to the
    // machine's full count.
    int cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
    // The quota can only lower the count: a mask of 8 cores with a quota of 2 gives 2, and a mask
    // of 2 with a quota of 4 stays at 2.
    if (auto dir = own_cgroup_dir())
        if (auto quota = quota_cores(read_all(*dir + "/cpu.max"))) cores = std::min(cores, *quota);
    return cores;
}

// The lower bound is applied last, so it wins: 16 offered with 4 usable gives 4, 2 with 4 gives 2,
// and 0 offered still gives 1.
int encoder_cores(int offered, int usable) { return std::max(1, std::min(offered, usable)); }

std::unique_ptr<webrtc::VideoEncoderFactory> core_bound_encoder_factory(
    std::unique_ptr<webrtc::VideoEncoderFactory> inner, int usable) {
    return std::make_unique<CoreBoundFactory>(std::move(inner), usable);
}

}  // namespace halvoren::media_client
