#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace halvoren::framework {

// Media type from the key's extension, or from the bytes where the extension does not decide.
std::string media_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace halvoren::framework
