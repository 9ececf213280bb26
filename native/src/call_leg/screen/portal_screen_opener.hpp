#pragma once
// The screen share's opener: a pick through the portal, then the capture pipeline on the
// picked PipeWire node. Its captures wind their pipeline down and close their portal session
// in the background, so releasing one never waits.
#include <memory>

#include "call_leg/screen/pipeline.hpp"
#include "call_leg/screen/portal.hpp"

namespace halvoren::call_leg::screen {

class PortalScreenOpener final : public ScreenOpener {
public:
    PortalScreenOpener(std::shared_ptr<Portal> portal, StreamOptions options = {})
        : portal_(std::move(portal)), options_(std::move(options)) {}
    asio::awaitable<std::expected<std::unique_ptr<ScreenCaptureHandle>, std::string>> open(
        OnFrame on_frame, OnEnd on_end, std::shared_ptr<PickAbandon> abandon) override;

private:
    std::shared_ptr<Portal> portal_;
    StreamOptions options_;
};

// A running capture: its pipeline, its portal session and the PipeWire descriptor.
class ScreenCapture final : public ScreenCaptureHandle {
public:
    ScreenCapture(Stream stream, std::shared_ptr<Portal> portal, std::string session, int pipewire_fd)
        : stream_(std::move(stream)), portal_(std::move(portal)), session_(std::move(session)), fd_(pipewire_fd) {}
    ~ScreenCapture() override;

private:
    Stream stream_;
    std::shared_ptr<Portal> portal_;
    std::string session_;
    int fd_;
};

}  // namespace halvoren::call_leg::screen
