/*
 * Gathers two facts about the machine, a render node and Mesa's software switch, and decides from
 * them: GL needs the node present and the switch off.
 */
#include "framework/gl_compositing.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

namespace halvoren::framework {

bool composite_with_gl(const GraphicsFacts& facts) { return facts.has_render_node && !facts.software_forced; }

bool mesa_flag_set(std::string_view value) {
    constexpr std::array on{std::string_view{"1"}, std::string_view{"true"}, std::string_view{"yes"},
                            std::string_view{"y"}};
    return std::ranges::find(on, value) != on.end();
}

GraphicsFacts probe_graphics(const std::filesystem::path& dri_dir) {
    GraphicsFacts facts;
    std::error_code error;
    // The error code keeps a missing directory from throwing: the loop body never runs and
    // has_render_node stays false.
    for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD")) {
            facts.has_render_node = true;
            break;
        }
    }
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // An unset variable gives null, which must not become a string_view.
    facts.software_forced = forced && mesa_flag_set(forced);
    return facts;
}

}  // namespace halvoren::framework
