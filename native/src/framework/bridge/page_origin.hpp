#pragma once
#include <string>

namespace halvoren::framework::bridge {

// "scheme://host[:port]" of an address, lower-cased; empty when it has none.
std::string origin_of(const std::string& uri);

}  // namespace halvoren::framework::bridge
