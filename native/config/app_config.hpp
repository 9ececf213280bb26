#pragma once
// The program's built-in configuration: identity, window, page policy, local-file scope,
// updater settings and icons. Hosts and keys are stamped in by the build settings.
#include "framework/app_context.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace halvoren::config {

framework::PackageInfo package();
std::vector<framework::WindowConfig> windows();
framework::ContentPolicy production_policy();
std::string asset_scope();
framework::UpdaterConfig updater();
std::span<const std::uint8_t> window_icon_rgba();
std::span<const std::uint8_t> tray_icon_png();

}  // namespace halvoren::config
