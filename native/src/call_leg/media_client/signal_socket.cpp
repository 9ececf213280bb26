/*
 * Wraps one libsoup WebSocket connection and turns its GObject signals into the three callbacks.
 * open() starts an asynchronous connect that ends in on_connected(), which hooks up the signals
 * and reports the outcome. All ways of ending the connection disconnect the handlers first, so
 * `closed` stays silent unless the connection ended by itself. An object serves one connection:
 * once cancelled, cancel_ is not reset.
 */
#include "call_leg/media_client/signal_socket.hpp"

#include <utility>

namespace halvoren::media_client {

namespace {
// Outlives the socket if need be: `socket` may dangle by the time the connect finishes, so `alive`
// has to be checked before it is used.
struct ConnectContext {
    SignalSocket* socket;
    std::shared_ptr<bool> alive;
};
}  // namespace

SignalSocket::SignalSocket(LoopThread& loop, std::string address, SocketCallbacks callbacks)
    : loop_(loop), address_(std::move(address)), callbacks_(std::move(callbacks)) {
    session_ = soup_session_new();
    cancel_ = g_cancellable_new();
}

SignalSocket::~SignalSocket() {
    *alive_ = false;
    // A pending connect still calls on_connected() after this; the flag cleared above makes it
    // drop the result.
    g_cancellable_cancel(cancel_);
    detach();
    if (request_) g_object_unref(request_);
    g_object_unref(cancel_);
    g_object_unref(session_);
}

void SignalSocket::open() {
    request_ = soup_message_new("GET", address_.c_str());
    // libsoup returns null for an address it cannot parse. The posted lambda holds copies and not
    // `this`, as the socket may be gone when it runs.
    if (!request_) {
        loop_.post([cb = callbacks_.opened, alive = alive_] {
            if (*alive) cb(false, "the media server address is not valid", 0);
        });
        return;
    }
    soup_session_websocket_connect_async(session_, request_, nullptr, nullptr, G_PRIORITY_DEFAULT, cancel_,
                                         &SignalSocket::on_connected,
                                         new ConnectContext{this, alive_});
}

void SignalSocket::on_connected(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ConnectContext> context(static_cast<ConnectContext*>(data));
    GError* error = nullptr;
    SoupWebsocketConnection* connection =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    // Nothing of the socket may be touched here, but the result is still owned and has to be
    // released.
    if (!*context->alive) {
        if (connection) g_object_unref(connection);
        if (error) g_error_free(error);
        return;
    }
    SignalSocket* self = context->socket;
    if (!connection) {
        // The HTTP status of a refused handshake, such as 401, or 0 when no response came.
        const unsigned status = soup_message_get_status(self->request_);
        // libsoup's texts name the host at most; the query with the token never reaches them,
        // and the caller scrubs the address besides.
        std::string text = error ? error->message : "connection failed";
        if (error) g_error_free(error);
        self->callbacks_.opened(false, std::move(text), status);
        return;
    }
    // Set before `opened` is called, so that callback can already send.
    self->connection_ = connection;
    // Zero turns off libsoup's own keepalive pings; noticing a silent server is left to the owner,
    // who then calls abandon().
    soup_websocket_connection_set_keepalive_interval(connection, 0);
    g_signal_connect(connection, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer me) {
                         if (type != SOUP_WEBSOCKET_DATA_BINARY) return;
                         gsize size = 0;
                         // The data belongs to the GBytes of the signal, hence the copy into a
                         // vector.
                         const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
                         static_cast<SignalSocket*>(me)->callbacks_.message(
                             std::vector<std::uint8_t>(data, data + size));
                     }),
                     self);
    g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer me) {
                         auto* socket = static_cast<SignalSocket*>(me);
                         // Runs before the callback, so send() already returns false inside it.
                         socket->detach();
                         socket->callbacks_.closed();
                     }),
                     self);
    self->callbacks_.opened(true, {}, 101);
}

// True means that libsoup took the message, not that the server received it.
bool SignalSocket::send(const std::vector<std::uint8_t>& bytes) {
    if (!connection_ || soup_websocket_connection_get_state(connection_) != SOUP_WEBSOCKET_STATE_OPEN)
        return false;
    soup_websocket_connection_send_binary(connection_, bytes.data(), bytes.size());
    return true;
}

void SignalSocket::detach() {
    if (!connection_) return;
    // Comes before the close below, which would otherwise end in the `closed` callback.
    g_signal_handlers_disconnect_by_data(connection_, this);
    auto* connection = std::exchange(connection_, nullptr);
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    g_object_unref(connection);
}

void SignalSocket::close() {
    // Stops a connect still in progress. alive_ stays true, so on_connected() still reports
    // through `opened`.
    g_cancellable_cancel(cancel_);
    detach();
}

void SignalSocket::abandon() {
    g_cancellable_cancel(cancel_);
    if (!connection_) return;
    g_signal_handlers_disconnect_by_data(connection_, this);
    auto* connection = std::exchange(connection_, nullptr);
    // Dropped without a closing handshake, which a server that no longer answers would not
    // complete. `closed` is not called, so the caller has to react itself.
    g_object_unref(connection);
}

}  // namespace halvoren::media_client
