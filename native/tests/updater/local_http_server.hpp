#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed answers per
// path, sent in chunks with pauses so each chunk reaches the client on its own.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvoren::updater::testing {

struct Answer {
    std::string status = "200 OK";
    std::vector<std::string> chunks;
    // The Content-Length sent; absent: none is sent and the connection's end marks the body's.
    std::optional<std::size_t> content_length;
};

struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

// The usual answer: the whole body in one chunk with its length.
Answer whole(std::string body, std::string status = "200 OK");

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();

    void answer(const std::string& path, Answer answer);
    std::string url(const std::string& path) const;  // http://127.0.0.1:PORT + path
    std::string origin() const;
    std::vector<SeenRequest> requests();

private:
    void serve();
    void handle(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<SeenRequest> requests_;
};

}  // namespace halvoren::updater::testing
