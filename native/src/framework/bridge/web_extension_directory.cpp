#include "framework/bridge/web_extension_directory.hpp"

#include <cstdlib>
#include <filesystem>

namespace halvoren::framework::bridge {

std::string find_web_extension_directory() {
    const char* from_environment = std::getenv("HALVOREN_WEB_EXTENSIONS_DIR");
    for (const char* dir : {from_environment, HALVOREN_WEB_EXTENSIONS_INSTALL_DIR, HALVOREN_WEB_EXTENSIONS_BUILD_DIR}) {
        if (!dir || !*dir) continue;
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::path(dir) / web_extension_file, ec)) return dir;
    }
    return {};
}

}  // namespace halvoren::framework::bridge
