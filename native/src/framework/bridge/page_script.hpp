#pragma once
// The script every page of ours gets before its own: window.__HALVOREN_INTERNALS__, the transport
// that the web client's bridge module wraps.
#include <cstddef>
#include <string>

namespace halvoren::framework::bridge {

// Name of the script message handler the calls go through.
inline constexpr const char* message_handler_name = "halvoren";
// Scheme of raw-body calls, raw answers and the pull of queued messages.
inline constexpr const char* ipc_scheme = "ipc";
// User message that carries a batch to the web-process extension.
inline constexpr const char* batch_message_name = "halvoren-batch";
// Script the native side evaluates to tell the page that messages are waiting.
inline constexpr const char* wake_script = "window.__HALVOREN_INTERNALS__&&window.__HALVOREN_INTERNALS__.wake()";

// The script for one web view. Its calls carry key, which only the top frame's transport holds: a
// frame inside the page (a sandboxed one included) reaches the message handler but not the key. A raw
// body above body_limit is refused in the page, before any of it is copied; one above body_part goes in
// parts of that size.
std::string page_script(const std::string& key, std::size_t body_limit, std::size_t body_part);

// A fresh random key, as hex.
std::string new_bridge_key();

inline constexpr const char* frame_refused = "call refused: only the top frame of the embedded page may call the bridge";

}  // namespace halvoren::framework::bridge
