/*
 * Plays the desktop notification service on the session bus. The constructor starts a thread that
 * connects, registers the object and takes the bus name, and returns only once that has worked or
 * failed. The same thread then serves D-Bus calls from its own main loop, while test threads read
 * the recorded calls and send signals. Calls, closes and the pending refusal are shared under
 * mutex_, and changed_ wakes waiters when a call is recorded. The destructor ends the loop and
 * waits for the thread to give the name back.
 */
#include "fake_notification_service.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace halvoren::notifications::testing {

namespace {
// GDBus checks incoming calls against this description before on_method_call sees them, so the
// format strings there must match these argument types.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Unique across every fake of the process: a waiter left over from an earlier
// test must never take an answer meant for a later one.
std::atomic<uint32_t> next_id{1};

// Takes ownership of the error: the text is copied out before the free. The error must not be
// null.
std::string require(GError* error, const char* what) {
    std::string text = std::string(what) + ": " + error->message;
    g_error_free(error);
    return text;
}
}  // namespace

// Counts this process's threads by their kernel name, one directory per thread under
// /proc/self/task. A thread that exits during the walk has no readable comm and is not counted.
// The kernel keeps at most 15 characters of a name; "notify-answer" has 13, so the comparison sees
// it whole.
std::size_t waiting_thread_count() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "notify-answer") ++n;
    }
    return n;
}

FakeNotificationService::FakeNotificationService(std::vector<std::string> capabilities)
    : capabilities_(std::move(capabilities)) {
    // A local that run() holds by reference, so run() must not touch it once the outcome is set.
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    try {
        started.get();
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the process, so join comes first.
        thread_.join();
        throw;
    }
}

void FakeNotificationService::run(std::promise<void>& ready) {
    context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is thread-default at registration; pushed
    // later, this loop would never see them.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A connection of its own rather than the one GLib shares across the process, so it can be
    // closed at the end without touching other users.
    if (address)
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    g_free(address);
    // Each step runs only if the one before it succeeded, so error holds the first failure. If
    // connecting fails, node stays null, nothing is registered, owner is null, and the single
    // branch below reports it.
    GDBusNodeInfo* node = connection_ ? g_dbus_node_info_new_for_xml(kIntrospection, &error) : nullptr;
    if (node) {
        static const GDBusInterfaceVTable vtable{&FakeNotificationService::on_method_call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                          node->interfaces[0], &vtable, this, nullptr, &error);
        g_dbus_node_info_unref(node);
    }
    // The name is requested after the object is registered, so a client that finds the name also
    // finds the object. Calls arriving before the loop runs wait in the context.
    GVariant* owner = registration_ ? g_dbus_connection_call_sync(
                                          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "RequestName",
                                          g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                                    : nullptr;
    if (!owner) {
        ready.set_exception(std::make_exception_ptr(std::runtime_error(require(error, "fake notification service"))));
        if (connection_) g_object_unref(connection_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
        return;
    }
    guint32 reply = 0;
    g_variant_get(owner, "(u)", &reply);
    g_variant_unref(owner);
    // The request itself can succeed without granting the name; any reply but 1 fails the
    // constructor.
    if (reply != 1) {
        ready.set_exception(std::make_exception_ptr(std::runtime_error("the notification name is taken")));
        g_object_unref(connection_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
        return;
    }
    // loop_ must be set before ready, because the destructor uses it from another thread as soon
    // as the constructor has returned.
    loop_ = g_main_loop_new(context_, FALSE);
    ready.set_value();
    g_main_loop_run(loop_);

    // Runs after the loop has quit; the synchronous calls do not need it. A failure to release is
    // ignored, as the connection is closed next anyway.
    GVariant* released = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", "org.freedesktop.Notifications"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (released) g_variant_unref(released);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

FakeNotificationService::~FakeNotificationService() {
    g_main_loop_quit(loop_);
    // Waits out the cleanup in run(), which still uses the members.
    thread_.join();
}

void FakeNotificationService::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* method, GVariant* parameters,
                                             GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationService*>(data);
    const std::string name = method;
    if (name == "Notify") {
        std::unique_lock lock(self->mutex_);
        // A refusal serves one Notify only. The refused call is not recorded, wakes no waiter and
        // uses up no id.
        if (self->refusal_) {
            auto [error_name, message] = *self->refusal_;
            self->refusal_.reset();
            lock.unlock();
            g_dbus_method_invocation_return_dbus_error(invocation, error_name.c_str(), message.c_str());
            return;
        }
        NotifyCall call;
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariantIter* actions = nullptr;
        GVariantIter* hints = nullptr;
        // The & formats borrow strings from parameters, so they are copied into call; the two
        // iterators are owned here and freed below.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &call.replaces_id, &icon, &summary, &body, &actions,
                      &hints, &call.expire_timeout);
        call.app_name = app;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        const gchar* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
        g_variant_iter_free(actions);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // Each value comes as a new reference and must be released every round. Hints are kept as
        // GVariant text with type annotations: a byte of 1 becomes "byte 0x01", and a string keeps
        // its quotes.
        while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
            gchar* printed = g_variant_print(value, TRUE);
            call.hints[key] = printed;
            g_free(printed);
            g_variant_unref(value);
        }
        g_variant_iter_free(hints);
        call.id = next_id++;
        // Recorded before the reply goes out, so a client that has its id can rely on the call
        // being visible to wait_for_notify_calls.
        self->notify_calls_.push_back(call);
        self->changed_.notify_all();
        lock.unlock();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
    } else if (name == "CloseNotification") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        {
            std::lock_guard lock(self->mutex_);
            self->close_calls_.push_back(id);
            self->changed_.notify_all();
        }
        // The caller gets its reply before the NotificationClosed signal. The lock is already
        // released here, so the bus work does not hold up test threads.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        self->close(id, 3);  // 3: closed by a call to CloseNotification
    } else if (name == "GetCapabilities") {
        GVariantBuilder caps;
        g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
        for (const auto& cap : self->capabilities_) g_variant_builder_add(&caps, "s", cap.c_str());
        // Building the tuple consumes the builder, so it needs no clearing.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else {
        // Only GetServerInformation is left: GDBus itself rejects methods missing from the
        // description.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "0", "1.2"));
    }
}

// count is the total since the start, not the number of new calls: a caller that has handled 2
// asks for 3. On timeout it returns what there is, possibly fewer than count. The result is a
// copy, so it can be read without the lock.
std::vector<NotifyCall> FakeNotificationService::wait_for_notify_calls(std::size_t count,
                                                                       std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return notify_calls_.size() >= count; });
    return notify_calls_;
}

std::vector<uint32_t> FakeNotificationService::close_calls() {
    std::lock_guard lock(mutex_);
    return close_calls_;
}

// Holds one refusal at a time: a second call before the next Notify replaces the first, and just
// one Notify is refused.
void FakeNotificationService::refuse_next(std::string error_name, std::string message) {
    std::lock_guard lock(mutex_);
    refusal_.emplace(std::move(error_name), std::move(message));
}

// Takes over the floating parameters. Called from test threads and, through close(), from the bus
// thread.
void FakeNotificationService::emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, parameters, nullptr);
    // Emitting only queues the message; the flush blocks until it is written out, so the signal
    // has left when the caller goes on.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void FakeNotificationService::invoke_action(uint32_t id, const std::string& key) {
    emit("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
}

void FakeNotificationService::invoke_action(uint32_t id, const std::string& key, const std::string& activation_token) {
    // The token goes first, on the same connection, so the client already has it when the click
    // arrives.
    emit("ActivationToken", g_variant_new("(us)", id, activation_token.c_str()));
    invoke_action(id, key);
}

// Only sends the signal: the id is not checked against recorded calls, and nothing is added to
// close_calls_.
void FakeNotificationService::close(uint32_t id, uint32_t reason) {
    emit("NotificationClosed", g_variant_new("(uu)", id, reason));
}

}  // namespace halvoren::notifications::testing
