#pragma once
// The signalling WebSocket to the media server, on a LoopThread. Binary messages only; every
// callback runs on the loop. The address carries the access token, so it is never logged and
// never put into an error text.
#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/glib/loop_thread.hpp"

namespace halvoren::media_client {

using framework::LoopThread;

struct SocketCallbacks {
    // The connection is open, or it failed with a text free of the address.
    std::function<void(bool ok, std::string error, unsigned http_status)> opened;
    std::function<void(std::vector<std::uint8_t>)> message;
    // Closed by the server or by the network, not by close().
    std::function<void()> closed;
};

class SignalSocket {
public:
    // Must be created, used and destroyed on `loop`.
    SignalSocket(LoopThread& loop, std::string address, SocketCallbacks callbacks);
    ~SignalSocket();
    SignalSocket(const SignalSocket&) = delete;
    SignalSocket& operator=(const SignalSocket&) = delete;

    void open();
    bool send(const std::vector<std::uint8_t>& bytes);
    // Closes without calling `closed`.
    void close();
    // Drops the connection as a network failure would (for the tests' server side this is
    // not used; the client uses it when the server stops answering pings).
    void abandon();

private:
    static void on_connected(GObject* source, GAsyncResult* result, gpointer self);
    void detach();

    LoopThread& loop_;
    std::string address_;
    SocketCallbacks callbacks_;
    SoupSession* session_ = nullptr;
    SoupMessage* request_ = nullptr;
    GCancellable* cancel_ = nullptr;
    SoupWebsocketConnection* connection_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace halvoren::media_client
