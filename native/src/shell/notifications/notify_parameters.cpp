#include "shell/notifications/notify_parameters.hpp"

#include <limits>
#include <string>

namespace halvoren::notifications {

int32_t expire_timeout_for(const std::optional<uint32_t>& timeout_ms) {
    if (!timeout_ms) return -1;
    if (*timeout_ms == 0) return 1;
    // The protocol's expiry is a signed 32-bit number; longer ones would wrap
    // to a negative value, which means "the service's default".
    constexpr auto longest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(*timeout_ms > longest ? longest : *timeout_ms);
}

namespace {
// D-Bus strings must be valid UTF-8; a stray byte would make GVariant refuse the
// whole message, so it is replaced rather than trusted.
std::string valid_utf8(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}
}  // namespace

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

GVariant* notify_parameters(const NotifyArgs& args, std::string_view app_name, bool body_markup) {
    const std::string name = valid_utf8(app_name);
    const std::string title = valid_utf8(args.title);
    const std::string body = body_markup ? escape_markup(valid_utf8(args.body)) : valid_utf8(args.body);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", kDefaultActionLabel);

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!args.silent) g_variant_builder_add(&hints, "{sv}", kSoundHint, g_variant_new_string(kNewMessageSound));

    return g_variant_new("(susssasa{sv}i)", name.c_str(), 0u, name.c_str(), title.c_str(), body.c_str(),
                         &actions, &hints, expire_timeout_for(args.timeout_ms));
}

}  // namespace halvoren::notifications
