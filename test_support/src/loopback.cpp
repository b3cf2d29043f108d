/*
 * Opens listening TCP sockets on the IPv4 loopback address and writes whole buffers to a
 * descriptor. The caller owns the returned descriptor.
 */
#include "test_support/src/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin_test {

LoopbackListener listen_on_loopback(int backlog) {
    LoopbackListener out;
    out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(out.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zeroing leaves sin_port at 0, which makes bind pick a free port; getsockname then reads it
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(out.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(out.fd, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&addr), &len);
    out.port = ntohs(addr.sin_port);
    return out;
}

bool send_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace tavrin_test
