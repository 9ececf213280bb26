#pragma once
// Whether the web view should composite its layers with GL. Without a GPU, Mesa renders GL on the
// CPU: compositing through it costs more memory and slower frames than the engine's own painting.
#include <filesystem>
#include <string_view>

namespace halvoren::framework {

struct GraphicsFacts {
    bool has_render_node = false;  // a GPU the kernel offers for rendering
    bool software_forced = false;  // the user asked Mesa for CPU rendering
};

bool composite_with_gl(const GraphicsFacts& facts);

// True for the values Mesa reads as "on".
bool mesa_flag_set(std::string_view value);

// Looks at `dri_dir` and at the environment.
GraphicsFacts probe_graphics(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace halvoren::framework
