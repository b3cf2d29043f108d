#pragma once
// A sender on 127.0.0.1 for benchmarks: every client it accepts gets the same
// bytes, then the end of the stream.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "test_support/src/loopback.h"

namespace tavrin_test {

class StreamSender {
public:
    // `bytes` must outlive the sender.
    explicit StreamSender(const std::string& bytes) {
        auto listener = listen_on_loopback();
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this, &bytes] {
            for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ::close(fd))
                send_all(fd, bytes);
        });
    }
    ~StreamSender() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;

    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace tavrin_test
