#pragma once
// Where the web-process extension that takes pushed batches lives: the installed directory,
// else the build's own. Empty when neither holds it.
#include <string>

namespace halvoren::framework::bridge {

inline constexpr const char* web_extension_file = "libhalvoren-bridge-extension.so";

std::string find_web_extension_directory();

}  // namespace halvoren::framework::bridge
