/*
 * A background thread polls a listening socket, takes one connection at a time, answers it from
 * the route whose path matches exactly and closes it. The constructor binds and reads back its
 * port before it starts that thread, so the address is known as soon as construction ends. The
 * routes do not change afterwards and the thread edits only a copy of one, which leaves the stop
 * flag and the request counter as the state that changes while both sides run; both are atomic.
 * The destructor stops and joins the thread before it closes the socket the thread polls.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests: each path answers a fixed status and body;
// "truncate" sends fewer bytes than it announces and hangs up; "location" redirects, with "{self}"
// standing for this server's host and port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace halvoren::test {

struct Route {
    int status = 200;
    std::string body;
    bool truncate = false;
    std::string location;
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::map<std::string, Route> routes) : routes_(std::move(routes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays zero from the braces above, so the kernel picks a free one and servers in
        // parallel tests do not collide.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 100 ms timeout is what lets the loop see stop_ when no client comes; a plain
            // accept would keep the destructor waiting in join.
            if (::poll(&p, 1, 100) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            answer(client);
            ::close(client);
        }
    }

    void answer(int client) {
        std::string request;
        char buf[4096];
        // The head may come in several pieces, so reading goes on until its blank line.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, std::size_t(n));
        }
        // For "GET /a HTTP/1.1" start is 4 and the next space is at 6, so path is "/a".
        auto start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        auto it = routes_.find(path);
        Route route = it == routes_.end() ? Route{404, "not found"} : it->second;
        // A ten-byte body cut this way sends 5 bytes, while Content-Length below still says 10.
        std::string sent = route.truncate ? route.body.substr(0, route.body.size() / 2) : route.body;
        std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nContent-Length: " +
                           std::to_string(route.body.size()) + "\r\nConnection: close\r\n";
        if (!route.location.empty()) {
            auto self = route.location.find("{self}");
            if (self != std::string::npos) route.location.replace(self, 6, "127.0.0.1:" + std::to_string(port_));
            head += "Location: " + route.location + "\r\n";
        }
        head += "\r\n";
        // Counted before anything is sent, so a client that has its answer finds itself in
        // requests().
        ++requests_;
        send_all(client, head);
        send_all(client, sent);
    }

    static void send_all(int fd, const std::string& data) {
        std::size_t at = 0;
        while (at < data.size()) {
            // MSG_NOSIGNAL turns a client that hung up into an error return; without it SIGPIPE
            // could end the test program.
            ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += std::size_t(n);
        }
    }

    std::map<std::string, Route> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace halvoren::test
