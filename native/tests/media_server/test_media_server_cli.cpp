// The test media server as a process of its own, for tests that drive the real program from
// outside (the end-to-end tests). Prints {"url","token"} as its first line, then reads one
// command a line and answers each with one JSON line; ends when its input closes.
//
//   join <identity> <name>                  a remote participant joins
//   camera <identity> <fps> <width> <height> that participant publishes a camera
//   microphone <identity>                   that participant publishes a microphone
//   leave <identity>                        that participant leaves
//   kick                                    the server tells the client to leave the room
//   observed                                what the server has seen of its client
//
// Usage: halvoren_test_media_server_cli [token]   ("*" admits any token)
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "test_media_server.hpp"

using halvoren::test_media_server::Observed;
using halvoren::test_media_server::TestMediaServer;
using nlohmann::json;

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

bool positive(const std::string& text, int& value) {
    const auto* end = text.data() + text.size();
    const auto [at, failed] = std::from_chars(text.data(), end, value);
    return failed == std::errc{} && at == end && value > 0;
}

json describe(const Observed& seen) {
    json mutes = json::array();
    for (const auto& [sid, muted] : seen.mutes) mutes.push_back({{"sid", sid}, {"muted", muted}});
    json tracks = json::object();
    for (const auto& [sid, track] : seen.tracks)
        tracks[sid] = {{"name", track.name},
                       {"type", halvoren::signal::TrackType_Name(track.type)},
                       {"source", halvoren::signal::TrackSource_Name(track.source)},
                       {"muted", track.muted},
                       {"layers", track.layers},
                       {"width", track.width}};
    return {{"joins", seen.joins},
            {"resumes", seen.resumes},
            {"refused", seen.refused},
            {"clientLeft", seen.client_left},
            {"audioPackets", seen.audio_packets},
            {"videoFrames", seen.video_frames},
            {"mutes", mutes},
            {"tracks", tracks}};
}

json run(TestMediaServer& server, const std::vector<std::string>& w) {
    const auto usage = [](const char* text) { return json{{"error", text}}; };
    const std::string verb = w.empty() ? "" : w[0];
    if (verb == "join") {
        if (w.size() != 3) return usage("join <identity> <name>");
        server.add_participant(w[1], w[2]);
    } else if (verb == "camera") {
        int fps = 0, width = 0, height = 0;
        if (w.size() != 5 || !positive(w[2], fps) || !positive(w[3], width) || !positive(w[4], height))
            return usage("camera <identity> <fps> <width> <height>");
        server.publish(w[1], halvoren::signal::CAMERA, fps, width, height);
    } else if (verb == "screen") {
        int fps = 0, width = 0, height = 0;
        if (w.size() != 5 || !positive(w[2], fps) || !positive(w[3], width) || !positive(w[4], height))
            return usage("screen <identity> <fps> <width> <height>");
        server.publish(w[1], halvoren::signal::SCREEN_SHARE, fps, width, height);
    } else if (verb == "microphone") {
        if (w.size() != 2) return usage("microphone <identity>");
        server.publish(w[1], halvoren::signal::MICROPHONE);
    } else if (verb == "leave") {
        if (w.size() != 2) return usage("leave <identity>");
        server.remove_participant(w[1]);
    } else if (verb == "kick") {
        server.send_leave();
    } else if (verb == "observed") {
        // One round of fresh packet counts: the condition holds at once.
        server.wait_until([](const Observed&) { return true; });
        return describe(server.observed());
    } else {
        return usage("unknown command");
    }
    return json{{"ok", true}};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string token = argc > 1 ? argv[1] : "token-of-the-test-room";
    TestMediaServer server{token};
    if (server.url().empty()) {
        std::cerr << "the test media server could not listen\n";
        return 1;
    }
    std::cout << json{{"url", server.url()}, {"token", token}}.dump() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const auto w = words(line);
        if (w.empty()) continue;
        std::cout << run(server, w).dump() << std::endl;
    }
    return 0;
}
