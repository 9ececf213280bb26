/*
 * Serves scripted HTTP answers from a background thread, one connection at a time. The constructor
 * binds a port and starts serve(), which polls for clients and passes each to handle(); that reads
 * the request head, records it, looks up the answer by path and sends it in paced chunks. The
 * answers and the request log are shared with the test's thread under mutex_.
 */
#include "local_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace halvoren::updater::testing {

namespace {
// send may accept only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// makes a client that hung up early, as after a refused size, end the loop instead of raising
// SIGPIPE in the test process.
void send_all(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}
}  // namespace

Answer whole(std::string body, std::string status) {
    // Taken first, because the body is moved away on the next line.
    const auto length = body.size();
    return Answer{std::move(status), {std::move(body)}, length};
}

LocalHttpServer::LocalHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last, when the listener and port that serve() and url() use are set.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    // Joined before the listener is closed, so serve() never polls a closed descriptor.
    thread_.join();
    ::close(listener_);
}

void LocalHttpServer::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::string LocalHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string LocalHttpServer::url(const std::string& path) const { return origin() + path; }

std::vector<SeenRequest> LocalHttpServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms timeout lets the loop notice stopping_ when no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void LocalHttpServer::handle(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    SeenRequest request;
    const auto first_end = head.find("\r\n");
    const std::string first = head.substr(0, first_end);
    // For "GET /p HTTP/1.1" the path starts at 4 and ends before the next space, giving "/p".
    const auto path_start = first.find(' ') + 1;
    request.path = first.substr(path_start, first.find(' ', path_start) - path_start);
    for (std::size_t at = first_end + 2; at < head.size();) {
        const auto end = head.find("\r\n", at);
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }

    // The fallback for unregistered paths; 12 is the length of "no such file".
    Answer answer{"404 Not Found", {"no such file"}, 12};
    {
        // The request is logged before any reply is sent, so a client that has its answer will
        // find it in requests(). The lock ends before the slow sending.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (auto it = answers_.find(request.path); it != answers_.end()) answer = it->second;
    }
    std::string response = "HTTP/1.1 " + answer.status + "\r\nConnection: close\r\n";
    // Sent as scripted, not computed from the chunks, so tests can announce more than they send.
    if (answer.content_length) response += "Content-Length: " + std::to_string(*answer.content_length) + "\r\n";
    send_all(client, response + "\r\n");

    // Sends small chunks at once instead of letting TCP hold them back to merge.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (std::size_t i = 0; i < answer.chunks.size(); ++i) {
        // A pause before each chunk, so the client reads the head and every chunk apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        send_all(client, answer.chunks[i]);
    }
    ::shutdown(client, SHUT_WR);
}

}  // namespace halvoren::updater::testing
