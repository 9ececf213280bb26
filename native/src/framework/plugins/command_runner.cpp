/*
 * Wraps a command body in a router handler that decides the thread it runs on and sends its return
 * value to the call's responder. The body is copied into each posted task, since one registration
 * serves many calls.
 */
#include "framework/plugins/command_runner.hpp"

#include "framework/runtime.hpp"

#include <asio/post.hpp>

namespace halvoren::framework::plugins {

std::string command_name(const std::string& plugin, const std::string& command) {
    return "plugin:" + plugin + "|" + command;
}

void add_blocking(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                  CommandBody body) {
    add_on_pool(router, plugin, command, Runtime::instance().blocking(), std::move(body));
}

// The handler keeps a reference to the pool, which must outlive the registered command.
void add_on_pool(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                 asio::thread_pool& pool, CommandBody body) {
    router.add(command_name(plugin, command), [&pool, body = std::move(body)](Call call) {
        asio::post(pool, [body, call = std::move(call)] { call.responder.answer(body(call)); });
    });
}

void add_on_main(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                 CommandBody body) {
    router.add(command_name(plugin, command), [body = std::move(body)](Call call) {
        // On the main thread the answer is given before the handler returns; from elsewhere it
        // comes later.
        if (on_main_thread()) return call.responder.answer(body(call));
        post_to_main([body, call = std::move(call)] { call.responder.answer(body(call)); });
    });
}

}  // namespace halvoren::framework::plugins
