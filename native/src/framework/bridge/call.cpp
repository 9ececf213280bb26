/*
 * Picks the arguments by body type, returning a reference that lives only as long as the call.
 */
#include "framework/bridge/call.hpp"

namespace halvoren::framework::bridge {

const nlohmann::json& Call::arguments() const {
    if (auto* j = std::get_if<nlohmann::json>(&body)) return *j;
    return args;
}

}  // namespace halvoren::framework::bridge
