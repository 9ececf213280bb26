#include "call_leg/screen/portal_screen_opener.hpp"

#include <unistd.h>

#include <cstdio>

#include "framework/runtime.hpp"

namespace halvoren::call_leg::screen {

ScreenCapture::~ScreenCapture() {
    // No frame passes from here on, and the watch can no longer report an end.
    stream_.sink->live = false;
    { BusWatch gone = std::move(stream_.watch); }
    // Stopping waits for the streaming thread and PipeWire's release: never here, where the
    // call leg's lock may be held. The descriptor closes only after the pipeline has stopped.
    asio::post(framework::Runtime::instance().blocking(),
               [pipeline = std::move(stream_.pipeline), portal = std::move(portal_), session = std::move(session_),
                fd = fd_]() mutable {
                   gst_element_set_state(pipeline.get(), GST_STATE_NULL);
                   if (portal && !session.empty()) portal->close_later(std::move(session));
                   pipeline.reset();
                   if (fd >= 0) close(fd);
               });
}

asio::awaitable<std::expected<std::unique_ptr<ScreenCaptureHandle>, std::string>> PortalScreenOpener::open(
    OnFrame on_frame, OnEnd on_end, std::shared_ptr<PickAbandon> abandon) {
    auto picked = co_await portal_->pick(std::move(abandon));
    if (!picked) {
        if (picked.error().cancelled) co_return std::unexpected(std::string(screen_cancelled));
        std::fprintf(stderr, "halvoren: screen portal failed: %s\n", picked.error().description.c_str());
        co_return std::unexpected(std::string(screen_failed));
    }
    std::fprintf(stderr, "halvoren: screen picked, pipewire node %u\n", picked->node);
    auto started = stream(picked->fd, picked->node, std::move(on_frame), std::move(on_end), options_);
    if (!started) {
        std::fputs("halvoren: screen pipeline failed to start\n", stderr);
        portal_->close_later(picked->session);
        close(picked->fd);
        co_return std::unexpected(std::string(screen_failed));
    }
    co_return std::make_unique<ScreenCapture>(std::move(*started), portal_, picked->session, picked->fd);
}

}  // namespace halvoren::call_leg::screen
