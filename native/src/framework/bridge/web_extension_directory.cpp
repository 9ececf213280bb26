#include "framework/bridge/web_extension_directory.hpp"

#include <filesystem>

namespace halvoren::framework::bridge {

std::string find_web_extension_directory() {
    // Installed first, then the build tree; nothing from the environment decides what code
    // the page's process loads.
    for (const char* dir : {HALVOREN_WEB_EXTENSIONS_INSTALL_DIR, HALVOREN_WEB_EXTENSIONS_BUILD_DIR}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::path(dir) / web_extension_file, ec)) return dir;
    }
    return {};
}

}  // namespace halvoren::framework::bridge
