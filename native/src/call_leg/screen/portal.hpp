#pragma once
// The desktop's screen-cast portal over the session bus: the user picks a monitor or window,
// and we get the portal session, the PipeWire node of the stream and a descriptor of the
// PipeWire remote that carries it. Every D-Bus step runs on a loop thread of the portal's own,
// so neither the window's thread nor a runtime thread waits on the portal.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "call_leg/screen/screen_opener.hpp"

namespace halvoren::call_leg::screen {

struct PortalError {
    bool cancelled = false;  // the user closed or refused the dialog, or the leg went away
    std::string description;
};

struct Picked {
    std::string session;  // object path of the portal session, still open
    std::uint32_t node = 0;
    int fd = -1;          // owned by the caller
};

struct PortalOptions {
    // Empty: the user's session bus.
    std::string bus_address;
    // Bound on each step that shows no dialog; the picker itself may stay open as long as the user likes.
    std::chrono::milliseconds step_timeout{10000};
};

class Portal : public std::enable_shared_from_this<Portal> {
public:
    static std::shared_ptr<Portal> create(PortalOptions options = {});
    ~Portal();

    // Fails with the cancelled kind when the user cancels or `abandon` fires; a session made
    // before a failure is closed.
    asio::awaitable<std::expected<Picked, PortalError>> pick(std::shared_ptr<PickAbandon> abandon);
    // Closes the session in the background; its outcome is dropped.
    void close_later(std::string session);
    // Step timers armed and not yet let go of; 0 once every pick has ended.
    std::size_t step_timers_held() const;

    struct Impl;

private:
    explicit Portal(PortalOptions options);
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvoren::call_leg::screen
