#pragma once
// Rewrites of the session descriptions we offer, for what the engine does not set itself.
#include <string>

namespace halvoren::media_client {

// Opus with discontinuous transmission: silence is sent as rare comfort-noise packets.
std::string with_opus_dtx(const std::string& sdp);

}  // namespace halvoren::media_client
