#pragma once
// Where the web-process extension that takes pushed batches lives: $HALVOREN_WEB_EXTENSIONS_DIR,
// else the installed directory, else the build's own. Empty when none holds it.
#include <string>

namespace halvoren::framework::bridge {

inline constexpr const char* web_extension_file = "libhalvoren-bridge-extension.so";

std::string find_web_extension_directory();

}  // namespace halvoren::framework::bridge
