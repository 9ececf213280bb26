#include "voice_note/voice_to_m4a.hpp"

#include "framework/runtime.hpp"
#include "voice_note/transcode.hpp"

#include <exception>
#include <utility>

namespace halvoren::voice_note {

namespace {
// Runs task on the blocking-task pool; task stays in the caller's frame meanwhile.
template <class Task>
asio::awaitable<VoiceResult> on_blocking_pool(Task& task) {
    try {
        co_return co_await framework::Runtime::instance().run_blocking(task);
    } catch (const std::exception& failure) {
        co_return std::unexpected(std::string(failure.what()));
    } catch (...) {
        co_return std::unexpected(std::string("the transcoding task failed"));
    }
}
}  // namespace

asio::awaitable<VoiceResult> voice_to_m4a_with(std::vector<std::uint8_t> recording, Transcoder transcoder) {
    // The job stays in this frame while the blocking task runs, and the task gets only a
    // pointer to it: g++ 12 destroys a coroutine's by-value callable twice, which a
    // callable that owns nothing survives.
    struct Job {
        std::vector<std::uint8_t> recording;
        Transcoder transcoder;
    } job{std::move(recording), std::move(transcoder)};
    auto transcode = [&job] {
        // Freed on the blocking thread as soon as the transcoder is done with it.
        auto owned = std::move(job.recording);
        return job.transcoder(owned);
    };
    co_return co_await on_blocking_pool(transcode);
}

asio::awaitable<VoiceResult> voice_file_to_m4a(std::filesystem::path recording) {
    auto transcode = [&recording] { return transcode_file(recording); };
    co_return co_await on_blocking_pool(transcode);
}

asio::awaitable<VoiceResult> voice_to_m4a(std::vector<std::uint8_t> recording) {
    co_return co_await voice_to_m4a_with(std::move(recording),
                                         [](const std::vector<std::uint8_t>& bytes) { return transcode(bytes); });
}

asio::awaitable<VoiceResult> voice_to_m4a_body(std::optional<std::vector<std::uint8_t>> raw_body) {
    if (!raw_body) co_return std::unexpected(std::string(kTakesRecordingBytes));
    co_return co_await voice_to_m4a(std::move(*raw_body));
}

}  // namespace halvoren::voice_note
