#pragma once
// The call leg's one shared state: at most one open leg, the count of legs opened, and the
// guarded update `store` through which every step that finished after a wait writes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "call_leg/async_gate.hpp"
#include "call_leg/audio_input.hpp"
#include "call_leg/camera/open_camera.hpp"
#include "call_leg/leg_media.hpp"
#include "call_leg/local_video.hpp"
#include "call_leg/page_sink.hpp"
#include "call_leg/room.hpp"
#include "call_leg/room_event_handler.hpp"
#include "call_leg/room_events.hpp"
#include "call_leg/task_handle.hpp"

namespace halvoren::call_leg {

// One open call leg. Its fields are released in declaration order (audio first, task last).
struct Leg {
    std::unique_ptr<PlatformAudio> platform_audio;
    std::shared_ptr<LocalAudioTrack> mic_track;
    std::shared_ptr<Room> room;
    std::shared_ptr<LocalTrackPublication> mic_publication;
    std::optional<Camera> camera;
    std::optional<Screen> screen;
    std::optional<PendingYield> pending_yield;
    std::optional<TaskHandle> room_task;
    std::uint64_t id = 0;
    bool camera_starting = false;
    bool screen_starting = false;
    // Set while a screen pick runs for this leg; closing the leg fires it.
    std::shared_ptr<screen::PickAbandon> screen_pick;

    Leg(std::unique_ptr<PlatformAudio> audio, std::shared_ptr<LocalAudioTrack> track, std::uint64_t leg_id);
    Leg(Leg&&) = default;
    Leg& operator=(Leg&&) = delete;
    ~Leg();
};

struct Slot {
    std::optional<Leg> leg;
    std::uint64_t opened = 0;
};

// The platform pieces the leg drives. A missing one makes the commands that need it fail.
struct CallLegServices {
    std::shared_ptr<AudioInput> audio;
    std::shared_ptr<RoomConnector> rooms;
    std::vector<std::shared_ptr<RoomEventHandler>> room_handlers;
    std::shared_ptr<LocalVideoMaker> video;
    std::shared_ptr<camera::CameraOpener> camera;
    std::shared_ptr<screen::ScreenOpener> screen;
};

class CallLeg {
public:
    explicit CallLeg(CallLegServices services);
    CallLeg(const CallLeg&) = delete;
    CallLeg& operator=(const CallLeg&) = delete;

    // Runs `f(Slot&)` with `slot` locked. Nothing in `f` may wait or take the lock again.
    template <class F>
    decltype(auto) with_slot(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(slot_);
    }

    const CallLegServices& services() const { return services_; }
    // Where the leg's tasks run.
    asio::any_io_executor executor() const;

    // Names each screen capture of this process.
    std::uint64_t next_screen_token() { return ++screen_tokens_; }

private:
    std::mutex mutex_;
    Slot slot_;
    std::atomic<std::uint64_t> screen_tokens_ = 0;
    CallLegServices services_;

public:
    AsyncGate camera_gate;
    AsyncGate screen_gate;
};

// What the leg's code holds of the application: page events and the one CallLeg.
struct AppHandle {
    std::shared_ptr<Emitter> emitter;
    std::shared_ptr<CallLeg> state;
};

// A one-shot change of the open leg; whatever it captures is released with it.
using LegChange = std::move_only_function<void(Leg&)>;

// Applies `change` when the open leg still has `leg_id`; otherwise drops it (after unlocking)
// and answers false.
bool store(CallLeg& state, std::uint64_t leg_id, LegChange change);

// Takes the leg out of an optional, leaving it empty.
std::optional<Leg> take_leg(std::optional<Leg>& slot_leg);

}  // namespace halvoren::call_leg
