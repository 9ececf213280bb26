/*
 * Tries the video nodes of a directory in a fixed order and returns the first that offers MJPG and
 * keeps it when the format is set. candidate_paths filters and orders the names; open_device
 * probes each path and remembers which failure to report.
 */
#include "call_leg/camera/device_choice.hpp"

#include <glib.h>

#include <algorithm>
#include <vector>

namespace halvoren::call_leg::camera {

namespace {

std::vector<std::string> candidate_paths(const std::vector<std::string>& names, const std::string& dir) {
    std::vector<std::string> paths;
    for (const auto& name : names) {
        if (!name.starts_with("video")) continue;
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
        paths.push_back(dir + "/" + name);
    }
    // Byte order of the paths: video10 comes before video2.
    std::ranges::sort(paths);
    return paths;
}

}  // namespace

std::expected<std::unique_ptr<V4l2Node>, std::string> open_device(V4l2Devices& devices, const std::string& dir,
                                                                   std::uint32_t width, std::uint32_t height) {
    const auto names = devices.list(dir);
    if (!names) return std::unexpected(std::string(no_camera));
    std::string_view failure = no_camera;
    for (const auto& path : candidate_paths(*names, dir)) {
        auto node = devices.open(path);
        if (!node) continue;
        const auto formats = node->formats();
        if (!formats || std::ranges::find(*formats, mjpg) == formats->end()) continue;
        const auto in_force = node->set_format({width, height, mjpg});
        // A driver may change the size; frames then come at its size.
        if (in_force && in_force->fourcc == mjpg) return node;
        // A node that offered MJPG but did not keep it turns the answer into camera_failed, and it
        // stays so even if later nodes offer no MJPG. Nodes that fail to open or lack MJPG leave
        // it as it was.
        failure = camera_failed;
    }
    return std::unexpected(std::string(failure));
}

}  // namespace halvoren::call_leg::camera
