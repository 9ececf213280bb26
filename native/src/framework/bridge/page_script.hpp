#pragma once
// The script every page of ours gets before its own: window.__HALVOREN_INTERNALS__, the transport
// that the web client's bridge module wraps.
namespace halvoren::framework::bridge {

// Name of the script message handler the calls go through.
inline constexpr const char* message_handler_name = "halvoren";
// Scheme of raw-body calls, raw answers and the pull of queued messages.
inline constexpr const char* ipc_scheme = "ipc";
// User message that carries a batch to the web-process extension.
inline constexpr const char* batch_message_name = "halvoren-batch";
// Script the native side evaluates to tell the page that messages are waiting.
inline constexpr const char* wake_script = "window.__HALVOREN_INTERNALS__&&window.__HALVOREN_INTERNALS__.wake()";

const char* page_script();

}  // namespace halvoren::framework::bridge
