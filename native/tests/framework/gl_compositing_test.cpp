/*
 * Checks the decision whether to composite with GL, and the facts it rests on. A pure function
 * turns two facts, a render node and a forced software request, into yes or no. The probe gathers
 * those facts from a device folder and from LIBGL_ALWAYS_SOFTWARE. Its tests pass in a temporary
 * folder, so the result does not depend on the machine's own devices.
 */
#include "framework/gl_compositing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace halvoren::framework;

namespace {

TEST(GlCompositing, OnlyARenderNodeWithoutForcedSoftwareComposites) {
    struct Case { GraphicsFacts facts; bool expected; };
    const Case cases[] = {
        {{.has_render_node = true, .software_forced = false}, true},
        {{.has_render_node = true, .software_forced = true}, false},
        {{.has_render_node = false, .software_forced = false}, false},
        {{.has_render_node = false, .software_forced = true}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composite_with_gl(c.facts), c.expected) << c.facts.has_render_node << c.facts.software_forced;
}

TEST(GlCompositing, MesaFlagValues) {
    for (const char* on : {"1", "true", "yes", "y"}) EXPECT_TRUE(mesa_flag_set(on)) << on;
    // "TRUE " is refused with its trailing space, and "2" shows that a nonzero number is not
    // enough.
    for (const char* off : {"", "0", "false", "no", "TRUE ", "2"}) EXPECT_FALSE(mesa_flag_set(off)) << off;
}

// The environment belongs to the whole process, so the variable is cleared before and after each
// test to keep one case from deciding another.
class ProbeGraphics : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("gl-probe-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    void TearDown() override {
        fs::remove_all(dir);
        ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    // Makes an ordinary one-byte file, not a device node, so the probe has only the name to go by.
    void touch(const std::string& name) { std::ofstream(dir / name).put('\0'); }
    fs::path dir;
};

TEST_F(ProbeGraphics, FindsARenderNodeAmongTheDeviceFiles) {
    touch("card0");
    EXPECT_FALSE(probe_graphics(dir).has_render_node) << "a display card alone renders nothing";
    touch("renderD128");
    EXPECT_TRUE(probe_graphics(dir).has_render_node);
}

TEST_F(ProbeGraphics, AMissingDeviceFolderMeansNoGpu) {
    auto facts = probe_graphics(dir / "absent");
    EXPECT_FALSE(facts.has_render_node);
    EXPECT_FALSE(composite_with_gl(facts));
}

TEST_F(ProbeGraphics, ReadsTheSoftwareRequestFromTheEnvironment) {
    // With the node present throughout, only the variable can change the answer.
    touch("renderD128");
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    EXPECT_FALSE(composite_with_gl(probe_graphics(dir)));
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
    EXPECT_TRUE(composite_with_gl(probe_graphics(dir)));
}

}  // namespace
