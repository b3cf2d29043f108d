#pragma once
// A game server stand-in on 127.0.0.1: accepts one connection at a time and
// lets a test write to it, read what the client sent, and close it.

#include "test_support/src/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin_test {

class TestServer {
public:
    TestServer() {
        auto listener = listen_on_loopback();
        listener_ = listener.fd;
        port_ = listener.port;
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    // A server that holds connection attempts pending until `start`: its
    // accept queue is full (a connection of its own waits there), so the
    // system drops the clients' SYNs and they retry, as if nobody listened yet.
    struct HoldAttempts {};
    explicit TestServer(HoldAttempts) {
        auto listener = listen_on_loopback(0);  // room for one waiting connection
        listener_ = listener.fd;
        port_ = listener.port;
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // The local ports of this machine's connection attempts to the server that
    // are still pending (SYN sent, no answer), as /proc/net/tcp lists them.
    std::vector<uint16_t> pending_attempts() const {
        std::vector<uint16_t> ports;
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);  // the header
        char remote[32];
        std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(port_));
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            fields >> slot >> local >> peer >> state;
            if (peer == remote && state == "02")
                ports.push_back(static_cast<uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
        }
        return ports;
    }
    // Takes the waiting connection of its own away and accepts from now on.
    void start() {
        int own = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (own >= 0) ::close(own);
        ::close(std::exchange(filler_, -1));
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~TestServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable()) acceptor_.join();
        if (filler_ >= 0) ::close(filler_);
        close_client();
        if (reader_.joinable()) reader_.join();
        if (client_ >= 0) ::close(client_);
    }

    uint16_t port() const { return port_; }

    // Waits for a client accepted after the one the last call returned for (true),
    // or gives up after `timeout`: a test opening one session after another never
    // writes to a closing one.
    bool wait_for_client(std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [&] { return connections_ > seen_connections_; })) return false;
        seen_connections_ = connections_;
        return true;
    }
    // Waits until `n` connections have been accepted in all.
    bool wait_for_connections(int n, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return connections_ >= n; });
    }
    int connections() {
        std::lock_guard lock(mutex_);
        return connections_;
    }

    void write(const std::string& bytes) { send_all(client(), bytes); }

    // A server that stops reading: what the client sends stays in the socket
    // buffers until `resume_reading`.
    void pause_reading() {
        std::lock_guard lock(mutex_);
        reading_ = false;
    }
    void resume_reading() {
        {
            std::lock_guard lock(mutex_);
            reading_ = true;
        }
        cv_.notify_all();
    }

    // Waits until what the client sent ends with (or holds) `expected`.
    bool wait_received(const std::string& expected, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return received_.find(expected) != std::string::npos; });
    }
    // Waits until the client has sent at least `size` bytes.
    bool wait_until_received_size(size_t size, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return received_.size() >= size; });
    }
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    void close_client() {
        std::lock_guard lock(mutex_);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }

private:
    int client() {
        std::lock_guard lock(mutex_);
        return client_;
    }

    void accept_loop() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            if (reader_.joinable()) reader_.join();
            {
                std::lock_guard lock(mutex_);
                if (client_ >= 0) ::close(client_);
                client_ = fd;
                ++connections_;
            }
            cv_.notify_all();
            reader_ = std::thread([this, fd] {
                char buffer[4096];
                for (;;) {
                    {
                        std::unique_lock lock(mutex_);
                        cv_.wait(lock, [&] { return reading_ || stopping_; });
                        if (stopping_) return;
                    }
                    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) return;
                    std::lock_guard lock(mutex_);
                    received_.append(buffer, static_cast<size_t>(n));
                    cv_.notify_all();
                }
            });
        }
    }

    int listener_ = -1;
    int filler_ = -1;  // the connection that fills the queue of a server holding attempts
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int client_ = -1;
    int connections_ = 0;
    int seen_connections_ = 0;
    bool reading_ = true;
    bool stopping_ = false;
    std::string received_;
};

}  // namespace tavrin_test
