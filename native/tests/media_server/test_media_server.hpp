#pragma once
// A media server for the tests, on 127.0.0.1: speaks the signalling of the real one over a
// WebSocket and runs its own peer connections, so a client joins, publishes and receives real
// media. One client at a time. Scripted participants join, publish and leave; the socket can
// be dropped and the client told to leave.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "call_leg/media_client/signal.pb.h"

namespace halvoren::test_media_server {

struct ClientTrack {
    std::string cid;
    std::string name;
    signal::TrackType type = signal::AUDIO;
    signal::TrackSource source = signal::UNKNOWN;
    bool muted = false;
    bool disable_dtx = true;
    bool disable_red = true;
    int layers = 0;  // video: the layers described
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the server has seen of its client so far.
struct Observed {
    int joins = 0;
    int resumes = 0;
    int refused = 0;
    bool client_left = false;
    std::map<std::string, ClientTrack> tracks;                // by the sid the server gave
    std::vector<std::pair<std::string, signal::VideoQuality>> quality_requests;  // track sid, quality
    std::vector<std::pair<std::string, bool>> mutes;          // track sid, muted, in order
    std::uint64_t audio_packets = 0;                          // of the client's published audio
    std::uint64_t video_frames = 0;                           // decoded, of the client's published video
    std::string offer_sdp;                                    // the client's latest publisher offer
};

class TestMediaServer {
public:
    explicit TestMediaServer(std::string accepted_token);
    ~TestMediaServer();
    TestMediaServer(const TestMediaServer&) = delete;
    TestMediaServer& operator=(const TestMediaServer&) = delete;

    // ws://127.0.0.1:{port}
    std::string url() const;

    void add_participant(const std::string& identity, const std::string& name);
    // A camera sends real frames (`width` x `height` at `fps`); audio is an Opus track.
    void publish(const std::string& identity, signal::TrackSource source, int fps = 15, int width = 320,
                 int height = 180);
    void remove_participant(const std::string& identity);
    // `identity` empty: the client itself.
    void send_quality(const std::string& identity, signal::ConnectionQuality quality);
    void drop_socket();
    void send_leave();

    Observed observed();
    // Polls until `ready` holds or the time is up; asks the engine for fresh packet counts.
    bool wait_until(const std::function<bool(const Observed&)>& ready,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvoren::test_media_server
