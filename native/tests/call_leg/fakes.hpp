/*
 * Replaces everything around a call leg with scripted objects, so tests can drive it without a
 * page, devices or a server. Harness wires the fakes into one CallLeg, and run_now or start runs
 * its commands on the shared runtime. Tests script errors through public fields and park an
 * operation in mid-flight with a Hold. The fakes note calls and destructions in one shared
 * Journal, so a test can check the order of releases as well as results. Commands run on runtime
 * threads while the test looks on, so recorded lists are guarded by locks and handed out as
 * copies.
 */
#pragma once
// Test doubles of the page, the platform audio layer and the media-server client.
#include <asio.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_leg/audio_input.hpp"
#include "call_leg/call_leg.hpp"
#include "call_leg/page_sink.hpp"
#include "call_leg/room.hpp"
#include "call_leg/room_events.hpp"
#include "framework/runtime.hpp"

namespace halvoren::call_leg::testing {

// Polls until `done` holds or five seconds pass.
inline bool eventually(const std::function<bool()>& done) {
    // The steady clock keeps the limit right when the system time is changed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the deadline, so one that already holds passes at once and
    // one that turns true during the last sleep still counts. It runs many times, so it should
    // have no side effects.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct SentEvent {
    std::string name;
    std::string payload;  // JSON text
};

class RecordingEmitter final : public Emitter {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(mutex_);
        // Stored as text at once, so the record keeps the payload as it was when sent. dump()
        // throws on strings that are not valid UTF-8.
        events_.push_back({std::string(event), payload.dump()});
    }
    std::vector<SentEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<SentEvent> named(std::string_view name) const {
        std::vector<SentEvent> out;
        // Walks the copy that events() returns. Taking the lock here as well would deadlock,
        // because events() takes it and the mutex is not recursive.
        for (auto& e : events()) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }
    std::size_t count() const { return events().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<SentEvent> events_;
};

// For tests that do not look at frames; RecordingFrames is the one that keeps them.
class NullFrames final : public FramesSink {
public:
    void send(std::vector<std::uint8_t>) override {}
};

// Shared journal of releases and closes, to check what happened in which order.
class Journal {
public:
    // Lines from different threads stand in the order in which they got the lock, and this is the
    // order tests compare.
    void note(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Compares whole lines, so "publish r1" does not match "publish r1 dtx red".
    bool has(const std::string& line) const {
        for (auto& l : lines()) {
            if (l == line) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class FakeAudioTrack final : public LocalAudioTrack {
public:
    FakeAudioTrack(std::shared_ptr<Journal> journal, std::string tag)
        : journal_(std::move(journal)), tag_(std::move(tag)) {}
    ~FakeAudioTrack() override { journal_->note("release track " + tag_); }
    bool is_muted() const override { return muted_; }
    void set_muted(bool muted) override {
        muted_ = muted;
        // Noted on each call, even when the state does not change, so muting twice leaves two
        // lines.
        journal_->note(std::string(muted ? "mute" : "unmute") + " track " + tag_);
    }

private:
    std::shared_ptr<Journal> journal_;
    std::string tag_;
    // Atomic because a publish reads it on the runtime while another thread may mute.
    std::atomic<bool> muted_ = false;
};

struct AudioScript {
    std::optional<AudioOpenError> open_error;
    std::int32_t device_count = 1;
    std::int32_t first_answering_device = 0;  // lower indexes answer nothing
};

// The number becomes the tag of this audio and of the tracks it creates, so "release track 2"
// belongs to the second successful open.
class FakePlatformAudio final : public PlatformAudio {
public:
    FakePlatformAudio(std::shared_ptr<Journal> journal, AudioScript script, int number)
        : journal_(std::move(journal)), script_(script), tag_(std::to_string(number)) {}
    ~FakePlatformAudio() override { journal_->note("release audio " + tag_); }
    std::int32_t recording_device_count() override { return script_.device_count; }
    std::optional<RecordingDevice> recording_device(std::int32_t index) override {
        // With 3 devices and 1 as the first that answers, index 0 gives nothing, 1 and 2 give a
        // microphone, and 3 is out of range.
        if (index >= script_.device_count || index < script_.first_answering_device) return std::nullopt;
        return RecordingDevice{"Mic " + std::to_string(index), "mic" + std::to_string(index)};
    }
    std::shared_ptr<LocalAudioTrack> create_device_track(std::string_view name) override {
        journal_->note("create track " + std::string(name));
        return std::make_shared<FakeAudioTrack>(journal_, tag_);
    }

private:
    std::shared_ptr<Journal> journal_;
    AudioScript script_;
    std::string tag_;
};

class FakeAudioInput final : public AudioInput {
public:
    explicit FakeAudioInput(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    AudioScript script;
    // The script is read at each open, so a test can change it between two legs. A scripted error
    // returns before the counter moves, so failed opens use up no number.
    std::expected<std::unique_ptr<PlatformAudio>, AudioOpenError> open() override {
        if (script.open_error) return std::unexpected(*script.open_error);
        return std::make_unique<FakePlatformAudio>(journal_, script, ++opened_);
    }

private:
    std::shared_ptr<Journal> journal_;
    int opened_ = 0;
};

// The fields have no lock, so a test should set them while no command is reading them.
class FakeParticipant final : public Participant {
public:
    std::string identity_;
    std::string name_;
    bool speaking_ = false;
    ConnectionQuality quality_ = ConnectionQuality::good;
    std::string identity() const override { return identity_; }
    std::string name() const override { return name_; }
    bool is_speaking() const override { return speaking_; }
    ConnectionQuality connection_quality() const override { return quality_; }
};

class FakeRemotePublication final : public RemoteTrackPublication {
public:
    FakeRemotePublication(std::string sid, TrackSource source, bool muted)
        : sid_(std::move(sid)), source_(source), muted_(muted) {}
    std::string sid() const override { return sid_; }
    TrackSource source() const override { return source_; }
    TrackKind kind() const override {
        // Derived from the source, so a publication cannot contradict itself: microphone and
        // screen-share audio are audio, the other sources are video.
        return source_ == TrackSource::microphone || source_ == TrackSource::screen_share_audio
                   ? TrackKind::audio
                   : TrackKind::video;
    }
    bool is_muted() const override { return muted_; }
    void set_video_quality(VideoQuality quality) override {
        std::lock_guard lock(mutex_);
        // Repeated requests are kept too, so a test can tell one request from several equal ones.
        requested_.push_back(quality);
    }
    // Every quality asked for so far, in order.
    std::vector<VideoQuality> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    std::string sid_;
    TrackSource source_;
    bool muted_;
    mutable std::mutex mutex_;
    std::vector<VideoQuality> requested_;
};

// A remote track whose frames the test hands in; `streams_open` counts attached streams.
class FakeRemoteTrack final : public RemoteTrack {
public:
    explicit FakeRemoteTrack(TrackKind kind) : kind_(kind) {}
    TrackKind kind() const override { return kind_; }

    std::shared_ptr<RemoteVideoFrames> open_frames(const asio::any_io_executor& ex) override {
        // An audio track has no pictures. It answers null and leaves the counters alone.
        if (kind_ != TrackKind::video) return nullptr;
        auto stream = std::make_shared<Stream>(ex, shared_);
        {
            std::lock_guard lock(shared_->mutex);
            ++shared_->opened;
            ++shared_->open;
            // A later stream replaces this one as the target of push() and end(); the earlier one
            // stays open but is fed no more.
            shared_->stream = stream;
        }
        return stream;
    }
    // Replaces any unread frame, as the real stream does.
    void push(std::shared_ptr<VideoBuffer> buffer) {
        // Declared outside the locked block on purpose. This may become the last reference to the
        // stream, whose destructor takes the same mutex, so it must be dropped after the lock is
        // gone.
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(shared_->mutex);
            stream = shared_->stream.lock();
        }
        if (stream) stream->push(std::move(buffer));
    }
    // Ends the current stream.
    void end() {
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(shared_->mutex);
            stream = shared_->stream.lock();
        }
        // A null buffer is the stream's sign for the end. Without a live stream the call does
        // nothing.
        if (stream) stream->push(nullptr);
    }
    // This count never falls, while streams_open() does, so together they tell a reopened stream
    // from one left open.
    int streams_opened() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->opened;
    }
    int streams_open() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->open;
    }

private:
    struct Shared;
    class Stream final : public RemoteVideoFrames {
    public:
        Stream(const asio::any_io_executor& ex, std::shared_ptr<Shared> shared)
            : shared_(std::move(shared)), wake_(ex, 1) {}
        // Runs when the reader drops the stream, which is how a test sees that a reader has let
        // go.
        ~Stream() override {
            std::lock_guard lock(shared_->mutex);
            --shared_->open;
        }
        void push(std::shared_ptr<VideoBuffer> buffer) {
            {
                std::lock_guard lock(mutex_);
                if (buffer)
                    latest_ = RemoteVideoFrame{std::move(buffer), 90, 1};
                else
                    ended_ = true;
            }
            // The channel keeps one wake-up. If one is already waiting, try_send fails without
            // harm, because next() reads the state and not the number of signals.
            wake_.try_send(asio::error_code{}, true);
        }
        asio::awaitable<std::optional<RemoteVideoFrame>> next() override {
            // The loop is needed because a wake-up can be stale. A frame pushed before next() is
            // returned without receiving its signal; the following call then wakes on that signal,
            // finds nothing and waits again.
            for (;;) {
                std::optional<RemoteVideoFrame> frame;
                bool ended = false;
                {
                    std::lock_guard lock(mutex_);
                    // Takes the frame out, so each one is returned at most once.
                    frame = std::exchange(latest_, std::nullopt);
                    ended = ended_;
                }
                // The frame goes before the end, so a picture pushed just ahead of end() is still
                // delivered. After that each call answers none, as ended_ is never cleared.
                if (frame) co_return frame;
                if (ended) co_return std::nullopt;
                // The lock is released by now. Held across the suspension it would block push(),
                // which is what wakes this reader.
                co_await wake_.async_receive(asio::use_awaitable);
            }
        }

    private:
        std::shared_ptr<Shared> shared_;
        std::mutex mutex_;
        std::optional<RemoteVideoFrame> latest_;
        bool ended_ = false;
        asio::experimental::concurrent_channel<void(asio::error_code, bool)> wake_;
    };
    struct Shared {
        mutable std::mutex mutex;
        int opened = 0;
        int open = 0;
        // Weak because the stream already owns this object. A strong pointer back would form a
        // cycle, and the count of open streams would never drop.
        std::weak_ptr<Stream> stream;
    };
    TrackKind kind_;
    // Shared with the streams, which may outlive the track and still need the counters in their
    // destructor.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The frames channel as the page would receive it.
class RecordingFrames final : public FramesSink {
public:
    void send(std::vector<std::uint8_t> message) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    std::vector<std::vector<std::uint8_t>> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::size_t count() const { return messages().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> messages_;
};

class FakeRemoteParticipant final : public RemoteParticipant {
public:
    std::string identity_;
    std::string name_;
    bool speaking_ = false;
    ConnectionQuality quality_ = ConnectionQuality::good;
    std::vector<std::shared_ptr<RemoteTrackPublication>> publications_;
    std::string identity() const override { return identity_; }
    std::string name() const override { return name_; }
    bool is_speaking() const override { return speaking_; }
    ConnectionQuality connection_quality() const override { return quality_; }
    // The list is copied, but its entries are the same objects, so quality requests made through
    // it reach the test's publications.
    std::vector<std::shared_ptr<RemoteTrackPublication>> publications() const override { return publications_; }
};

class FakePublication final : public LocalTrackPublication {
public:
    FakePublication(std::shared_ptr<Journal> journal, std::shared_ptr<LocalAudioTrack> track, std::string room,
                    std::string sid = "TR_mic")
        : journal_(std::move(journal)), track_(std::move(track)), room_(std::move(room)), sid_(std::move(sid)) {}
    ~FakePublication() override {
        // The microphone's line has the room alone, as in "release publication r1". Others add
        // their sid, as in "release publication r1 TR_camera1".
        journal_->note("release publication " + room_ + (sid_ == "TR_mic" ? "" : " " + sid_));
    }
    std::string sid() const override { return sid_; }
    void set_muted(bool muted) override {
        // The track is muted first, so its line comes before the publication's. Video publications
        // have no track here and note just their own line.
        if (track_) track_->set_muted(muted);
        journal_->note(std::string(muted ? "mute" : "unmute") + " publication " + room_);
    }

private:
    std::shared_ptr<Journal> journal_;
    std::shared_ptr<LocalAudioTrack> track_;
    std::string room_;
    std::string sid_;
};

// A local video track that notes its release.
class FakeVideoTrack final : public LocalVideoTrack {
public:
    FakeVideoTrack(std::shared_ptr<Journal> journal, std::string name)
        : journal_(std::move(journal)), name_(std::move(name)) {}
    ~FakeVideoTrack() override { journal_->note("release video track " + name_); }
    std::string name() const override { return name_; }

private:
    std::shared_ptr<Journal> journal_;
    std::string name_;
};

// A one-shot hold that a fake operation waits on until the test lets it go.
class Hold {
public:
    // Room for one signal means a release() that comes before pass() is kept, and the pass then
    // goes straight through.
    Hold() : channel_(framework::Runtime::instance().tasks().get_executor(), 1) {}
    asio::awaitable<void> pass() {
        // Set before the wait, so a test that sees reached() knows the operation got this far. A
        // release between this line and the wait is not lost, as the channel stores it.
        reached_ = true;
        (void)co_await channel_.async_receive(asio::use_awaitable);
    }
    bool reached() const { return reached_; }
    // Lets one pass through. A second release while the first is still unread is dropped.
    void release() { channel_.try_send(asio::error_code{}, true); }

private:
    std::atomic<bool> reached_ = false;
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> channel_;
};

class FakeRoom final : public Room {
public:
    FakeRoom(std::shared_ptr<Journal> journal, std::string tag)
        : journal_(std::move(journal)), tag_(std::move(tag)) {
        local_->identity_ = "me:laptop";
        local_->name_ = "Me";
        local_->quality_ = ConnectionQuality::excellent;
    }
    // Appears once the last owner lets go, so a leg that keeps its room too long leaves this line
    // missing or late.
    ~FakeRoom() override { journal_->note("release room " + tag_); }

    std::shared_ptr<FakeParticipant> local_ = std::make_shared<FakeParticipant>();
    std::vector<std::shared_ptr<RemoteParticipant>> remotes_;
    std::shared_ptr<Hold> publish_hold;  // set to make publish wait
    std::optional<std::string> publish_error;
    std::shared_ptr<Hold> video_publish_hold;  // set to make the next video publish wait
    std::optional<std::string> video_publish_error;
    std::optional<std::string> unpublish_error;
    std::vector<VideoPublishOptions> video_publishes;  // in order
    bool close_fails = false;
    std::atomic<bool> published_muted = false;

    std::shared_ptr<Participant> local_participant() const override { return local_; }
    std::vector<std::shared_ptr<RemoteParticipant>> remote_participants() const override { return remotes_; }

    asio::awaitable<std::expected<std::shared_ptr<LocalTrackPublication>, RoomError>> publish_audio(
        std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options) override {
        // Noted before the hold and the error check, so the line means that a publish was tried,
        // not that it worked. The suffix needs both options set.
        journal_->note("publish " + tag_ + (options.dtx && options.red ? " dtx red" : ""));
        // This hold stays in place, so a later audio publish would wait on it too, unlike the
        // video hold, which is taken away on use.
        if (publish_hold) co_await publish_hold->pass();
        // Read after the hold, so the outcome can still be chosen while the publish is waiting.
        if (publish_error) co_return std::unexpected(RoomError{*publish_error});
        // Keeps the mute state at the moment of publishing, so a test can tell a track published
        // muted from one muted afterwards.
        published_muted = track->is_muted();
        co_return std::make_shared<FakePublication>(journal_, track, tag_);
    }

    asio::awaitable<std::expected<std::shared_ptr<LocalTrackPublication>, RoomError>> publish_video(
        std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) override {
        // One counter serves all video tracks of the room. A first track named camera gets
        // TR_camera1, a second named screen gets TR_screen2, and a failed publish uses up its
        // number.
        const std::string sid = "TR_" + track->name() + std::to_string(++video_count_);
        journal_->note("publish " + track->name() + " " + tag_ + (options.simulcast ? " simulcast" : ""));
        {
            // The block ends the lock before the wait below. A mutex must not stay locked across a
            // suspension, since the coroutine may resume on another thread.
            std::lock_guard lock(mutex_);
            video_publishes.push_back(options);
        }
        // The exchange clears the field, so a later video publish runs through without waiting.
        if (auto hold = std::exchange(video_publish_hold, nullptr)) co_await hold->pass();
        if (video_publish_error) co_return std::unexpected(RoomError{*video_publish_error});
        // The publication gets no track, so it does not keep the video track alive, and the
        // track's release line depends on its other owners.
        co_return std::make_shared<FakePublication>(journal_, nullptr, tag_, sid);
    }

    asio::awaitable<std::expected<void, RoomError>> unpublish(std::string sid) override {
        // Noted before the error check, so a refused unpublish shows in the journal as well.
        journal_->note("unpublish " + sid + " " + tag_);
        if (unpublish_error) co_return std::unexpected(RoomError{*unpublish_error});
        co_return std::expected<void, RoomError>{};
    }

    std::function<void()> on_close;  // runs as the close begins

    asio::awaitable<std::expected<void, RoomError>> close() override {
        // Comes before the journal line, so whatever the callback notes stands ahead of "close
        // room".
        if (on_close) on_close();
        journal_->note("close room " + tag_);
        if (close_fails) co_return std::unexpected(RoomError{"room already closed"});
        co_return std::expected<void, RoomError>{};
    }

    const std::string& tag() const { return tag_; }

private:
    std::shared_ptr<Journal> journal_;
    std::string tag_;
    std::mutex mutex_;
    int video_count_ = 0;
};

// A room's event stream that the test keeps feeding after handing it over.
class SharedRoomEvents final : public RoomEvents {
public:
    // The channel is shared with the connector, so events pushed by the test reach the leg that
    // owns this stream.
    explicit SharedRoomEvents(std::shared_ptr<RoomEventChannel> channel) : channel_(std::move(channel)) {}
    asio::awaitable<std::optional<RoomEvent>> next() override { return channel_->next(); }

private:
    std::shared_ptr<RoomEventChannel> channel_;
};

inline std::shared_ptr<RoomEventChannel> make_event_channel() {
    return std::make_shared<RoomEventChannel>(framework::Runtime::instance().tasks().get_executor());
}

// Hands out rooms r1, r2, ... each with an event channel the test can feed.
class FakeConnector final : public RoomConnector {
public:
    explicit FakeConnector(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    std::shared_ptr<Hold> connect_hold;  // set to make the next connect wait
    std::optional<std::string> connect_error;
    std::function<void(FakeRoom&)> prepare_room;
    // They let a test check that events arriving during the join are not lost.
    std::vector<RoomEvent> early_events;  // already waiting in the stream when the join completes

    asio::awaitable<std::expected<JoinedRoom, RoomError>> connect(std::string url, std::string token) override {
        journal_->note("connect " + url + " " + token);
        // Taken away on use, so while one connect is held a second one can overtake it.
        if (auto hold = std::exchange(connect_hold, nullptr)) co_await hold->pass();
        // A refused connect returns before a room is made, so it uses up no room number or index.
        if (connect_error) co_return std::unexpected(RoomError{*connect_error});
        // Released rooms keep their place in the list, so numbers do not repeat: after r1 is gone
        // the next room is r2.
        auto room = std::make_shared<FakeRoom>(journal_, "r" + std::to_string(rooms_.size() + 1));
        // Runs before the caller sees the room, so remote participants and scripted errors are in
        // place from the start.
        if (prepare_room) prepare_room(*room);
        auto channel = make_event_channel();
        // Pushed before the stream is handed over, so these come out ahead of events the test
        // sends later.
        for (const auto& event : early_events) channel->push(event);
        {
            std::lock_guard lock(mutex_);
            // Held weakly, so the connector does not keep a room alive and its release line shows
            // when the leg lets go. The channel below is held strongly and can be fed even after
            // that.
            rooms_.push_back(room);
            channels_.push_back(channel);
        }
        co_return JoinedRoom{room, std::make_unique<SharedRoomEvents>(channel)};
    }

    // Null once the room has been released.
    std::shared_ptr<FakeRoom> room(std::size_t index) {
        std::lock_guard lock(mutex_);
        // An index for which no room was made throws.
        return rooms_.at(index).lock();
    }
    std::shared_ptr<RoomEventChannel> events(std::size_t index) {
        std::lock_guard lock(mutex_);
        return channels_.at(index);
    }

private:
    std::shared_ptr<Journal> journal_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<FakeRoom>> rooms_;
    std::vector<std::shared_ptr<RoomEventChannel>> channels_;
};

// Runs an awaitable on the runtime and waits for its result.
template <class T>
T run_now(asio::awaitable<T> work) {
    // Call this from the test's thread. It blocks until the work ends, and on a runtime thread it
    // could hold up the very work it waits for. An exception in the work is thrown again by get().
    auto future = asio::co_spawn(framework::Runtime::instance().tasks(), std::move(work), asio::use_future);
    return future.get();
}

// Starts an awaitable on the runtime; the future answers when it ends.
template <class T>
std::future<T> start(asio::awaitable<T> work) {
    // The work runs whether or not anyone waits. Dropping the future neither cancels it nor
    // blocks.
    return asio::co_spawn(framework::Runtime::instance().tasks(), std::move(work), asio::use_future);
}

}  // namespace halvoren::call_leg::testing

#include "media_fakes.hpp"

namespace halvoren::call_leg::testing {

// A leg state over the fakes, with the emitter the page would get.
struct Harness {
    // Declared first because members are initialised in this order and the fakes below copy the
    // pointer.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<FakeAudioInput> audio = std::make_shared<FakeAudioInput>(journal);
    std::shared_ptr<FakeConnector> rooms = std::make_shared<FakeConnector>(journal);
    std::shared_ptr<RecordingEmitter> emitter = std::make_shared<RecordingEmitter>();
    std::shared_ptr<NullFrames> frames = std::make_shared<NullFrames>();
    std::shared_ptr<FakeVideoMaker> video = std::make_shared<FakeVideoMaker>(journal);
    std::shared_ptr<FakeCameraOpener> camera = std::make_shared<FakeCameraOpener>(journal);
    std::shared_ptr<FakeScreenOpener> screen = std::make_shared<FakeScreenOpener>(journal);
    // Declared last, so it is destroyed first, while the harness still holds the fakes.
    AppHandle app;

    explicit Harness(std::vector<std::shared_ptr<RoomEventHandler>> handlers = {}) {
        app.emitter = emitter;
        // The leg shares the fakes with the harness, so a test can change a script or an error
        // after the leg exists.
        app.state = std::make_shared<CallLeg>(CallLegServices{audio, rooms, std::move(handlers), video, camera, screen});
    }
    // Tells whether a leg is open and which one, so a test can see that a leg was replaced and not
    // kept.
    std::optional<std::uint64_t> open_id() {
        return app.state->with_slot([](Slot& s) -> std::optional<std::uint64_t> {
            if (!s.leg) return std::nullopt;
            return s.leg->id;
        });
    }
    // Reads the slot itself and not the leg, so it also answers when no leg is open.
    std::uint64_t opened() {
        return app.state->with_slot([](Slot& s) { return s.opened; });
    }
};

}  // namespace halvoren::call_leg::testing
