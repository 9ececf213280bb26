/*
 * Asks the desktop's screen-cast portal over D-Bus to let the user pick a screen, and yields the
 * session, the PipeWire node and a descriptor. A pick goes step by step: probe the interface,
 * CreateSession, SelectSources, Start, OpenPipeWireRemote. The three middle steps answer twice, by
 * method reply and by Response signal, and go on once both are in. The connection and the pick's
 * state belong to one loop thread, so pick() and close_later() post their work there. Whatever
 * ends a pick first decides its outcome; a failure also closes the session.
 */
#include "call_leg/screen/portal.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <atomic>
#include <functional>
#include <optional>
#include <random>

#include "framework/await_callback.hpp"
#include "framework/glib/loop_thread.hpp"

namespace halvoren::call_leg::screen {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* screen_cast = "org.freedesktop.portal.ScreenCast";
constexpr std::uint32_t response_ok = 0;
constexpr std::uint32_t response_cancelled = 1;
constexpr std::uint32_t response_other = 2;

using Outcome = std::expected<Picked, PortalError>;

// Gives the form the portal uses in object paths: ":1.42" becomes "1_42".
std::string sender_part(GDBusConnection* connection) {
    std::string name = g_dbus_connection_get_unique_name(connection) ? g_dbus_connection_get_unique_name(connection) : "";
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    for (auto& c : name)
        if (c == '.') c = '_';
    return name;
}

// A step can fail with no GError set, as when a reply comes without descriptors, hence the null
// case.
std::string error_text(const GError* error) { return error ? error->message : "unknown error"; }

}  // namespace

struct Portal::Impl {
    explicit Impl(PortalOptions o) : options(std::move(o)) {}
    ~Impl() {
        if (connection) {
            // Released on the loop that used it.
            loop.post([connection = connection] { g_object_unref(connection); });
        }
    }
    PortalOptions options;
    framework::LoopThread loop{"screen-portal"};
    GDBusConnection* connection = nullptr;  // touched on the loop only
    std::uint64_t tokens = 0;
    // Atomic so that step_timers_held() can read it off the loop.
    std::atomic<std::size_t> timers_held{0};
    std::string token_salt = std::to_string(std::random_device{}() % 1000000);

    // With salt 123456 the first tokens are "halvoren123456_1" and "halvoren123456_2". They end an
    // object path, which admits just letters, digits and underscores.
    std::string fresh_token() { return "halvoren" + token_salt + "_" + std::to_string(++tokens); }

    // Connects once; later picks reuse the connection.
    std::expected<GDBusConnection*, std::string> bus() {
        if (connection) return connection;
        GError* error = nullptr;
        gchar* address = options.bus_address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                                      : g_strdup(options.bus_address.c_str());
        if (!address) {
            std::string text = error_text(error);
            g_clear_error(&error);
            return std::unexpected("no session bus: " + text);
        }
        // A message-bus connection gets its unique name while connecting, and sender_part() needs
        // that name. This call blocks the loop, as does the address lookup above.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection) {
            std::string text = error_text(error);
            g_clear_error(&error);
            return std::unexpected("could not connect to the session bus: " + text);
        }
        // With this on, GIO would end the whole process when the bus closes the connection.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        return connection;
    }

    // Sends Close without waiting for the result; a failure is dropped. It takes no cancellable,
    // because a failing pick cancels its own right afterwards and the Close must still go out.
    void close_session(const std::string& session) {
        if (!connection || session.empty()) return;
        g_dbus_connection_call(connection, portal_name, session.c_str(), "org.freedesktop.portal.Session", "Close",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                               static_cast<int>(options.step_timeout.count()), nullptr,
                               [](GObject* source, GAsyncResult* result, gpointer) {
                                   GVariant* reply =
                                       g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                                   if (reply) g_variant_unref(reply);
                               },
                               nullptr);
    }
};

namespace {

// One pick, driven on the portal's loop from step to step.
class PickRun : public std::enable_shared_from_this<PickRun> {
public:
    using Done = std::function<void(Outcome)>;
    PickRun(std::shared_ptr<Portal> portal, Portal::Impl& impl, Done done)
        : portal_(std::move(portal)), impl_(impl), done_(std::move(done)), cancellable_(g_cancellable_new()) {}
    ~PickRun() { g_object_unref(cancellable_); }

    void start() {
        // Keeps the run alive while nothing else does: as the user picks, the signal subscription
        // holds just a weak reference and no method call need be pending. finish() breaks this
        // cycle.
        self_ = shared_from_this();
        auto bus = impl_.bus();
        if (!bus) return fail(false, bus.error());
        connection_ = *bus;
        read_version();
    }

    // Counts as a cancel, not an error. Once the pick has ended it does nothing, as fail() returns
    // at once.
    void abandon() { fail(true, "the call ended before the screen was picked"); }

private:
    using Step = std::function<void(GVariant* reply, GError* error)>;
    using Response = std::function<void(std::uint32_t code, GVariant* results)>;

    // Calls a portal method; `next` gets the reply or the error on the loop, unless the pick ended.
    void call(const char* interface, const char* method, GVariant* parameters, const GVariantType* reply_type,
              int timeout_ms, Step next) {
        // GIO takes one raw pointer, so the run and its next step travel in a heap pair that the
        // callback takes over. The callback runs for a cancelled call too, so the pair is freed
        // then as well.
        auto* held = new std::pair<std::shared_ptr<PickRun>, Step>(shared_from_this(), std::move(next));
        g_dbus_connection_call(
            connection_, portal_name, portal_path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
            timeout_ms, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::pair<std::shared_ptr<PickRun>, Step>> held(
                    static_cast<std::pair<std::shared_ptr<PickRun>, Step>*>(data));
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                // Calls cancelled by finish() still arrive here, with an error that belongs to no
                // step. The step borrows reply and error; both are released below.
                if (!held->first->finished_) held->second(reply, error);
                if (reply) g_variant_unref(reply);
                g_clear_error(&error);
            },
            held);
    }

    int step_timeout() const { return static_cast<int>(impl_.options.step_timeout.count()); }

    // Probes for the interface; the version itself is not read. An error other than a missing
    // interface, such as a timeout, lets the pick go on, and CreateSession then reports its own
    // failure if there is one.
    void read_version() {
        call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", screen_cast, "version"), nullptr,
             step_timeout(), [this](GVariant*, GError* error) {
                 if (error) {
                     gchar* remote = g_dbus_error_get_remote_error(error);
                     const bool missing = remote && std::string(remote) == "org.freedesktop.DBus.Error.InvalidArgs" &&
                                          std::string(error->message).find(screen_cast) != std::string::npos;
                     g_free(remote);
                     if (missing) return fail(false, "the desktop has no screen-cast portal: " + error_text(error));
                 }
                 create_session();
             });
    }

    // Subscribes to the answer, then sends the call with the request token; `on_response` runs
    // once both the reply and the answer are in.
    void request(const char* method, std::function<GVariant*(const std::string& token)> parameters, bool interactive,
                 Response on_response) {
        const std::string token = impl_.fresh_token();
        // The portal builds the request's path from the caller's name and the token, so it is
        // known before the call: ":1.42" with "halvoren123456_2" ends in
        // "/request/1_42/halvoren123456_2". Subscribing first matters because the answer may come
        // before the method reply.
        request_path_ = std::string(portal_path) + "/request/" + sender_part(connection_) + "/" + token;
        method_ = method;
        reply_seen_ = false;
        response_.reset();
        on_response_ = std::move(on_response);
        // Only the portal may answer: anyone else on the bus could send a Response to this path.
        subscription_ = g_dbus_connection_signal_subscribe(
            connection_, portal_name, "org.freedesktop.portal.Request", "Response", request_path_.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                // A signal already queued when the pick ended finds no pick.
                if (auto run = static_cast<std::weak_ptr<PickRun>*>(data)->lock()) run->on_signal(parameters);
            },
            new std::weak_ptr<PickRun>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<PickRun>*>(data); });
        // An interactive step waits for the user without a limit; just its method reply is bound
        // by the step timeout.
        if (!interactive) arm_timer();
        call(screen_cast, method, parameters(token), G_VARIANT_TYPE("(o)"), step_timeout(),
             [this](GVariant*, GError* error) {
                 if (error) return fail(false, method_ + " failed: " + error_text(error));
                 reply_seen_ = true;
                 maybe_answer();
             });
    }

    void on_signal(GVariant* parameters) {
        // The first answer counts; a later one would overwrite the held variant and leak it.
        if (finished_ || response_) return;
        // g_variant_get requires a matching type, so the shape is checked first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
            return fail(false, "the portal's answer to " + method_ + " could not be read");
        }
        std::uint32_t code = 0;
        GVariant* results = nullptr;
        // "@a{sv}" hands out a new reference, released in maybe_answer() or, if the pick ends
        // first, in end_request().
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        response_ = std::make_pair(code, results);
        maybe_answer();
    }

    void maybe_answer() {
        // Reply and signal both lead here, in either order: the first to come returns, the second
        // goes on.
        if (!reply_seen_ || !response_) return;
        // Taken out before end_request, which would release an answer still held.
        auto [code, results] = *std::exchange(response_, std::nullopt);
        end_request();
        // Moved out first, because the step may call request(), which assigns on_response_ while
        // that very function would still be running.
        auto next = std::exchange(on_response_, nullptr);
        next(code, results);
        g_variant_unref(results);
    }

    // The source holds a bare pointer to the run. That works because finish() has end_request()
    // destroy the source before it lets go of self_.
    void arm_timer() {
        auto* source = g_timeout_source_new(static_cast<guint>(step_timeout()));
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                // The failure's end_request lets go of the source, fired or not.
                auto* run = static_cast<PickRun*>(data);
                // This may drop the last reference to the run, so nothing may touch it afterwards.
                run->fail(false, "the portal did not answer " + run->method_ + " in time");
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(source, impl_.loop.context());
        timer_ = source;
        ++impl_.timers_held;
    }

    // Runs between steps and again from finish(), so each part checks for something to release and
    // then resets it; a second call does nothing.
    void end_request() {
        if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        subscription_ = 0;
        if (timer_) {
            g_source_destroy(timer_);
            g_source_unref(timer_);
            --impl_.timers_held;
        }
        timer_ = nullptr;
        // An answer is still held here when the signal came but the pick ended before the method
        // reply.
        if (response_) g_variant_unref(response_->second);
        response_.reset();
    }

    static bool refused(std::uint32_t code) { return code != response_ok; }

    // Keeps the user's refusal apart from a failure: code 1 sets the cancelled flag, while code 2
    // during Start gives "Start ended with response 2".
    void fail_for(std::uint32_t code) {
        if (code == response_cancelled) return fail(true, "the user cancelled the screen pick");
        fail(false, method_ + " ended with response " + std::to_string(code));
    }

    // The builder takes over the floating values, and the result is floating too, so the enclosing
    // g_variant_new consumes it and nothing needs an unref.
    static GVariant* options(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        for (const auto& [key, value] : entries) g_variant_builder_add(&builder, "{sv}", key, value);
        return g_variant_builder_end(&builder);
    }

    void create_session() {
        const std::string session_token = impl_.fresh_token();
        // The portal makes the session on the call, before it answers: a pick that gives up
        // waiting for the answer must still close it.
        session_ = std::string(portal_path) + "/session/" + sender_part(connection_) + "/" + session_token;
        request(
            "CreateSession",
            [session_token](const std::string& token) {
                return g_variant_new("(@a{sv})",
                                     options({{"handle_token", g_variant_new_string(token.c_str())},
                                              {"session_handle_token", g_variant_new_string(session_token.c_str())}}));
            },
            false,
            [this](std::uint32_t code, GVariant*) {
                if (refused(code)) {
                    session_.clear();  // a refused request made no session
                    return fail_for(code);
                }
                select_sources();
            });
    }

    void select_sources() {
        const std::string session = session_;
        request(
            "SelectSources",
            [session](const std::string& token) {
                // With multiple set to false the user picks one source, so start_session() need
                // read just the first stream.
                return g_variant_new("(o@a{sv})", session.c_str(),
                                     options({{"handle_token", g_variant_new_string(token.c_str())},
                                              {"types", g_variant_new_uint32(3)},
                                              {"multiple", g_variant_new_boolean(FALSE)},
                                              {"cursor_mode", g_variant_new_uint32(2)},
                                              {"persist_mode", g_variant_new_uint32(0)}}));
            },
            true,
            [this](std::uint32_t code, GVariant*) {
                // Some desktops show their picker here: a cancel is the user's, not a failure.
                if (code == response_cancelled) return fail_for(code);
                start_session();
            });
    }

    void start_session() {
        const std::string session = session_;
        request(
            "Start",
            [session](const std::string& token) {
                return g_variant_new("(os@a{sv})", session.c_str(), "",
                                     options({{"handle_token", g_variant_new_string(token.c_str())}}));
            },
            true,
            [this](std::uint32_t code, GVariant* results) {
                if (refused(code)) return fail_for(code);
                // Yields null when the key is missing or has another type, so both count as no
                // stream, like an empty list.
                GVariant* streams = g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
                if (!streams || g_variant_n_children(streams) == 0) {
                    if (streams) g_variant_unref(streams);
                    return fail(false, "the portal started no stream");
                }
                GVariant* first = g_variant_get_child_value(streams, 0);
                // Child 0 of an entry is the PipeWire node id, child 1 its properties. The
                // children are new references, released once the number is copied.
                GVariant* id = g_variant_get_child_value(first, 0);
                node_ = g_variant_get_uint32(id);
                g_variant_unref(id);
                g_variant_unref(first);
                g_variant_unref(streams);
                open_remote();
            });
    }

    void open_remote() {
        method_ = "OpenPipeWireRemote";
        // Bypasses call(), because a descriptor needs the D-Bus call variant that returns a
        // descriptor list. This method has no Response signal: its reply is the answer, so no
        // request is set up and the call's timeout is the bound.
        auto* held = new std::shared_ptr<PickRun>(shared_from_this());
        g_dbus_connection_call_with_unix_fd_list(
            connection_, portal_name, portal_path, screen_cast, "OpenPipeWireRemote",
            g_variant_new("(o@a{sv})", session_.c_str(), options({})), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            step_timeout(), nullptr, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<PickRun>> held(static_cast<std::shared_ptr<PickRun>*>(data));
                PickRun& run = **held;
                GUnixFDList* fds = nullptr;
                GError* error = nullptr;
                GVariant* reply =
                    g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
                if (!run.finished_) {
                    int fd = -1;
                    if (reply && fds) {
                        // The reply carries an index into the list, not a descriptor: 0 stands for
                        // the first. g_unix_fd_list_get duplicates the entry, so the result stays
                        // open after the list is released and belongs to whoever receives Picked.
                        gint32 index = -1;
                        g_variant_get(reply, "(h)", &index);
                        fd = g_unix_fd_list_get(fds, index, &error);
                    }
                    // On success the session stays open and passes to the receiver with the
                    // descriptor; close_later() can close it.
                    if (fd < 0)
                        run.fail(false, "OpenPipeWireRemote failed: " + error_text(error));
                    else
                        run.finish(Picked{run.session_, run.node_, fd});
                }
                if (reply) g_variant_unref(reply);
                if (fds) g_object_unref(fds);
                g_clear_error(&error);
            },
            held);
    }

    void fail(bool cancelled, std::string description) {
        // Must come before the close below: session_ still holds its path after a success, so a
        // late abandon() would otherwise close the session just handed over.
        if (finished_) return;
        // A session made before the failure is of no use to anyone.
        impl_.close_session(std::exchange(session_, std::string()));
        finish(std::unexpected(PortalError{cancelled, std::move(description)}));
    }

    void finish(Outcome outcome) {
        if (finished_) return;
        // Set before the cancel, so callbacks of the cancelled calls find the pick over and skip
        // their step.
        finished_ = true;
        end_request();
        g_cancellable_cancel(cancellable_);
        auto done = std::exchange(done_, nullptr);
        done(std::move(outcome));
        // Pending callbacks hold their own references; this one goes once they are done.
        auto keep = std::move(self_);
    }

    // Holds the portal, and with it the Impl that impl_ refers to, until the run is gone.
    std::shared_ptr<Portal> portal_;
    Portal::Impl& impl_;
    Done done_;
    GCancellable* cancellable_;
    std::shared_ptr<PickRun> self_;
    GDBusConnection* connection_ = nullptr;
    bool finished_ = false;
    std::string session_;
    std::uint32_t node_ = 0;
    std::string method_;
    std::string request_path_;
    guint subscription_ = 0;
    GSource* timer_ = nullptr;
    bool reply_seen_ = false;
    std::optional<std::pair<std::uint32_t, GVariant*>> response_;
    Response on_response_;
};

}  // namespace

Portal::Portal(PortalOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Portal::~Portal() = default;

// pick() and close_later() call shared_from_this(), which needs a shared_ptr owner.
std::shared_ptr<Portal> Portal::create(PortalOptions options) {
    return std::shared_ptr<Portal>(new Portal(std::move(options)));
}

asio::awaitable<std::expected<Picked, PortalError>> Portal::pick(std::shared_ptr<PickAbandon> abandon) {
    auto self = shared_from_this();
    auto start = [self, abandon](std::function<void(Outcome)> done) {
        // The awaiting coroutine need not run on the loop, so the run is built and started there;
        // calling done hands the outcome back to the awaiter.
        self->impl_->loop.post([self, abandon, done = std::move(done)] {
            auto run = std::make_shared<PickRun>(self, *self->impl_, done);
            run->start();
            if (abandon) {
                std::weak_ptr<PickRun> weak = run;
                abandon->on_fire([self, weak] {
                    // Posted because the firing thread need not be the loop, to which the run's
                    // state belongs. A run that is already gone is skipped.
                    self->impl_->loop.post([weak] {
                        if (auto live = weak.lock()) live->abandon();
                    });
                });
            }
        });
    };
    co_return co_await framework::await_callback<Outcome>(std::move(start));
}

std::size_t Portal::step_timers_held() const { return impl_->timers_held.load(); }

// Returns at once. The posted work holds the portal, so the Impl is still there when the Close is
// sent; with an empty session or no connection nothing is sent.
void Portal::close_later(std::string session) {
    impl_->loop.post([self = shared_from_this(), session = std::move(session)] { self->impl_->close_session(session); });
}

}  // namespace halvoren::call_leg::screen
