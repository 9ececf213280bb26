/*
 * Turns facts about this build and user into values the updater can use: a package kind from text,
 * a system and processor name, and a cache path.
 */
#include "shell/updater/updater_settings.hpp"

#include <glib.h>

namespace halvoren::updater {

// The match is exact and case-sensitive, so "Deb" or "deb " is unknown.
InstallKind parse_install_kind(std::string_view text) {
    if (text == "deb") return InstallKind::deb;
    if (text == "rpm") return InstallKind::rpm;
    if (text == "appimage") return InstallKind::appimage;
    return InstallKind::unknown;
}

// Chosen while compiling, so it names the processor the binary was built for.
std::string running_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "linux-riscv64";
#else
    return "linux-unknown";
#endif
}

std::expected<std::filesystem::path, std::string> application_cache_dir(std::string_view app_id) {
    const char* base = g_get_user_cache_dir();
    // An empty identifier would otherwise name the cache directory all applications share.
    if (!base || !*base || app_id.empty()) return std::unexpected(std::string("the cache directory is unknown"));
    return std::filesystem::path(base) / std::string(app_id);
}

}  // namespace halvoren::updater
