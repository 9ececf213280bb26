#pragma once
// An HTTP server on 127.0.0.1 that answers every request at once with a large announced body and then
// sends it one byte at a time, slowly, to any number of clients, until it is stopped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace halvoren::test {

class TrickleHttpServer {
public:
    explicit TrickleHttpServer(std::chrono::milliseconds pause = std::chrono::milliseconds(200)) : pause_(pause) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_all(); });
    }
    ~TrickleHttpServer() { stop(); }

    // Ends every answer half-way; the clients see the connection close.
    void stop() {
        if (stop_.exchange(true)) return;
        acceptor_.join();
        for (auto& t : clients_) t.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void accept_all() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            clients_.emplace_back([this, client] { trickle(client); });
        }
    }

    void trickle(int client) {
        char buf[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) return (void)::close(client);
            request.append(buf, std::size_t(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        while (!stop_ && ::send(client, "x", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(pause_);
        ::close(client);
    }

    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> clients_;  // touched by the acceptor only, until stop() joins it
};

}  // namespace halvoren::test
