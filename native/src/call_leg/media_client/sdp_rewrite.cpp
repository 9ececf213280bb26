/*
 * Edits the SDP as plain text: finds the payload number given to Opus, then appends the DTX
 * parameter to that payload's fmtp line.
 */
#include "call_leg/media_client/sdp_rewrite.hpp"

#include <regex>

namespace halvoren::media_client {

std::string with_opus_dtx(const std::string& sdp) {
    std::smatch match;
    static const std::regex opus("a=rtpmap:(\\d+) opus/48000");
    if (!std::regex_search(sdp, match, opus)) return sdp;
    // For "a=rtpmap:111 opus/48000" this is "a=fmtp:111 "; the trailing space keeps payload 11
    // from matching 111.
    const std::string fmtp = "a=fmtp:" + match[1].str() + " ";
    const auto at = sdp.find(fmtp);
    if (at == std::string::npos) return sdp;
    const auto end = sdp.find("\r\n", at);
    if (sdp.substr(at, end - at).find("usedtx=1") != std::string::npos) return sdp;
    std::string out = sdp;
    out.insert(end, ";usedtx=1");
    return out;
}

}  // namespace halvoren::media_client
