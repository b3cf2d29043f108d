#pragma once
// Plain sockets on 127.0.0.1 for the servers that tests and benchmarks stand up.

#include <cstdint>
#include <string_view>

namespace tavrin_test {

// A listening socket on 127.0.0.1 at a port the system picks, with room for
// `backlog` connections not yet accepted.
struct LoopbackListener {
    int fd = -1;
    uint16_t port = 0;
};
LoopbackListener listen_on_loopback(int backlog = 8);

// Sends all of `bytes` on `fd`, stopping early when the peer is gone; true when
// everything went out.
bool send_all(int fd, std::string_view bytes);

}  // namespace tavrin_test
